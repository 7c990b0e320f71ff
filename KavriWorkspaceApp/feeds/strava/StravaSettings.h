#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

class AddressToCopyRow;
class BusyLabel;
class CredentialRow;
class QLabel;
class QMessageBox;
class QPushButton;
class StatusLabel;
class StravaFeed;

// The Training page's settings: the Client ID and secret of the user's own Strava API
// application, connecting through the browser, cancelling and disconnecting, and how the
// feed is doing (the last failure, when it read, the use of Strava's limits, a link to the
// newest activity). Everything belongs to the feed; the pane decides only what to show and
// enable. Its status block is redrawn every 5 s while shown, so the relative time stays true.
class StravaSettings : public QWidget
{
    Q_OBJECT
public:
    explicit StravaSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new StravaSettings(context); }

    // The colour of the activity link.
    static QColor orange();

    // The widgets, for tests.
    CredentialRow *clientIdRow() const { return m_clientId; }
    CredentialRow *clientSecretRow() const { return m_clientSecret; }
    QPushButton *apiLink() const { return m_apiLink; }
    BusyLabel *waitingLabel() const { return m_waiting; }
    StatusLabel *connectionLabel() const { return m_connection; }
    QPushButton *cancelButton() const { return m_cancel; }
    AddressToCopyRow *addressToCopy() const { return m_unopened; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *connectAgainButton() const { return m_connectAgain; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QWidget *statusBlock() const { return m_block; }
    StatusLabel *errorLabel() const { return m_error; }
    QLabel *updatedLabel() const { return m_updated; }
    QLabel *usageLabel() const { return m_usage; }
    QPushButton *activityLink() const { return m_activity; }
    QMessageBox *disconnectQuestion() const;

private:
    void showState();
    StravaFeed *feed() const;
    QWidget *applicationSection();
    QWidget *connectionSection();

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_clientId = nullptr;
    CredentialRow *m_clientSecret = nullptr;
    QPushButton *m_apiLink = nullptr;
    BusyLabel *m_waiting = nullptr;
    StatusLabel *m_connection = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_connectAgain = nullptr;
    QPushButton *m_disconnect = nullptr;
    QPushButton *m_connect = nullptr;
    AddressToCopyRow *m_unopened = nullptr;
    QWidget *m_block = nullptr;
    StatusLabel *m_error = nullptr;
    QLabel *m_updated = nullptr;
    QLabel *m_usage = nullptr;
    QPushButton *m_activity = nullptr;
    QPointer<QMessageBox> m_question;
};
