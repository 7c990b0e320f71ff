/*
 * A form for finding and pairing bars, redrawn from a pull Source. refresh reads a State and sets
 * the scan button, progress bar, bar list, all-paired note and failure line from it. User actions
 * only emit signals; the listener changes the model and refresh shows the result. While a scan
 * runs, m_ticker calls refresh every 0.25 s so the progress bar advances, and it stops once the
 * state leaves scanning. showEvent requests one scan when the view comes on screen with nothing
 * discovered and no scan running.
 */
#include "mainwindow/connect/ConnectView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"
#include "window/HelpButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
// A scan listens this long; the progress bar fills over it.
constexpr double kScanSeconds = 8;
// At this period an 8 s scan is redrawn 32 times.
constexpr double kScanRedrawSeconds = 0.25;
// The progress fraction maps to per-mille steps: 2 s elapsed gives 0.25, which becomes 250.
constexpr int kProgressSteps = 1000;
constexpr int kConnectViewInset = 20;
constexpr int kSectionSpacing = 18;
constexpr int kButtonSpacing = 14;
constexpr int kBarLineSpacing = 1;

// Plain text keeps names and addresses from being read as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // Return belongs to the scan button, never to whichever button has focus.
    b->setAutoDefault(false);
    return b;
}
} // namespace

// Bars are matched by serial only. Every discovered entry without a paired match is kept,
// duplicates included, and an empty paired list returns all of discovered.
QList<DiveVez> ConnectView::unpaired(const QList<DiveVez> &discovered, const QList<Store::PairedDiveVez> &paired)
{
    QList<DiveVez> bars;
    for (const DiveVez &bar : discovered) {
        const bool known = std::any_of(paired.begin(), paired.end(),
                                       [&](const Store::PairedDiveVez &p) { return p.serialNo == bar.serialNo; });
        if (!known)
            bars << bar;
    }
    return bars;
}

double ConnectView::scanProgress(const QDateTime &startedAt, const QDateTime &now)
{
    // A start time in the future gives a negative value, which is clamped to 0; anything past 8 s
    // gives 1. For example, 4000 ms gives 0.5.
    const double elapsed = startedAt.msecsTo(now) / 1000.0;
    return qBound(0.0, elapsed / kScanSeconds, 1.0);
}

bool ConnectView::showsAllPaired(const State &state, bool asSheet)
{
    // With nothing discovered, unpaired is empty, so one or more paired bars and no scan are
    // enough to show the note. With no paired bars it never shows.
    return asSheet && !state.isScanning && !state.scanStartedAt && !state.paired.isEmpty()
        && unpaired(state.discovered, state.paired).isEmpty();
}

