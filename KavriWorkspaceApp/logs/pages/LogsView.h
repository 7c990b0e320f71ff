#pragma once

#include "logs/LogWatcher.h"
#include "views/PageView.h"

#include <QPointer>

class EmptyState;
class FilterBar;
class LogLineFilter;
class QListView;
class QMessageBox;
class QStackedWidget;

// The Logs page: the lines the wire log holds in memory, newest first, with a filter, and
// Copy and Clear… in the window's toolbar. It polls only while it is shown; it never reads
// the log file and never talks to the bar.
class LogsView : public PageView
{
    Q_OBJECT
public:
    static constexpr double copiedSeconds = 2;

    LogsView(WireLog &log, LogWatcher::OnScreen onScreen, QWidget *parent = nullptr);

    LogWatcher &watcher() const { return *m_watcher; }
    FilterBar *filterBar() const { return m_filterBar; }
    QListView *list() const { return m_list; }
    QAction *copyAction() const { return m_copy; }
    QAction *clearAction() const { return m_clear; }
    // The question asked last; null once it has gone.
    QMessageBox *clearQuestion() const;
    // The empty state shown now (for the log on or off); null while lines are shown.
    EmptyState *emptyState() const;

    QStringList shownLines() const;
    void copy();
    void askToClear();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

Q_SIGNALS:
    // The "Privacy Settings…" button of the page shown while the diagnostic log is off.
    void privacySettingsRequested();

private:
    void refresh();
    void setCopied(bool copied);

    LogWatcher *m_watcher;
    LogLineFilter *m_filter;
    FilterBar *m_filterBar;
    QStackedWidget *m_stack;
    EmptyState *m_emptyOn;
    EmptyState *m_emptyOff;
    QWidget *m_listFrame;
    QListView *m_list;
    QAction *m_copy;
    QAction *m_clear;
    QPointer<QMessageBox> m_clearQuestion;
};
