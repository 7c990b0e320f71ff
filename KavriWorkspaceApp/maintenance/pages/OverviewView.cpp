#include "maintenance/pages/OverviewView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/Timing.h"

namespace {

struct OverviewStateLook {
    QString symbol;
    DesignKit::ColorRole color;
    QString spoken;
};

OverviewStateLook overviewLook(DoctorItem::State state)
{
    switch (state) {
    case DoctorItem::State::fail:
        return {u"xmark.octagon.fill"_symbol, DesignKit::ColorRole::red, QStringLiteral("Failed")};
    case DoctorItem::State::warn:
        return {u"exclamationmark.triangle.fill"_symbol, DesignKit::ColorRole::orange, QStringLiteral("Needs attention")};
    case DoctorItem::State::info:
        return {u"info.circle"_symbol, DesignKit::ColorRole::secondaryLabel, QStringLiteral("Note")};
    case DoctorItem::State::ok:
        return {u"checkmark.circle.fill"_symbol, DesignKit::ColorRole::green, QStringLiteral("OK")};
    }
    return {u"info.circle"_symbol, DesignKit::ColorRole::secondaryLabel, QStringLiteral("Note")};
}

QList<DoctorItem> overviewFilter(const QList<DoctorItem> &items, std::initializer_list<DoctorItem::State> states)
{
    QList<DoctorItem> out;
    for (const DoctorItem &item : items) {
        if (std::find(states.begin(), states.end(), item.state) != states.end())
            out << item;
    }
    return out;
}

} // namespace

QList<DoctorItem> OverviewView::problems(const QList<DoctorItem> &items)
{
    return overviewFilter(items, {DoctorItem::State::fail, DoctorItem::State::warn});
}

QList<DoctorItem> OverviewView::infos(const QList<DoctorItem> &items) { return overviewFilter(items, {DoctorItem::State::info}); }
QList<DoctorItem> OverviewView::fine(const QList<DoctorItem> &items) { return overviewFilter(items, {DoctorItem::State::ok}); }

OverviewView::OverviewView(std::function<void()> runDoctor, std::function<QString()> reportText, QWidget *parent)
    : PageView(NavItem::overview, parent)
    , m_runDoctor(std::move(runDoctor))
    , m_reportText(std::move(reportText))
    , m_loop(rerunSeconds, [this]() -> QCoro::Task<> {
        // The run goes on by itself; the loop does not wait for it.
        if (m_runDoctor)
            m_runDoctor();
        co_return;
    })
    , m_refresh(new QAction(SymbolIcons::icon(u"arrow.clockwise"_symbol), QStringLiteral("Refresh"), this))
{
    m_refresh->setToolTip(QStringLiteral("Ask the bar and its modules again (Ctrl+R). Also every 30 s while this page is open."));
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (m_runDoctor)
            m_runDoctor();
    });
    addToolbarAction(m_refresh);
    setRefreshAction(m_refresh);

    QVBoxLayout *layout = ScrollingForm::install(this);
    QWidget *content = layout->parentWidget();

    auto *now = new FormSection(QStringLiteral("Now"), content);
    auto *connectionRow = new QWidget;
    auto *connectionLayout = new QHBoxLayout(connectionRow);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    connectionLayout->addWidget(new QLabel(QStringLiteral("Connection"), connectionRow));
    connectionLayout->addStretch(1);
    m_connection = new ConnectionText(connectionRow);
    connectionLayout->addWidget(m_connection);
    now->addRow(connectionRow);
    m_bar = new ValueRow(QStringLiteral("DiveVez"));
    m_cube = new ValueRow(QStringLiteral("DezeRude"));
    now->addRow(m_bar);
    now->addRow(m_cube);
    layout->addWidget(now);

    auto *diagnosis = new QWidget(content);
    m_diagnosisLayout = new QVBoxLayout(diagnosis);
    m_diagnosisLayout->setContentsMargins(0, 0, 0, 0);
    m_diagnosisLayout->setSpacing(DesignKit::Spacing::wide);
    layout->addWidget(diagnosis);

    auto *report = new FormSection(QStringLiteral("Report"), content);
    m_copy = new QPushButton(QStringLiteral("Copy Report"));
    auto *copyRow = new QHBoxLayout;
    copyRow->addWidget(m_copy);
    copyRow->addStretch(1);
    report->addRow(copyRow);
    report->setFooter(QStringLiteral("Everything on this page with your settings and the last log lines, as text for a bug "
                                     "report. No keys; addresses, serials and places are masked."));
    connect(m_copy, &QPushButton::clicked, this, &OverviewView::copyReport);
    layout->addWidget(report);
    layout->addStretch(1);

    setState({});
}

