#pragma once

#include "feeds/CalendarSource.h"
#include "foundation/TeamsContact.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppSettings;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class StatusLabel;
class TeamsFeed;
struct PaneContext;

// The Teams page's settings: the speed dial of up to eight people (name, address and the
// optional "Call from" account with whether its organisation was found), the calendars whose
// meetings go to the bar, and whether meetings without a join link are shown. Every change is
// written to the settings at once; the feed reads them on its next pass.
class TeamsSettings : public QWidget
{
    Q_OBJECT
public:
    struct Seams {
        std::function<bool()> calendarAccess;                       // CalendarSource's when empty
        std::function<QList<CalendarSource::CalInfo>()> calendars; // CalendarSource's when empty
    };

    // Shown in place of the calendars while none of the chosen calendar files can be read.
    static inline const QString noCalendarsHint = QStringLiteral(
        "No calendars to read. Meetings come from the calendar folders or .ics files you choose in Cube Cards → Calendar.");

    TeamsSettings(AppSettings &settings, TeamsFeed *feed, Seams seams, QWidget *parent = nullptr);
    static QWidget *make(const PaneContext &context);

    // The user's addresses: the calendars' accounts that are e-mail addresses, once each, sorted.
    QStringList accounts() const;
    // Moves the contact one place (-1 up, +1 down); nothing past the ends.
    void move(const QUuid &id, int offset);
    // Switches a calendar on or off; all of them on is stored as none chosen.
    void toggle(const QString &calendarId, bool on);
    void addContact();
    void removeContact(const QUuid &id);

    // What the tests look at and press.
    QPushButton *addButton() const { return m_add; }
    QWidget *contactBlock(int index) const;
    QList<QCheckBox *> calendarToggles() const;
    QCheckBox *allMeetingsToggle() const { return m_allMeetings; }
    StatusLabel *lastOpenedLine() const { return m_lastOpened; }

private:
    void rebuildContacts();
    void rebuildCalendars();
    void refreshStatus();
    QWidget *blockOf(const TeamsContact &contact);
    void edit(const QUuid &id, const std::function<void(TeamsContact &)> &change);

    AppSettings &m_settings;
    QPointer<TeamsFeed> m_feed;
    Seams m_seams;
    QList<CalendarSource::CalInfo> m_calendars;
    QVBoxLayout *m_contacts = nullptr;
    QVBoxLayout *m_calendarRows = nullptr;
    QPushButton *m_add = nullptr;
    QCheckBox *m_allMeetings = nullptr;
    StatusLabel *m_lastOpened = nullptr;
};
