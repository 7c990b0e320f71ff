#pragma once

#include "feeds/PaneContext.h"
#include "feeds/cask/CaskBottlesPane.h"
#include "feeds/cask/CaskCache.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class BusyLabel;
class CaskFeed;
class CredentialRow;
class QCheckBox;
class QLabel;
class QProgressBar;
class StatusLabel;
struct CaskBottle;

// The whisky collection's settings, in three sections: the Whiskystats key, how its monthly
// credits are spent, and the bottles (CaskBottlesPane). The pane keeps nothing of its own:
// the list, prices and balance live in the feed and its files, the key in the hub's secrets.
// The balance is read 0.8 s after the pane comes on screen and after the last key change,
// and at once when a key is saved or removed.
class CaskSettings : public QWidget
{
    Q_OBJECT
public:
    // The pause before the balance is read after the key changed.
    static constexpr double keyPauseSeconds = 0.8;

    explicit CaskSettings(const PaneContext &context, CaskBottlesPane::Seams seams = {}, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new CaskSettings(context); }

    // What refreshing one bottle costs: prices, and lots while the switch is on.
    static int bottleCost(const CaskCache &cache);
    // "620 of 500 · 0 left", then " until " and the cycle's end when the balance has one.
    static QString usedText(const WhiskyStats::Credits &credits);
    // The line under the balance: how often each bottle is refreshed and what a month costs.
    static QString estimate(qsizetype whiskies, int days, int cost);
    // An amount as whole euros in the user's locale.
    static QString euro(double amount);
    // The second line of a bottle row: ID, count, paid, worth, when priced, and the failure
    // or "no prices yet".
    static QString summary(const CaskBottle &bottle, const std::optional<CaskCache::Entry> &entry);

    // Redraws from the feed and the key.
    void showState();

    // What the tests look at and press.
    CredentialRow *keyRow() const { return m_key; }
    StatusLabel *keyStatus() const { return m_keyFailed; }
    BusyLabel *fetching() const { return m_fetching; }
    QWidget *usedRow() const { return m_usedRow; }
    QProgressBar *usedBar() const { return m_usedBar; }
    QLabel *usedLabel() const { return m_usedText; }
    StatusLabel *noBalance() const { return m_noBalance; }
    QLabel *estimateLabel() const { return m_estimate; }
    QCheckBox *lotsSwitch() const { return m_lots; }
    StatusLabel *noteLine() const { return m_note; }
    CaskBottlesPane *bottles() const { return m_bottles; }
    bool keyPauseRunning() const { return m_keyPause.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void readBalance();
    QString key() const;
    CaskFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_key;
    StatusLabel *m_keyFailed;
    BusyLabel *m_fetching;
    QWidget *m_usedRow;
    QProgressBar *m_usedBar;
    QLabel *m_usedText;
    StatusLabel *m_noBalance;
    QLabel *m_estimate;
    QCheckBox *m_lots;
    StatusLabel *m_note;
    CaskBottlesPane *m_bottles;
    QTimer m_keyPause;
};
