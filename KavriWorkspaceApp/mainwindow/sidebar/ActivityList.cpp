/*
 * The activity panel shows log entries in an ActivityLogModel, drawn by ActivityEntryDelegate.
 * While the log is empty, it shows a "Latest" status line instead, with either a "Nothing yet."
 * note or a hint pointing to the privacy settings. refresh() pulls a State, gives its log to the
 * model and switches which of these widgets show; it runs on setSource and each time the window
 * becomes active. The Copy shortcut and the context menu copy the selected entries' texts to the
 * clipboard in row order.
 */
#include "mainwindow/sidebar/ActivityList.h"

#include "design/DesignKit.h"
#include "mainwindow/sidebar/ActivityEntryDelegate.h"
#include "window/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kActivityListInset = 12;

QLabel *sectionTitle(QWidget *parent)
{
    auto *title = new QLabel(parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = DesignKit::font(DesignKit::FontRole::caption);
    font.setBold(true);
    title->setFont(font);
    DesignKit::style(title, DesignKit::ColorRole::secondaryLabel);
    return title;
}
} // namespace

ActivityList::ActivityList(QWidget *parent)
    : QWidget(parent)
    , m_model(new ActivityLogModel(this))
    , m_latestTitle(sectionTitle(this))
    , m_latest(new QLabel(this))
    , m_secondTitle(sectionTitle(this))
    , m_nothingYet(new QLabel(QStringLiteral("Nothing yet."), this))
    , m_hint(new QWidget(this))
    , m_privacySettings(new QPushButton(QStringLiteral("Privacy Settings…"), m_hint))
    , m_view(new QListView(this))
{
    setObjectName(QStringLiteral("activity"));
    setAccessibleName(QStringLiteral("Activity"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kActivityListInset, 0, 0);
    layout->setSpacing(Spacing::regular);

    // This adds the side insets around a widget; the list view is added without it and spans the
    // full width.
    const auto inset = [](QWidget *w) {
        auto *box = new QVBoxLayout;
        box->setContentsMargins(kActivityListInset, 0, kActivityListInset, 0);
        box->addWidget(w);
        return box;
    };
    m_latestTitle->setText(QStringLiteral("Latest"));
    layout->addLayout(inset(m_latestTitle));
    m_latest->setTextFormat(Qt::PlainText);
    m_latest->setWordWrap(true);
    m_latest->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    DesignKit::style(m_latest, DesignKit::FontRole::callout);
    layout->addLayout(inset(m_latest));
    // The second title's text is set in refresh, according to whether the log is empty.
    layout->addLayout(inset(m_secondTitle));

    DesignKit::style(m_nothingYet, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    layout->addLayout(inset(m_nothingYet));

    auto *hintLayout = new QVBoxLayout(m_hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(Spacing::compact);
    auto *hintText = new QLabel(QStringLiteral("Activity is kept only while the diagnostic log is on."), m_hint);
    hintText->setWordWrap(true);
    DesignKit::style(hintText, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    hintLayout->addWidget(hintText);
    hintLayout->addWidget(m_privacySettings, 0, Qt::AlignLeading);
    layout->addLayout(inset(m_hint));
    // The button opens the settings window on its privacy tab.
    connect(m_privacySettings, &QPushButton::clicked, this, [] { SettingsWindow::open(SettingsTab::privacy); });

    m_view->setModel(m_model);
    m_view->setItemDelegate(new ActivityEntryDelegate(m_view));
    m_view->setAccessibleName(QStringLiteral("Activity"));
    m_view->setFrameShape(QFrame::NoFrame);
    // Adjust lays the items out again on resize, so the delegate's width-dependent sizeHint is
    // asked again and the rows rewrap.
    m_view->setResizeMode(QListView::Adjust);
    // Row heights differ with their wrapped text.
    m_view->setUniformItemSizes(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // There is no horizontal scrolling; text wraps to the viewport instead.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->viewport()->setAutoFillBackground(false);
    auto *copy = new QAction(QStringLiteral("Copy"), m_view);
    copy->setShortcut(QKeySequence::Copy);
    // With WidgetShortcut, the Copy shortcut acts only while the list has focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ActivityList::copySelection);
    m_view->addAction(copy);
    // The same Copy action also serves as the list's right-click menu.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_view, 1);
    // The trailing stretch must stay the last layout item, because refresh sets its factor by
    // index count() - 1.
    layout->addStretch(0);
    refresh();
}

void ActivityList::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void ActivityList::refresh()
{
    const State s = m_source ? m_source() : State{};
    m_model->setEntries(s.log);
    const bool empty = s.log.isEmpty();
    // The Latest title and line show only while the log is empty.
    m_latestTitle->setVisible(empty);
    m_latest->setVisible(empty);
    m_latest->setText(s.statusLine);
    m_secondTitle->setText(empty ? QStringLiteral("Earlier") : QStringLiteral("Newest first"));
    // With an empty log, exactly one of the two shows: "Nothing yet." when the wire log is on, the
    // hint when it is off.
    m_nothingYet->setVisible(empty && s.wireLogOn);
    m_hint->setVisible(empty && !s.wireLogOn);
    m_view->setVisible(!empty);
    // With nothing listed the stretch, not the empty list, takes the height.
    static_cast<QVBoxLayout *>(layout())->setStretch(layout()->count() - 1, empty ? 1 : 0);
}

void ActivityList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The source is read again whenever the window becomes active, such as on return from the
    // settings window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
}

QStringList ActivityList::sectionTitles() const
{
    QStringList titles;
    // isHidden rather than isVisible keeps the answer correct while the panel itself is off
    // screen.
    if (!m_latestTitle->isHidden())
        titles << m_latestTitle->text();
    titles << m_secondTitle->text();
    return titles;
}

void ActivityList::copySelection() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // Selected rows come in selection order; sorting puts them in model order, top to bottom.
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (const QModelIndex &row : rows)
        texts << row.data().toString();
    // An empty selection leaves the clipboard unchanged.
    if (!texts.isEmpty())
        QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}
