#pragma once

#include "feeds/PaneContext.h"

#include <QMessageBox> // question() hands out the guarded pointer
#include <QPointer>
#include <QWidget>

class BusyLabel;
class ClimateFeed;
class CredentialRow;
class DetailsDisclosure;
class Footnote;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusLabel;

// The Climate page's settings: connecting and disconnecting tado and a Netatmo station,
// the client id and secret of the user's own Netatmo app, a pasted refresh token, and when
// the page was last read. Every value comes from the feed and every action goes to it; the
// pane keeps only the typed token. The reading line is redrawn every 5 s while shown.
class ClimateSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ClimateSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new ClimateSettings(context); }

    // What the tests look at.
    BusyLabel *tadoBusy() const { return m_tadoBusy; }
    StatusLabel *tadoStatus() const { return m_tadoStatus; }
    QLabel *tadoLink() const { return m_tadoLink; }
    QPushButton *tadoButton() const { return m_tadoButton; }
    StatusLabel *tadoFailure() const { return m_tadoFailure; }
    Footnote *callsNote() const { return m_calls; }
    CredentialRow *clientIDRow() const { return m_clientID; }
    CredentialRow *clientSecretRow() const { return m_clientSecret; }
    BusyLabel *netatmoBusy() const { return m_netatmoBusy; }
    StatusLabel *netatmoStatus() const { return m_netatmoStatus; }
    QPushButton *netatmoButton() const { return m_netatmoButton; }
    StatusLabel *netatmoFailure() const { return m_netatmoFailure; }
    DetailsDisclosure *tokenDisclosure() const { return m_tokenGroup; }
    QLineEdit *tokenField() const { return m_token; }
    QPushButton *useButton() const { return m_use; }
    Footnote *readingNote() const { return m_reading; }
    QPushButton *refreshButton() const { return m_refresh; }
    QMessageBox *question() const { return m_question; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showState();
    void showReading();
    void tadoPressed();
    void netatmoPressed();
    ClimateFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    BusyLabel *m_tadoBusy;
    StatusLabel *m_tadoStatus;
    QLabel *m_tadoLink;
    QPushButton *m_tadoButton;
    StatusLabel *m_tadoFailure;
    Footnote *m_calls;
    CredentialRow *m_clientID;
    CredentialRow *m_clientSecret;
    BusyLabel *m_netatmoBusy;
    StatusLabel *m_netatmoStatus;
    QPushButton *m_netatmoButton;
    StatusLabel *m_netatmoFailure;
    DetailsDisclosure *m_tokenGroup;
    QLineEdit *m_token;
    QPushButton *m_use;
    Footnote *m_reading;
    QPushButton *m_refresh;
    QPointer<QMessageBox> m_question;
};
