#pragma once

#include "views/labels/ConnectionText.h"

#include <QDateTime>
#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The popover of the connection badge: which bar, how its link is doing, how many of the
// bar's requests were answered, the last status message, and ways on from there.
class ConnectionDetails : public QFrame
{
    Q_OBJECT
public:
    struct State {
        ConnectionText::State connection;
        std::optional<QString> barName;  // the selected bar's name; none while no bar is selected
        QString address;                 // where the selected bar is reached
        qint64 pushCount = 0;
        std::optional<QDateTime> lastPushAt;
        QString statusLine;
    };
    using Source = std::function<State()>;

    // How long ago `date` was, in whole seconds below two minutes and whole minutes after.
    static QString ago(const QDateTime &date);
    static QString ago(const QDateTime &date, const QDateTime &now);

    explicit ConnectionDetails(QWidget *parent = nullptr);

    void setSource(Source source);
    // Reads the state again and redraws; also runs every 5 s while shown.
    void refresh();

    QLabel *headline() const { return m_headline; }
    ConnectionText *connectionText() const { return m_connection; }
    // The value beside "Address", "Requests answered" or "Last request"; null while that row is hidden.
    QLabel *value(const QString &row) const;
    QLabel *statusLine() const { return m_statusLine; }
    QPushButton *openOverviewButton() const { return m_openOverview; }
    QPushButton *reconnectButton() const { return m_reconnect; }

Q_SIGNALS:
    void openOverviewRequested();
    void reconnectRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row {
        QLabel *label;
        QLabel *value;
    };
    Row addRow(const QString &label);
    static void showRow(const Row &row, bool shown, const QString &value = {});

    Source m_source;
    QTimer m_ticker;
    QLabel *m_headline;
    ConnectionText *m_connection;
    QWidget *m_traffic;
    Row m_address{};
    Row m_requests{};
    Row m_lastRequest{};
    QLabel *m_statusLine;
    QPushButton *m_openOverview;
    QPushButton *m_reconnect;
};