void OverviewView::setState(const State &state)
{
    const bool itemsChanged = state.items != m_state.items || m_diagnosis.isEmpty();
    m_state = state;
    m_connection->setState(state.connection);
    m_bar->setVisible(state.barShowing.has_value());
    m_bar->setValue(state.barShowing.value_or(QString()));
    m_cube->setVisible(state.barShowing.has_value() && state.cubeShowing.has_value());
    m_cube->setValue(state.cubeShowing.value_or(QString()));
    m_refresh->setEnabled(!state.running);
    m_copy->setEnabled(!state.items.isEmpty());
    setSubtitle(state.ranAt ? QStringLiteral("Checked ") + QLocale().toString(state.ranAt->time(), QLocale::ShortFormat) : QString());
    if (itemsChanged)
        rebuildDiagnosis();
}

void OverviewView::rebuildDiagnosis()
{
    for (FormSection *section : std::exchange(m_diagnosis, {}))
        delete section;
    QWidget *host = m_diagnosisLayout->parentWidget();
    const auto addSection = [this, host](const QString &header) {
        auto *section = new FormSection(header, host);
        m_diagnosisLayout->addWidget(section);
        m_diagnosis << section;
        return section;
    };
    if (m_state.items.isEmpty()) {
        addSection(QString())->addRow(new BusyLabel(QStringLiteral("Asking the bar and its modules…")));
        return;
    }
    const QList<DoctorItem> problemItems = problems(m_state.items);
    FormSection *attention = addSection(QStringLiteral("Needs attention"));
    if (problemItems.isEmpty())
        attention->addRow(new StatusLabel(QStringLiteral("Everything the hardware reports looks fine."), StatusKind::ok));
    for (const DoctorItem &item : problemItems)
        attention->addRow(row(item, attention));
    if (const QList<DoctorItem> infoItems = infos(m_state.items); !infoItems.isEmpty()) {
        FormSection *details = addSection(QStringLiteral("Details"));
        for (const DoctorItem &item : infoItems)
            details->addRow(row(item, details));
    }
    if (const QList<DoctorItem> fineItems = fine(m_state.items); !fineItems.isEmpty()) {
        FormSection *looksFine = addSection(QStringLiteral("Looks fine (") + QString::number(fineItems.size()) + QLatin1Char(')'));
        for (const DoctorItem &item : fineItems)
            looksFine->addRow(row(item, looksFine));
    }
}

QWidget *OverviewView::row(const DoctorItem &item, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(item.id.toString(QUuid::WithoutBraces));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignKit::Spacing::relaxed);
    const OverviewStateLook look = overviewLook(item.state);
    auto *symbol = new SymbolView(look.symbol, look.color, 16, line);
    symbol->setAccessibleName(look.spoken);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(item.group + QStringLiteral(": ") + item.name, line);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true); // a narrow page wraps the row rather than cutting it
    auto *detail = new QLabel(item.detail, line);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DesignKit::style(detail, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    texts->addWidget(title);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    if (item.action) {
        auto *button = new QPushButton(item.action->title, line);
        const std::function<void()> run = item.action->run;
        connect(button, &QPushButton::clicked, this, [run] {
            if (run)
                run();
        });
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    return line;
}

void OverviewView::copyReport()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_reportText ? m_reportText() : QString());
    setCopied(true);
    // Each press clears the mark 2 s later; the first press's reset is the one that shows.
    QTimer::singleShot(Timing::msecs(copiedSeconds), this, [this] { setCopied(false); });
}

void OverviewView::setCopied(bool copied)
{
    if (m_copied == copied)
        return;
    m_copied = copied;
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy Report"));
    Q_EMIT copiedChanged(copied);
}

QStringList OverviewView::sectionHeaders() const
{
    QStringList headers;
    for (const FormSection *section : m_diagnosis)
        headers << section->header()->text();
    return headers;
}

QStringList OverviewView::nowRows() const
{
    QStringList rows{QStringLiteral("Connection")};
    if (!m_bar->isHidden())
        rows << m_bar->title();
    if (!m_cube->isHidden())
        rows << m_cube->title();
    return rows;
}

void OverviewView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    m_loop.start();
}

void OverviewView::hideEvent(QHideEvent *event)
{
    PageView::hideEvent(event);
    m_loop.stop();
}
