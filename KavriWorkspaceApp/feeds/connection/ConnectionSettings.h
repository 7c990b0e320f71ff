#pragma once

#include "feeds/PaneContext.h"
#include "views/CredentialStatus.h"

#include <QPointer>
#include <QWidget>

class ConnectionFeed;
class CredentialRow;
class Footnote;
class QCheckBox;
class QLineEdit;
class QPushButton;
class FieldProblem;
class StatusLabel;

// The Connection page's settings: the optional ASUS router login (the address and HTTPS in
// the settings, the user name and password kept by the hub as secrets), whether the router
// answers, a retry, and what the feed measures. The status line is redrawn every 5 s while
// the pane is shown.
class ConnectionSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new ConnectionSettings(context); }

    QLineEdit *addressField() const { return m_address; }
    // Why the typed address cannot be used; hidden while it can.
    FieldProblem *addressProblem() const { return m_addressProblem; }
    CredentialRow *userRow() const { return m_user; }
    CredentialRow *passwordRow() const { return m_password; }
    QCheckBox *httpsSwitch() const { return m_https; }
    StatusLabel *statusLabel() const { return m_status; }
    Footnote *waitingNote() const { return m_waiting; }
    QPushButton *retryButton() const { return m_retry; }
    // The status both credential rows show.
    CredentialStatus credentialStatus() const { return m_credentialStatus; }

private:
    void showState();
    ConnectionFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    QLineEdit *m_address;
    FieldProblem *m_addressProblem;
    CredentialRow *m_user;
    CredentialRow *m_password;
    QCheckBox *m_https;
    StatusLabel *m_status;
    Footnote *m_waiting;
    QPushButton *m_retry;
    CredentialStatus m_credentialStatus = CredentialStatus::unchecked;
};
