#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

class CredentialRow;
class Footnote;
class JiraFeed;
class QComboBox;
class QLineEdit;
class QPushButton;
class StatusLabel;

// The Jira Board page's settings: the site, the account e-mail and API token (kept by the
// hub as secrets), the board, whether only the user's cards show, and how the sign-in is
// doing. Its status line is redrawn every 5 s while the pane is shown.
class JiraSettings : public QWidget
{
    Q_OBJECT
public:
    explicit JiraSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new JiraSettings(context); }

    // "Signed in as Jane · 5 columns · updated 3 minutes ago".
    static QString signedInLine(const QString &name, int columns, const QString &updated);

    CredentialRow *emailRow() const { return m_email; }
    CredentialRow *tokenRow() const { return m_token; }
    StatusLabel *statusLabel() const { return m_status; }
    Footnote *signingInNote() const { return m_signingIn; }
    QComboBox *boardPicker() const { return m_board; }
    QPushButton *refreshButton() const { return m_refresh; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showState();
    void showBoards();
    JiraFeed *feed() const;
    void credentialSet(const QString &name, const QString &value);

    PaneContext m_context;
    QPointer<Feed> m_feed;
    QLineEdit *m_site;
    CredentialRow *m_email;
    CredentialRow *m_token;
    StatusLabel *m_status;
    Footnote *m_signingIn;
    QComboBox *m_board;
    QComboBox *m_onlyMine;
    QPushButton *m_refresh;
};
