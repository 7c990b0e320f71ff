#pragma once

#include "feeds/PaneContext.h"
#include "feeds/StatusTick.h"

#include <QPointer>
#include <QWidget>

class CredentialRow;
class DetailsDisclosure;
class FormSection;
class QLabel;
class SchipholFeed;
class StatusLabel;

// The Schiphol page's settings: how the live traffic is doing (it needs no key) and the
// optional Public Flight API id and key that switch on the timetable. Its lines are redrawn
// every 3 s while the pane is shown, and at once when the feed changes.
class SchipholSettings : public QWidget
{
    Q_OBJECT
public:
    explicit SchipholSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new SchipholSettings(context); }

    static constexpr int redrawSeconds = 3;

    // The live line: "Live · 37 aircraft around the field · 12 s ago".
    static QString liveLine(qint64 aircraft, qint64 secondsAgo);
    // The timetable line: "Timetable · 10 flights".
    static QString timetableLine(qint64 flights);

    StatusLabel *trafficStatus() const { return m_traffic; }
    StatusLabel *boardStatus() const { return m_board; }
    CredentialRow *idRow() const { return m_idRow; }
    CredentialRow *keyRow() const { return m_keyRow; }
    DetailsDisclosure *details() const { return m_details; }
    FormSection *timetableSection() const { return m_timetable; }
    QLabel *portalLink() const { return m_portal; }
    bool redrawing() const { return m_tick->isActive(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showState();
    void showPortalLink();
    void save(const QString &name, QString &held, const QString &value);
    SchipholFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    QString m_id;
    QString m_key;
    StatusLabel *m_traffic;
    DetailsDisclosure *m_details;
    FormSection *m_timetable;
    CredentialRow *m_idRow;
    CredentialRow *m_keyRow;
    StatusLabel *m_board;
    QLabel *m_portal;
    StatusTick *m_tick = nullptr;
};
