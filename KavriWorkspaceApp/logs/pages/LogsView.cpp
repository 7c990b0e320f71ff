/*
 * Builds the Logs page: a filter bar over a stack that holds two empty states and the framed line
 * list, plus Copy and Clear toolbar actions. A LogWatcher fills LogLines, and LogLineFilter passes
 * those lines on to the list. refresh picks the visible widget and enables the actions after every
 * change to the lines or the filter text, on showing, on activation and after a clear. The watcher
 * polls only while the page is shown.
 */
#include "logs/pages/LogsView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "logs/LogLines.h"
#include "logs/pages/LogLineFilter.h"
#include "views/Confirmation.h"
#include "views/EmptyState.h"
#include "views/FilterBar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kLogsListInset = 12;
constexpr int kLogsLineGap = 1;
} // namespace

LogsView::LogsView(WireLog &log, LogWatcher::OnScreen onScreen, QWidget *parent)
    : PageView(NavItem::logs, parent)
    , m_watcher(new LogWatcher(log, std::move(onScreen), this))
    , m_filter(new LogLineFilter(this))
    , m_stack(new QStackedWidget(this))
    , m_list(new QListView(m_stack))
    , m_copy(new QAction(this))
    , m_clear(new QAction(SymbolIcons::icon(u"trash"_symbol), QStringLiteral("Clear…"), this))
{
    setSubtitle(QStringLiteral("Messages between this computer and the bar, newest first; secrets removed"));

    FilterBar::Options options;
    options.search = true;
    options.searchPrompt = QStringLiteral("Filter");
    // A filter bar with only its search field.
    m_filterBar = new FilterBar(options, this);

    m_emptyOn = new EmptyState(u"doc.text.magnifyingglass"_symbol, QStringLiteral("Nothing Logged Yet"),
                               QStringLiteral("Messages between this computer and the bar appear here."), nullptr, m_stack);
    auto *privacy = new QPushButton(QStringLiteral("Privacy Settings…"));
    connect(privacy, &QPushButton::clicked, this, &LogsView::privacySettingsRequested);
    m_emptyOff = new EmptyState(u"doc.text.magnifyingglass"_symbol, QStringLiteral("The Diagnostic Log Is Off"),
                                QStringLiteral("Turn it on to keep every message between this computer and the bar, for troubleshooting."),
                                privacy, m_stack);

    // The list shows the filtered proxy, never the raw lines.
    m_filter->setSourceModel(&m_watcher->lines());
    m_list->setModel(m_filter);
    // Uniform item sizes let the view skip measuring each line, which matters with a full ring.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(kLogsLineGap);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the user select several lines with Shift and Ctrl.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFont(DesignKit::font(DesignKit::FontRole::calloutMonospaced));

    // refresh selects widgets by pointer, so the order they are added in does not matter.
    m_stack->addWidget(m_emptyOn);
    m_stack->addWidget(m_emptyOff);
    // The lines sit 12 pixels in from every side, on the list's own background.
    m_listFrame = new QWidget(m_stack);
    m_listFrame->setBackgroundRole(QPalette::Base);
    m_listFrame->setAutoFillBackground(true);
    auto *frameLayout = new QVBoxLayout(m_listFrame);
    frameLayout->setContentsMargins(kLogsListInset, kLogsListInset, kLogsListInset, kLogsListInset);
    frameLayout->addWidget(m_list);
    m_stack->addWidget(m_listFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_stack, 1);

    m_copy->setToolTip(QStringLiteral("Copy the lines shown here as text, newest first"));
    m_clear->setToolTip(QStringLiteral("Empty the log file. Asks first."));
    // Gives Copy its initial label and icon.
    setCopied(false);
    addToolbarAction(m_copy);
    addToolbarAction(m_clear);
    connect(m_copy, &QAction::triggered, this, &LogsView::copy);
    connect(m_clear, &QAction::triggered, this, &LogsView::askToClear);

    connect(m_filterBar, &FilterBar::searchTextChanged, this, [this](const QString &text) {
        m_filter->setText(text);
        // The filter may now show no rows, so refresh updates Copy.
        refresh();
    });
    LogLines *lines = &m_watcher->lines();
    // Inserts, removals and resets all change what the stack should show.
    connect(lines, &QAbstractItemModel::rowsInserted, this, &LogsView::refresh);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, &LogsView::refresh);
    connect(lines, &QAbstractItemModel::modelReset, this, &LogsView::refresh);
    // Sets the initial state before the first poll: no lines, so one of the empty states.
    refresh();
}

EmptyState *LogsView::emptyState() const
{
    // Null while the list frame is showing, since it is not an EmptyState.
    return qobject_cast<EmptyState *>(m_stack->currentWidget());
}

QMessageBox *LogsView::clearQuestion() const
{
    return m_clearQuestion;
}

QStringList LogsView::shownLines() const
{
    return m_filter->shownLines();
}

void LogsView::copy()
{
    // Only the filtered lines, joined newest first.
    QGuiApplication::clipboard()->setText(shownLines().join(QLatin1Char('\n')));
    setCopied(true);
    // Each copy starts its own wait; the first to end turns the label back.
    QTimer::singleShot(Timing::msecs(copiedSeconds), this, [this] { setCopied(false); });
}

void LogsView::askToClear()
{
    // A second click while the question is open is ignored.
    if (m_clearQuestion && m_clearQuestion->isVisible())
        return;
    m_clearQuestion = Confirmation::ask(this,
                                        {QStringLiteral("Clear the log?"),
                                         QStringLiteral("The log file on this computer is emptied. Nothing on the bar changes."),
                                         QStringLiteral("Clear")},
                                        [this] {
                                            // Empty the file first, then the model, then refresh,
                                            // so the empty state shows at once instead of after
                                            // the next poll.
                                            m_watcher->log().clear();
                                            m_watcher->forget();
                                            refresh();
                                        });
}

void LogsView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // start is ignored while the watcher already polls; otherwise it polls at once.
    m_watcher->start();
    refresh();
}

void LogsView::hideEvent(QHideEvent *event)
{
    // Polling stops while the page is hidden.
    m_watcher->cancel();
    PageView::hideEvent(event);
}

void LogsView::changeEvent(QEvent *event)
{
    PageView::changeEvent(event);
    // Back from the settings window, where the log may have been switched on or off.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
}

void LogsView::refresh()
{
    const LogLines &lines = m_watcher->lines();
    // Empty lines show one of two states, depending on whether the log is on.
    if (lines.isEmpty())
        m_stack->setCurrentWidget(m_watcher->log().enabled() ? m_emptyOn : m_emptyOff);
    else
        m_stack->setCurrentWidget(m_listFrame);
    // Depends on the filtered count, so a filter that matches nothing disables Copy even when
    // lines exist.
    m_copy->setEnabled(m_filter->rowCount() > 0);
    // Also enabled when the file has bytes the model does not hold yet, e.g. before the first
    // poll.
    m_clear->setEnabled(!lines.isEmpty() || m_watcher->log().fileSize() != 0);
}

void LogsView::setCopied(bool copied)
{
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    // The icon switches with the label.
    m_copy->setIcon(SymbolIcons::icon(copied ? u"checkmark"_symbol : u"doc.on.doc"_symbol));
}
