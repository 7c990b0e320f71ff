#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

class ActionsFeed;
class CredentialRow;
class Footnote;
class QCheckBox;
class QComboBox;
class QPushButton;
class StatusLabel;

// The GitHub Actions page's settings: the token (kept by the hub as a secret), how far back
// runs are shown, whether forks count, and how the feed is doing. Its status line is redrawn
// every 5 s while the pane is shown, so "updated 2 minutes ago" stays true.
class ActionsSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ActionsSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new ActionsSettings(context); }

    // The status line's repository sentence: "1 repository · updated 2 minutes ago".
    static QString repositoryLine(int count, const QString &updated);

    // What the tests look at.
    CredentialRow *tokenRow() const { return m_token; }
    StatusLabel *statusLabel() const { return m_status; }
    Footnote *waitingNote() const { return m_waiting; }
    QPushButton *refreshButton() const { return m_refresh; }
    // Beside "Refresh Now" after a press: what the press set going.
    Footnote *refreshNote() const { return m_asked; }
    QComboBox *daysPicker() const { return m_days; }
    QCheckBox *forksToggle() const { return m_forks; }

private:
    void showState();
    void showSettings();
    void refreshNow();
    ActionsFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_token;
    StatusLabel *m_status;
    Footnote *m_waiting;
    QComboBox *m_days;
    QCheckBox *m_forks;
    QPushButton *m_refresh;
    Footnote *m_asked;
};