ConnectView::ConnectView(bool asSheet, QWidget *parent)
    : QWidget(parent)
    , m_asSheet(asSheet)
    , m_title(new QLabel(asSheet ? QStringLiteral("Add a DiveVez") : QStringLiteral("Connect Your DiveVez"), this))
{
    setObjectName(QStringLiteral("connect"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Without a horizontal scroll bar, the form takes the viewport's width, so wrapped labels wrap
    // to it.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("connectForm"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(kConnectViewInset, kConnectViewInset, kConnectViewInset, kConnectViewInset);
    formLayout->setSpacing(kSectionSpacing);
    QFont titleFont = DesignKit::font(DesignKit::FontRole::largeTitle);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    formLayout->addWidget(m_title);
    formLayout->addWidget(buildFindSection());
    formLayout->addWidget(buildApproveSection());
    formLayout->addWidget(buildCableSection());
    formLayout->addStretch(1);
    scroll->setWidget(form);
    // Neither the viewport nor the form paints a background, so the window's own background shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Only the sheet gets a Done button; inline, m_done stays null.
    if (asSheet) {
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(Spacing::wide, Spacing::wide, Spacing::wide, Spacing::wide);
        bar->addStretch(1);
        m_done = button(QStringLiteral("Done"), this);
        bar->addWidget(m_done);
        layout->addLayout(bar);
        connect(m_done, &QPushButton::clicked, this, &ConnectView::doneRequested);
    }

    // Return anywhere in the view presses scan, but only while the scan row is visible, that is,
    // not during a scan.
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    returnKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(returnKey, &QShortcut::activated, this, [this] {
        if (!m_scanRow->isHidden())
            m_scanButton->click();
    });

    // The ticker is not started here; refresh starts it only while a scan runs.
    m_ticker.setInterval(Timing::msecs(kScanRedrawSeconds));
    connect(&m_ticker, &QTimer::timeout, this, &ConnectView::refresh);
    // The first refresh, before any source is set, shows the default empty State.
    refresh();
}

QWidget *ConnectView::buildFindSection()
{
    auto *section = new FormSection(QStringLiteral("1 · Find the bar"), this);

    // The scan button's text is left empty here; refresh sets it.
    m_scanButton = button(QString(), section);
    m_scanButton->setObjectName(QStringLiteral("scan"));
    m_scanButton->setIcon(SymbolIcons::icon(u"antenna.radiowaves.left.and.right"_symbol));
    connect(m_scanButton, &QPushButton::clicked, this, &ConnectView::scanRequested);
    m_scanRow = new QWidget(section);
    auto *scanRow = new QHBoxLayout(m_scanRow);
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->addWidget(m_scanButton);
    scanRow->addStretch(1);
    section->addRow(m_scanRow);

    m_progressRow = new QWidget(section);
    auto *progressLayout = new QVBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *looking = plainLabel(QStringLiteral("Looking on your network…"), m_progressRow);
    DesignKit::style(looking, DesignKit::FontRole::callout);
    progressLayout->addWidget(looking);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(looking->text());
    progressLayout->addWidget(m_progress);
    section->addRow(m_progressRow);

    auto *rows = new QWidget(section);
    m_barRows = new QVBoxLayout(rows);
    m_barRows->setContentsMargins(0, 0, 0, 0);
    // The list stays hidden until listBars has at least one bar to show.
    rows->hide();
    section->addRow(rows);

    m_allPaired = new StatusLabel(QStringLiteral("All DiveVezs found so far are already paired."), StatusKind::info, section);
    section->addRow(m_allPaired);

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(kButtonSpacing);
    m_byAddress = button(QStringLiteral("Connect by Address…"), section);
    connect(m_byAddress, &QPushButton::clicked, this, &ConnectView::connectByAddressRequested);
    addressRow->addWidget(m_byAddress, 0, Qt::AlignVCenter);
    // Linux asks no Local Network permission; what can block discovery here is a firewall.
    auto *firewall = plainLabel(
        QStringLiteral("If this computer runs a firewall, it must let UDP ports 5319 and 5320 through."), section);
    firewall->setObjectName(QStringLiteral("firewallHint"));
    firewall->setWordWrap(true);
    DesignKit::style(firewall, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    addressRow->addWidget(firewall, 1, Qt::AlignVCenter);
    section->addRow(addressRow);

    // Where the user acted: the failure of the scan, probe or pairing started last, whether
    // or not the Activity panel is open.
    m_failure = new StatusLabel(QString(), StatusKind::failed, section);
    m_failure->setObjectName(QStringLiteral("connectFailure"));
    m_failure->hide();
    section->addRow(m_failure);

    section->setFooter(QStringLiteral("The bar and this computer must be on the same network."));
    return section;
}

QWidget *ConnectView::buildApproveSection()
{
    auto *section = new FormSection(QStringLiteral("2 · Approve on the bar"), this);
    auto *text = plainLabel(QStringLiteral("Press Pair, then tap Approve on the bar's screen within 30 seconds. "
                                           "Quillmor then finds the modules on its own."),
                            section);
    text->setWordWrap(true);
    DesignKit::style(text, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    section->addRow(text);
    return section;
}

QWidget *ConnectView::buildCableSection()
{
    auto *section = new FormSection(QString(), this);
    auto *row = new QHBoxLayout;
    // U+2011: the two hyphens do not break.
    row->addWidget(new StatusLabel(QStringLiteral("Quillmor needs no USB cable. Power the bar from USB\u2011OTG "
                                                  "and leave PC\u2011LINK unplugged."),
                                   StatusKind::attention, section),
                   1, Qt::AlignTop);
    row->addWidget(new HelpButton(HelpTopic::connecting, section), 0, Qt::AlignTop);
    section->addRow(row);
    return section;
}

void ConnectView::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void ConnectView::refresh()
{
    const State s = m_source ? m_source() : State{};
    // Scanning needs both the flag and a start time. The flag alone shows the scan row with no
    // progress bar and no ticker.
    const bool scanning = s.isScanning && s.scanStartedAt;
    m_scanRow->setVisible(!scanning);
    // The label becomes "Look Again" once anything has been found, even if every bar found is
    // already paired.
    m_scanButton->setText(s.discovered.isEmpty() ? QStringLiteral("Look for DiveVezs") : QStringLiteral("Look Again"));
    m_progressRow->setVisible(scanning);
    if (scanning) {
        // For example, 6 s into a scan gives 0.75, which becomes 750 of 1000.
        m_progress->setValue(qRound(scanProgress(*s.scanStartedAt, Timing::now()) * kProgressSteps));
        // Checking isActive keeps refresh calls from elsewhere from restarting the timer's period.
        if (!m_ticker.isActive())
            m_ticker.start();
    } else {
        m_ticker.stop();
    }
    listBars(unpaired(s.discovered, s.paired), s.isWorking);
    m_allPaired->setVisible(showsAllPaired(s, m_asSheet));
    // A failure stays hidden during a scan, though its text is still set below.
    m_failure->setVisible(s.failure.has_value() && !scanning);
    if (s.failure)
        m_failure->setText(*s.failure);
}

void ConnectView::listBars(const QList<DiveVez> &bars, bool working)
{
    // Rows are rebuilt only when the list changes, so the periodic refreshes during a scan keep
    // the existing rows and their focus.
    if (bars != m_listed) {
        m_listed = bars;
        m_pairButtons.clear();
        // Each row widget is deleted together with its Pair button, which is why m_pairButtons was
        // cleared first.
        while (QLayoutItem *item = m_barRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const DiveVez &bar : bars) {
            auto *row = new QWidget(m_barRows->parentWidget());
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(kBarLineSpacing);
            // A bar without a name is listed by its serial.
            lines->addWidget(plainLabel(bar.name.isEmpty() ? bar.serialNo : bar.name, row));
            auto *ip = plainLabel(bar.ip, row);
            DesignKit::style(ip, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
            lines->addWidget(ip);
            layout->addLayout(lines, 1);
            auto *pair = button(QStringLiteral("Pair"), row);
            pair->setAccessibleName(QStringLiteral("Pair ") + (bar.name.isEmpty() ? bar.serialNo : bar.name));
            // The bar is copied into the lambda, so the button emits the bar of its own row.
            connect(pair, &QPushButton::clicked, this, [this, bar] { Q_EMIT pairRequested(bar); });
            layout->addWidget(pair, 0, Qt::AlignVCenter);
            m_barRows->addWidget(row);
            m_pairButtons << pair;
        }
        // Hides the list's container when no bars remain, and shows it again once some arrive.
        m_barRows->parentWidget()->setVisible(!bars.isEmpty());
    }
    // While a pairing runs, no other can start.
    for (QPushButton *pair : std::as_const(m_pairButtons))
        pair->setEnabled(!working);
}

void ConnectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows sent by the window system, such as a restore from minimized, start no scan. Only shows
    // made by the application do.
    if (event->spontaneous())
        return;
    // Coming on screen with nothing found yet starts one scan.
    const State s = m_source ? m_source() : State{};
    // This only requests a scan. The refresh below shows whatever state the listener set in the
    // meantime.
    if (s.discovered.isEmpty() && !s.isScanning)
        Q_EMIT scanRequested();
    refresh();
}
