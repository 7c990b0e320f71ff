#include "feeds/portfolio/PortfolioSettings.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/portfolio/KrakenFeed.h"
#include "foundation/Timing.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/PaneRows.h"

#include <QComboBox>
#include <QLocale>
#include <QStandardItemModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QStringList kPortfolioCurrencies{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF")};
} // namespace

PortfolioSettings::PortfolioSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_waiting(new Footnote(QStringLiteral("Reads as soon as Portfolio is on the bar.")))
    , m_refresh(new QPushButton(QStringLiteral("Refresh Now")))
{
    setObjectName(QStringLiteral("portfolioSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *kraken = new FormSection(QStringLiteral("Kraken"));
    // The rows read and write the feed's keys; the feed stores them.
    m_key = new CredentialRow(QStringLiteral("API key"), CredentialBinding::ofFeed([this] { return feed(); }, &KrakenFeed::apiKey, &KrakenFeed::setApiKey));
    m_key->setObjectName(QStringLiteral("portfolioKey"));
    m_key->setSecret(true);
    m_key->setPrompt(QStringLiteral("From Kraken \u2192 Settings \u2192 API"));
    m_key->setOptional(false);
    kraken->addRow(m_key);
    m_secret = new CredentialRow(QStringLiteral("Private key"), CredentialBinding::ofFeed([this] { return feed(); }, &KrakenFeed::apiSecret, &KrakenFeed::setApiSecret));
    m_secret->setObjectName(QStringLiteral("portfolioSecret"));
    m_secret->setSecret(true);
    m_secret->setPrompt(QStringLiteral("Paste it here"));
    m_secret->setOptional(false);
    kraken->addRow(m_secret);

    auto *help = new DetailsDisclosure(QStringLiteral("How to make a read-only key"));
    help->addParagraph(QStringLiteral("At ") + FeedHosts::base(FeedHosts::krakenWeb).host()
                       + QStringLiteral(": Settings \u2192 Connections & API \u2192 Create API key. Name it Quillmor and tick only Funds "
                                        "\u2192 Query. Leave every other permission off: Quillmor only reads your balances and can then "
                                        "never trade, deposit or withdraw. Copy the API key and the private key here; Kraken shows the "
                                        "private key only once."));
    kraken->addRow(help);
    m_status->setObjectName(QStringLiteral("portfolioStatus"));
    m_waiting->setObjectName(QStringLiteral("portfolioWaiting"));
    kraken->addRow(m_status);
    kraken->addRow(m_waiting);
    kraken->setFooter((context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer")
                                              : QStringLiteral("Kept in this computer's keyring"))
                      + QStringLiteral(" and sent only to Kraken. The bar gets the amounts and values, never the key."));
    layout->addWidget(kraken);

    auto *choices = new FormSection();
    m_currency = PaneRows::addPicker(choices, QStringLiteral("Currency"));
    m_currency->setObjectName(QStringLiteral("portfolioCurrency"));
    for (const QString &code : kPortfolioCurrencies)
        m_currency->addItem(code, code);
    connect(m_currency, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setPortfolioCurrency(m_currency->itemData(index).toString()); });
    m_minimum = PaneRows::addPicker(choices, QStringLiteral("Show coins worth at least"));
    m_minimum->setObjectName(QStringLiteral("portfolioMinimum"));
    connect(m_minimum, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setPortfolioMinValue(m_minimum->itemData(index).toDouble()); });
    m_refresh->setObjectName(QStringLiteral("portfolioRefresh"));
    m_refresh->setAutoDefault(false);
    choices->addRow(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (KrakenFeed *kraken = feed())
            kraken->refreshNow();
    });
    choices->setFooter(QStringLiteral("Balances every 5 minutes, prices every 30 seconds, while Portfolio is on the bar. The line shows "
                                      "how today's holdings moved, not your past trades."));
    layout->addWidget(choices);

    connect(&m_context.settings, &AppSettings::portfolioCurrencyChanged, this, &PortfolioSettings::showChoices);
    connect(&m_context.settings, &AppSettings::portfolioMinValueChanged, this, &PortfolioSettings::showChoices);
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &PortfolioSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showChoices();
    showState();
}

KrakenFeed *PortfolioSettings::feed() const
{
    return qobject_cast<KrakenFeed *>(m_feed.data());
}

QString PortfolioSettings::coinsLine(int coins, const QString &updated)
{
    return QString::number(coins) + (coins == 1 ? QStringLiteral(" coin") : QStringLiteral(" coins")) + QStringLiteral(" · updated ")
           + updated;
}

QString PortfolioSettings::minimumLabel(double minimum, const QString &currency)
{
    if (minimum == 0)
        return QStringLiteral("Everything");
    return currency + QLatin1Char(' ') + QLocale().toString(minimum, 'f', std::floor(minimum) == minimum ? 0 : 2);
}

void PortfolioSettings::showChoices()
{
    const QString currency = m_context.settings.portfolioCurrency();
    m_currency->setCurrentIndex(m_currency->findData(currency));
    const double chosen = m_context.settings.portfolioMinValue();
    m_minimum->clear();
    bool listed = false;
    for (const double minimum : minimums) {
        m_minimum->addItem(minimumLabel(minimum, currency), minimum);
        listed = listed || minimum == chosen;
    }
    // The file may hold any minimum: it shows as it is, and is not offered again once left.
    if (!listed) {
        m_minimum->addItem(minimumLabel(chosen, currency), chosen);
        if (auto *model = qobject_cast<QStandardItemModel *>(m_minimum->model()))
            model->item(m_minimum->count() - 1)->setEnabled(false);
    }
    m_minimum->setCurrentIndex(m_minimum->findData(chosen));
}

void PortfolioSettings::showState()
{
    const KrakenFeed *kraken = feed();
    const OptionalText failure = kraken ? kraken->lastError() : OptionalText();
    const OptionalTime updated = kraken ? kraken->updatedAt() : OptionalTime();
    const bool hasKey = kraken && kraken->hasKey();
    const CredentialStatus status = failure ? CredentialStatus::failed : updated ? CredentialStatus::working : CredentialStatus::unchecked;
    for (CredentialRow *row : {m_key, m_secret}) {
        row->refresh();
        row->setStatus(status);
    }
    if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (updated) {
        m_status->setKind(StatusKind::ok);
        m_status->setText(coinsLine(kraken->coinCount(), RelativeTime::text(*updated)));
    }
    m_status->setVisible(failure || updated);
    m_waiting->setVisible(!failure && !updated && hasKey);
    m_refresh->setEnabled(hasKey);
}
