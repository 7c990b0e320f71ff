#pragma once

#include "platform/FileManager.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class StatusLabel;
class WireLog;

// The diagnostic log's switch, its state and size, and the buttons that show the file and
// clear the file with the activity list. The size is a snapshot: read when the section is
// shown, after the switch and after a clear, not while lines are written.
class PrivacySettingsSection : public QWidget
{
    Q_OBJECT
public:
    // The activity list of the main window, which the section empties with the log.
    struct Activity {
        std::function<bool()> isEmpty;
        std::function<void()> clear;
    };

    PrivacySettingsSection(WireLog &log, Activity activity, FileManager files = FileManager(), QWidget *parent = nullptr);

    // "On since <time>" or "Off", then " · " and the size: "<n> KB on disk", "<n> B on disk"
    // or "empty".
    static QString statusLine(const std::optional<QDateTime> &since, qint64 size, const QLocale &locale = QLocale());

    // Reads the log's state and size again and redraws.
    void reload();
    // Redraws from what is known (the activity list changed).
    void refresh();

    QCheckBox *logSwitch() const { return m_switch; }
    QLabel *status() const { return m_status; }
    QPushButton *showButton() const { return m_show; }
    QPushButton *clearButton() const { return m_clear; }
    // Below the buttons when neither a file manager nor the folder could be opened.
    StatusLabel *showFailure() const { return m_showFailure; }
    QMessageBox *clearQuestion() const;

    void setLogging(bool on);
    void showFile();
    void askToClear();

protected:
    void showEvent(QShowEvent *event) override;

private:
    WireLog &m_log;
    Activity m_activity;
    FileManager m_files;
    StatusLabel *m_showFailure = nullptr;
    qint64 m_size = 0;
    QCheckBox *m_switch;
    QLabel *m_status;
    QPushButton *m_show;
    QPushButton *m_clear;
    QPointer<QMessageBox> m_question;
};
