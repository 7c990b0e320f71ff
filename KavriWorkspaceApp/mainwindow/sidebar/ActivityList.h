#pragma once

#include "mainwindow/sidebar/ActivityLogModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;

// The Activity panel: what the application reported, newest first. With nothing kept it
// shows the latest status message and either "Nothing yet." (diagnostic log on) or a hint
// that activity is kept only while the diagnostic log is on.
class ActivityList : public QWidget
{
    Q_OBJECT
public:
    struct State {
        QList<ActivityLogModel::Entry> log;  // newest first
        QString statusLine;
        bool wireLogOn = false;
    };
    using Source = std::function<State()>;

    explicit ActivityList(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    // The section titles shown, in order ("Latest", "Earlier" / "Newest first").
    QStringList sectionTitles() const;
    QLabel *latest() const { return m_latest; }
    QLabel *nothingYet() const { return m_nothingYet; }
    QWidget *loggingHint() const { return m_hint; }
    QPushButton *privacySettingsButton() const { return m_privacySettings; }
    QListView *entriesView() const { return m_view; }
    ActivityLogModel *entries() const { return m_model; }

protected:
    // The diagnostic log is switched in the settings window, which tells nobody: coming
    // back to the main window is when the panel looks again.
    void changeEvent(QEvent *event) override;

private:
    void copySelection() const;

    Source m_source;
    ActivityLogModel *m_model;
    QLabel *m_latestTitle;
    QLabel *m_latest;
    QLabel *m_secondTitle;
    QLabel *m_nothingYet;
    QWidget *m_hint;
    QPushButton *m_privacySettings;
    QListView *m_view;
};
