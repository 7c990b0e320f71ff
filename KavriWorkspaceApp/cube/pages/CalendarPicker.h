#pragma once

#include "feeds/CalendarSource.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppSettings;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StatusLabel;

// Chooses the calendars the cube's calendar card shows, and asks for calendar access while
// there is none. The choice is the settings' calendarIDs, in the order they were ticked; an
// empty list means every calendar. Identifiers of calendars deleted since stay counted
// until the choice changes. The calendars and the permission are read each time the
// picker is shown and after an access request; nothing is polled.
class CalendarPicker : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarPicker(AppSettings &settings, QWidget *parent = nullptr);
    ~CalendarPicker() override;

    // Reads the permission and the calendars again and rebuilds the contents.
    void refresh();

    CalAuth auth() const { return m_auth; }
    const QList<CalendarSource::CalInfo> &calendars() const { return m_cals; }
    // The summary line above the calendars; null unless they are listed.
    QLabel *summaryLabel() const { return m_summary; }
    // One box per listed calendar, in the list's order.
    const QList<QCheckBox *> &calendarBoxes() const { return m_boxes; }
    // Null while nothing is chosen, or the calendars are not listed.
    QPushButton *showAllButton() const { return m_showAll; }
    // The access row; null while access is there.
    StatusLabel *accessLabel() const { return m_access; }
    QPushButton *askButton() const { return m_ask; }
    // "No calendars found."; null unless access is there and there are none.
    QLabel *emptyLabel() const { return m_empty; }

    // The summary of a choice of `chosen` identifiers.
    static QString summary(const QStringList &chosen);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void clearContents();
    void setTicked(const QString &id, bool ticked);
    QCoro::Task<> askForAccess();

    AppSettings &m_settings;
    QVBoxLayout *m_layout;
    CalAuth m_auth = CalAuth::notDetermined;
    QList<CalendarSource::CalInfo> m_cals;
    QWidget *m_contents = nullptr;
    QLabel *m_summary = nullptr;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_showAll = nullptr;
    StatusLabel *m_access = nullptr;
    QPushButton *m_ask = nullptr;
    QLabel *m_empty = nullptr;
    bool m_asking = false;
};
