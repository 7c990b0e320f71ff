#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

class BooksFeed;
class CredentialRow;
class Footnote;
class QCheckBox;
class QPushButton;
class StatusLabel;

// The books page's settings: the e-Boekhouden API token (held by the feed, which stores it),
// how to make one, how the feed is doing, a refresh by hand, and whether the bar hides the
// amounts. The status line is redrawn every 5 s while the pane is shown.
class BooksSettings : public QWidget
{
    Q_OBJECT
public:
    explicit BooksSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new BooksSettings(context); }

    // "Tavelmoor BV · updated 2 minutes ago", or only the "updated …" part.
    static QString updatedLine(const std::optional<QString> &company, const QString &updated);

    CredentialRow *tokenRow() const { return m_token; }
    StatusLabel *statusLabel() const { return m_status; }
    Footnote *waitingNote() const { return m_waiting; }
    QPushButton *refreshButton() const { return m_refresh; }
    QCheckBox *hideSwitch() const { return m_hide; }

private:
    void showState();
    BooksFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_token;
    StatusLabel *m_status;
    Footnote *m_waiting;
    QPushButton *m_refresh;
    QCheckBox *m_hide;
};
