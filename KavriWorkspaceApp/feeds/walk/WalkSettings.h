#pragma once

#include "feeds/CalendarSource.h"
#include "feeds/PaneContext.h"
#include "feeds/walk/WalkLog.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class AppSettings;
class FormSection;
class StatusLabel;
class WalkFeed;

// The Walk page's settings: the dog, how often and how long, the reminder hours, the rain,
// the calendars that count as busy, and the walk log with the bar's buttons. Every control
// writes its setting at once; the buttons act on the page's feed.
class WalkSettings : public QWidget
{
    Q_OBJECT
public:
    // Where the calendars come from; empty members read CalendarSource.
    struct Seams {
        std::function<QList<CalendarSource::CalInfo>()> calendars;
        std::function<CalAuth()> authorization;
    };

    // The choices of "A walk every" (hours) and "A walk takes" (minutes).
    static const QList<double> &hourChoices();
    static const QList<qint64> &minuteChoices();
    // The status block's period, in seconds.
    static constexpr double statusEvery = 30;

    static QWidget *make(const PaneContext &context) { return new WalkSettings(context); }
    explicit WalkSettings(const PaneContext &context, Seams seams = {}, QWidget *parent = nullptr);

    // "2 hours", "2.5 hours".
    static QString hoursLabel(double hours);
    // The chosen calendars after `id` was flipped to `on`: empty for every calendar.
    static QStringList toggled(const QStringList &chosen, const QList<CalendarSource::CalInfo> &calendars, const QString &id, bool on);
    // The log's status line: out walking, the last walk, or none yet.
    static QString summary(const WalkLog &log, const QDateTime &now);

    // Flips the calendar `id` and saves the settings once.
    void toggle(const QString &id, bool on);
    const QList<CalendarSource::CalInfo> &calendars() const { return m_calendars; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    WalkFeed *feed() const;
    FormSection *walksSection();
    void showCalendars();
    void showLog();
    void showStatus();

    AppSettings &m_settings;
    QPointer<Feed> m_feed;
    Seams m_seams;
    QList<CalendarSource::CalInfo> m_calendars;
    bool m_calendarsLoaded = false;

    FormSection *m_busySection = nullptr;
    QWidget *m_busyBox = nullptr;
    StatusLabel *m_summary = nullptr;
    StatusLabel *m_error = nullptr;
    QPushButton *m_going = nullptr;
    QPushButton *m_walked = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_undo = nullptr;
    QVBoxLayout *m_recent = nullptr;
    QTimer m_tick;
};
