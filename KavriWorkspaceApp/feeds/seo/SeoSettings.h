#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class AddressToCopyRow;
class BusyLabel;
class CredentialRow;
class FieldProblem;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class SiteFeed;
class StatusLabel;

// The website page's settings: the address the feed watches, the PageSpeed key, and the
// Google Search Console sign-in (the user's own OAuth client, then connecting, cancelling
// and disconnecting), with the feed's progress and failures as status lines. All the work is
// the feed's; the pane decides only what to show and enable. Its status block is redrawn
// every 5 s while shown, so the relative time stays current.
class SeoSettings : public QWidget
{
    Q_OBJECT
public:
    explicit SeoSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new SeoSettings(context); }

    // The widgets, for tests.
    QLineEdit *websiteField() const { return m_website; }
    StatusLabel *addressLabel() const;
    StatusLabel *auditLabel() const { return m_auditError; }
    StatusLabel *pageSpeedLabel() const { return m_psiError; }
    QLabel *updatedLabel() const { return m_updated; }
    QPushButton *checkButton() const { return m_check; }
    CredentialRow *keyRow() const { return m_key; }
    CredentialRow *clientIdRow() const { return m_clientId; }
    CredentialRow *clientSecretRow() const { return m_clientSecret; }
    BusyLabel *waitingLabel() const { return m_waiting; }
    StatusLabel *signInLabel() const { return m_signIn; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *connectAgainButton() const { return m_connectAgain; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLineEdit *addressToCopy() const;
    QPushButton *copyButton() const;
    StatusLabel *googleLabel() const { return m_gscError; }
    QMessageBox *disconnectQuestion() const;
    QLabel *consoleLink() const { return m_console; }
    // Google Cloud Console's credentials page, where the user makes the OAuth client.
    static QUrl consoleAddress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();
    void showConsoleLink();
    SiteFeed *feed() const;
    QWidget *siteSection();
    QWidget *pageSpeedSection();
    QWidget *googleSection();

    PaneContext m_context;
    QPointer<Feed> m_feed;
    QLineEdit *m_website = nullptr;
    FieldProblem *m_notAddress = nullptr;
    StatusLabel *m_auditError = nullptr;
    StatusLabel *m_psiError = nullptr;
    QLabel *m_updated = nullptr;
    QPushButton *m_check = nullptr;
    QLabel *m_console = nullptr;
    CredentialRow *m_key = nullptr;
    CredentialRow *m_clientId = nullptr;
    CredentialRow *m_clientSecret = nullptr;
    BusyLabel *m_waiting = nullptr;
    StatusLabel *m_signIn = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_connectAgain = nullptr;
    QPushButton *m_disconnect = nullptr;
    QPushButton *m_cancel = nullptr;
    AddressToCopyRow *m_unopened = nullptr;
    StatusLabel *m_gscError = nullptr;
    QPointer<QMessageBox> m_question;
};
