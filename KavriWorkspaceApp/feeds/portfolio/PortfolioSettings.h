#pragma once

#include "feeds/PaneContext.h"

#include <QPointer>
#include <QWidget>

#include <array>

class CredentialRow;
class Footnote;
class KrakenFeed;
class QComboBox;
class QPushButton;
class StatusLabel;

// The portfolio page's settings: the Kraken API key and private key (held by the feed,
// which stores them), how the feed is doing, how to make a read-only key, the currency and
// the smallest holding that gets a row, and a button that has everything loaded again. Its
// status line is redrawn every 5 s while the pane is shown.
class PortfolioSettings : public QWidget
{
    Q_OBJECT
public:
    explicit PortfolioSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new PortfolioSettings(context); }

    // "1 coin · updated 2 minutes ago", "3 coins · updated …".
    static QString coinsLine(int coins, const QString &updated);
    // The minimum's choice as the menu shows it: "Everything" for 0, else "EUR 10".
    static QString minimumLabel(double minimum, const QString &currency);
    // The minimums offered, in menu order.
    static constexpr std::array<double, 4> minimums{0, 1, 10, 100};

    CredentialRow *keyRow() const { return m_key; }
    CredentialRow *secretRow() const { return m_secret; }
    StatusLabel *statusLabel() const { return m_status; }
    Footnote *waitingNote() const { return m_waiting; }
    QComboBox *currencyPicker() const { return m_currency; }
    QComboBox *minimumPicker() const { return m_minimum; }
    QPushButton *refreshButton() const { return m_refresh; }

private:
    void showState();
    void showChoices();
    KrakenFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_key;
    CredentialRow *m_secret;
    StatusLabel *m_status;
    Footnote *m_waiting;
    QComboBox *m_currency;
    QComboBox *m_minimum;
    QPushButton *m_refresh;
};
