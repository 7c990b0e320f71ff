#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

class ChessFeed;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusLabel;

// The Chess page's settings: the Chess.com username as typed (a name, "@name" or a pasted
// profile address), the puzzle of the day, and how the feed is doing. Its status line is
// redrawn every 5 s while the pane is shown, so "updated 2 minutes ago" stays true.
class ChessSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ChessSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new ChessSettings(context); }

    // What the tests look at.
    QLineEdit *userField() const { return m_user; }
    StatusLabel *statusLabel() const { return m_status; }
    QLabel *waitingNote() const { return m_waiting; }
    QCheckBox *puzzleToggle() const { return m_puzzle; }
    QPushButton *refreshButton() const { return m_refresh; }

private:
    void showState();
    void showSettings();
    ChessFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    QLineEdit *m_user;
    StatusLabel *m_status;
    QLabel *m_waiting;
    QCheckBox *m_puzzle;
    QPushButton *m_refresh;
};
