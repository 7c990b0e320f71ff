/*
 * Builds the collection's settings pane and keeps it in step with the feed. The constructor lays
 * out the key section, the credits section and the bottles pane. It then connects the key row, the
 * pause timer, the lots switch and the feed's `changed` signal. Every redraw goes through
 * `showState`, which reads the feed's cache, errors and bottles afresh each time rather than
 * holding copies. Balance reads go through `readBalance`, which only asks the feed to check
 * credits.
 */
#include "feeds/cask/CaskSettings.h"

#include "design/DesignKit.h"
#include "feeds/MoneyFormat.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskPage.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/PaneRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kCaskUsedBarWidth = 160;
} // namespace

// `m_feed` is a QPointer, so a feed destroyed later reads as null and `feed()` then yields null.
CaskSettings::CaskSettings(const PaneContext &context, CaskBottlesPane::Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_keyFailed(new StatusLabel(QString(), StatusKind::failed))
    , m_fetching(new BusyLabel(QString()))
    , m_usedRow(new QWidget)
    , m_usedBar(new QProgressBar)
    , m_usedText(new QLabel)
    , m_noBalance(new StatusLabel(QString(), StatusKind::info))
    , m_estimate(new QLabel)
    , m_lots(new QCheckBox(QStringLiteral("Also fetch upcoming auction lots (%1 credits a bottle)").arg(CaskFeed::lotsCredits)))
    , m_note(new StatusLabel(QString(), StatusKind::info))
    , m_bottles(new CaskBottlesPane(context, std::move(seams)))
{
    setObjectName(QStringLiteral("caskSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *keySection = new FormSection(QStringLiteral("Whiskystats"));
    m_key = new CredentialRow(QStringLiteral("Whiskystats key"),
                              CredentialBinding{[this] { return m_context.secret ? m_context.secret(CaskPage::keyName()) : QString(); },
                                                [this](const QString &value) {
                                                    if (m_context.setSecret)
                                                        m_context.setSecret(CaskPage::keyName(), value);
                                                }});
    m_key->setObjectName(QStringLiteral("caskKey"));
    m_key->setSecret(true);
    m_key->setPrompt(QStringLiteral("Paste it here"));
    m_key->setOptional(false);
    keySection->addRow(m_key);
    m_keyFailed->setObjectName(QStringLiteral("caskKeyFailed"));
    m_fetching->setObjectName(QStringLiteral("caskFetching"));
    keySection->addRow(m_keyFailed);
    keySection->addRow(m_fetching);
    keySection->setFooter(QStringLiteral("Needs a Whiskystats membership with Data API credits. ")
                          + (context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer.")
                                                    : QStringLiteral("Kept in this computer's keyring.")));
    layout->addWidget(keySection);

    auto *credits = new FormSection(QStringLiteral("Credits"));
    auto *used = new QHBoxLayout;
    used->setContentsMargins(0, 0, 0, 0);
    used->setSpacing(10);
    m_usedBar->setMaximumWidth(kCaskUsedBarWidth);
    m_usedBar->setTextVisible(false);
    m_usedText->setTextFormat(Qt::PlainText);
    DesignKit::style(m_usedText, DesignKit::FontRole::calloutMonospaced, DesignKit::ColorRole::secondaryLabel);
    used->addWidget(m_usedBar, 0, Qt::AlignVCenter);
    used->addWidget(m_usedText, 0, Qt::AlignVCenter);
    m_usedRow->setLayout(PaneRows::titled(QStringLiteral("Used"), used));
    credits->addRow(m_usedRow);
    m_noBalance->setObjectName(QStringLiteral("caskNoBalance"));
    credits->addRow(m_noBalance);
    m_estimate->setTextFormat(Qt::PlainText);
    m_estimate->setWordWrap(true);
    DesignKit::style(m_estimate, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    credits->addRow(m_estimate);
    m_lots->setObjectName(QStringLiteral("caskLots"));
    credits->addRow(m_lots);
    m_note->setObjectName(QStringLiteral("caskNote"));
    credits->addRow(m_note);
    // The footer names what prices cost whatever the lots switch says.
    credits->setFooter(QStringLiteral("Prices cost %1 credits, a search 1. Refreshes are spread over the month so the credits last.")
                           .arg(CaskFeed::pricingCredits));
    layout->addWidget(credits);
    layout->addWidget(m_bottles);

    connect(m_key, &CredentialRow::changed, this, [this] {
        // One read now; the keyed read follows the pause after the last change.
        readBalance();
        m_keyPause.start();
    });
    // Single-shot: each `start()` re-arms it from zero, so repeated changes push the keyed read
    // back rather than queueing several.
    m_keyPause.setSingleShot(true);
    m_keyPause.setInterval(Timing::msecs(keyPauseSeconds));
    connect(&m_keyPause, &QTimer::timeout, this, &CaskSettings::readBalance);
    // `clicked` fires only on user presses, not on the `setChecked` in `showState`, so a redraw
    // never writes the switch back to the feed.
    connect(m_lots, &QCheckBox::clicked, this, [this](bool on) {
        if (CaskFeed *cask = feed())
            cask->setLots(on);
    });
    // Only a feed present at construction is followed; without one, the pane still draws its
    // defaults once below.
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &CaskSettings::showState);
    showState();
}

CaskFeed *CaskSettings::feed() const
{
    // This is null when the feed is gone or is not a CaskFeed; every caller falls back to defaults
    // then.
    return qobject_cast<CaskFeed *>(m_feed.data());
}

QString CaskSettings::key() const
{
    // Trimmed, so a key of only spaces counts as none for the no-balance message.
    return m_context.secret ? m_context.secret(CaskPage::keyName()).trimmed() : QString();
}

void CaskSettings::readBalance()
{
    if (CaskFeed *cask = feed())
        cask->checkCredits();
}

int CaskSettings::bottleCost(const CaskCache &cache)
{
    // With the switch on, both amounts are added: if pricing were 10 and lots 5, one bottle would
    // cost 15.
    return cache.lotsOn() ? CaskFeed::pricingCredits + CaskFeed::lotsCredits : CaskFeed::pricingCredits;
}

QString CaskSettings::usedText(const WhiskyStats::Credits &credits)
{
    // The numbers are shown as stored, unclamped, unlike the bar drawn in `showState`.
    QString text = QStringLiteral("%1 of %2 · %3 left").arg(credits.usage).arg(credits.limit).arg(credits.left());
    if (credits.cycle)
        text += QStringLiteral(" until ") + CaskFeed::shortDate(*credits.cycle);
    return text;
}

QString CaskSettings::estimate(qsizetype whiskies, int days, int cost)
{
    if (whiskies <= 0)
        return QStringLiteral("No bottles yet: nothing is spent.");
    // The monthly cost is whiskies × cost scaled from `days` to 30 and rounded: 12 whiskies at 5
    // credits every 15 days give 12·5·30/15 = 120. Days below 1 count as 1, so zero never divides.
    const double monthly = std::round(double(whiskies * cost) * 30.0 / double(std::max(days, 1)));
    return QStringLiteral("Each bottle is refreshed every %1 days: about %2 credits a month for %3 bottle%4.")
        .arg(days)
        .arg(qint64(monthly))
        .arg(whiskies)
        .arg(whiskies == 1 ? QString() : QStringLiteral("s"));
}

QString CaskSettings::euro(double amount)
{
    return MoneyFormat::whole(amount, QStringLiteral("EUR"), MoneyFormat::userLocale());
}

QString CaskSettings::summary(const CaskBottle &bottle, const std::optional<CaskCache::Entry> &entry)
{
    // Parts are joined with " · " in a fixed order; a missing price, value or date simply drops
    // out.
    QStringList parts{bottle.whiskyId, QString::number(bottle.quantity) + QStringLiteral("×")};
    if (bottle.price)
        parts.append(QStringLiteral("paid ") + euro(*bottle.price));
    const std::optional<WhiskyStats::Pricing> pricing = entry ? entry->pricing : std::nullopt;
    // The market value wins over the latest average; with neither, no worth is shown even though
    // prices exist.
    if (pricing && pricing->marketValue)
        parts.append(QStringLiteral("worth ") + euro(*pricing->marketValue));
    else if (pricing && pricing->latestAvg)
        parts.append(QStringLiteral("worth ") + euro(*pricing->latestAvg));
    if (entry && entry->pricedAt)
        parts.append(QStringLiteral("prices of ") + CaskFeed::dayMonth(*entry->pricedAt, false));
    // A stored error takes the place of "no prices yet", so a failed bottle never shows both.
    if (entry && entry->error)
        parts.append(*entry->error);
    else if (!pricing)
        parts.append(QStringLiteral("no prices yet"));
    return parts.join(QStringLiteral(" · "));
}

void CaskSettings::showState()
{
    const CaskFeed *cask = feed();
    // Without a CaskFeed, every part falls back to empty: no failure, not busy, and an empty cache
    // below.
    const OptionalText failure = cask ? cask->pricingError() : OptionalText();
    const std::optional<QString> busy = cask ? cask->busy() : std::nullopt;
    m_key->refresh();
    m_key->setStatus(failure ? CredentialStatus::failed : CredentialStatus::unchecked);
    m_keyFailed->setVisible(failure.has_value());
    m_keyFailed->setText(failure.value_or(QString()));
    // The busy line shows only while no failure does, so a failed key is never covered by
    // "Fetching…".
    m_fetching->setVisible(!failure && busy);
    m_fetching->setText(QStringLiteral("Fetching ") + busy.value_or(QString()) + QStringLiteral("…"));

    const CaskCache cache = cask ? cask->cache() : CaskCache();
    m_usedRow->setVisible(cache.credits.has_value());
    m_noBalance->setVisible(!cache.credits);
    if (cache.credits) {
        // The bar's maximum is at least 1, and the value is clamped into [0, limit]. Usage over
        // the limit fills the bar, and a zero or negative limit draws it empty.
        const qint64 limit = std::max<qint64>(cache.credits->limit, 1);
        const qint64 value = std::clamp<qint64>(cache.credits->usage, 0, std::max<qint64>(cache.credits->limit, 0));
        // QProgressBar counts in int: a balance beyond it is drawn on a scale of its own.
        const double scale = limit > std::numeric_limits<int>::max() ? double(std::numeric_limits<int>::max()) / double(limit) : 1.0;
        m_usedBar->setRange(0, int(std::llround(double(limit) * scale)));
        m_usedBar->setValue(int(std::llround(double(value) * scale)));
        m_usedText->setText(usedText(*cache.credits));
    } else {
        // The message depends on the trimmed key: either none is stored, or one is stored but no
        // balance has been read yet.
        m_noBalance->setText(key().isEmpty() ? QStringLiteral("Add the key to see your credits.") : QStringLiteral("Credits not read yet."));
    }
    // Bottles are counted once per Whisky ID through the set, so two bottles of one ID count as
    // one whisky in the estimate.
    QSet<QString> whiskies;
    if (cask) {
        for (const CaskBottle &bottle : cask->bottles())
            whiskies.insert(bottle.whiskyId);
    }
    // Without a feed, the refresh period comes from `refreshDays` with 0 bottles and the (empty)
    // cache.
    m_estimate->setText(estimate(whiskies.size(), cask ? cask->refreshDays() : CaskFeed::refreshDays(0, cache), bottleCost(cache)));
    m_lots->setChecked(cache.lotsOn());
    m_note->setVisible(cask && cask->note());
    m_note->setText(cask ? cask->note().value_or(QString()) : QString());
    // The bottles pane redraws on every call too, so one feed change reaches all three sections.
    m_bottles->showState();
}

void CaskSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showState();
    // Coming on screen restarts the pause, so the balance is read once the pane has stayed shown
    // for `keyPauseSeconds`.
    m_keyPause.start();
}

void CaskSettings::hideEvent(QHideEvent *event)
{
    // Stopping before hiding means a pending read never fires while the pane is off screen;
    // showing it again restarts the pause.
    m_keyPause.stop();
    QWidget::hideEvent(event);
}
