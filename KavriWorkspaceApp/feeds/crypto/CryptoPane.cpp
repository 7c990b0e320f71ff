#include "feeds/crypto/CryptoPane.h"

#include "core/AppSettings.h"
#include "core/shared/CryptoStats.h"
#include "design/DesignKit.h"
#include "foundation/TextTrim.h"
#include "views/labels/FieldProblem.h"
#include "views/rows/PaneRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CryptoPane::CryptoPane(const PaneContext &context, QWidget *parent)
    : FormSection(QStringLiteral("Coins"), parent)
    , m_settings(context.settings)
    , m_known(context.knownCoins)
    , m_currency(new QComboBox)
{
    setObjectName(QStringLiteral("cryptoSettings"));
    for (int index = 0; index < coinFields; ++index) {
        const QString title = QStringLiteral("Coin ") + QString::number(index + 1);
        auto *picker = new QComboBox;
        picker->setAccessibleName(title);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("or a CoinGecko id"));
        field->setAccessibleName(title + QStringLiteral(", CoinGecko id"));
        auto *controls = new QHBoxLayout;
        controls->setSpacing(DesignKit::Spacing::regular);
        controls->addWidget(picker);
        controls->addWidget(field);
        addRow(PaneRows::titled(title, controls));
        // What is typed is stored as typed; the line says when the card cannot find it.
        auto *problem = new FieldProblem(&CryptoPane::coinIdProblem);
        addRow(problem);
        problem->follow(field);
        m_coinPickers.append(picker);
        m_coinFields.append(field);
        m_coinProblems.append(problem);

        connect(picker, &QComboBox::activated, this,
                [this, index, picker](int option) { setCoin(index, picker->itemData(option).toString()); });
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString &text) { setCoin(index, text.toLower()); });
        // Once the user is done, the field shows the id as stored.
        connect(field, &QLineEdit::editingFinished, this, [this, index, field] {
            const QString stored = coin(index);
            if (field->text() != stored)
                field->setText(stored);
        });
    }

    m_currency->setAccessibleName(QStringLiteral("Currency"));
    for (const QString &code : currencies())
        m_currency->addItem(code.toUpper(), code);
    auto *currency = new QHBoxLayout;
    currency->addWidget(m_currency);
    addRow(PaneRows::titled(QStringLiteral("Currency"), currency));
    connect(m_currency, &QComboBox::activated, this,
            [this](int index) { m_settings.setCryptoCurrency(m_currency->itemData(index).toString()); });

    connect(&m_settings, &AppSettings::cryptoCoinsChanged, this, &CryptoPane::showSettings);
    connect(&m_settings, &AppSettings::cryptoCurrencyChanged, this, &CryptoPane::showSettings);
    setFooter(QStringLiteral("Each coin is its own card on the cube and uses one of its ")
              + QString::number(context.cubeCardLimit) + QStringLiteral(" slots."));
    showSettings();
}

QList<CryptoPane::CoinOption> CryptoPane::coinOptions(const QList<PaneContext::Coin> &known, const QString &current)
{
    QList<CoinOption> options{{QStringLiteral("None"), QString()}};
    bool listed = false;
    for (const PaneContext::Coin &coin : known) {
        options.append({coin.ticker + QStringLiteral(" — ") + coin.name, coin.id});
        listed = listed || coin.id == current;
    }
    // A value typed or stored by hand stays visible as itself, also when it matches a known
    // id only in another letter case.
    if (!current.isEmpty() && !listed)
        options.append({current, current});
    return options;
}

QString CryptoPane::coinIdProblem(const QString &typed)
{
    if (TextTrim::spacesAndTabs(typed).isEmpty() || CryptoStats::isCoinId(typed))
        return {};
    return QStringLiteral("Not a CoinGecko id. Ids hold only the letters a to z, digits, hyphens, dots and underscores, such as avalanche-2.");
}

const QStringList &CryptoPane::currencies()
{
    static const QStringList list{QStringLiteral("eur"), QStringLiteral("usd"), QStringLiteral("gbp"),
                                  QStringLiteral("chf"), QStringLiteral("jpy"), QStringLiteral("btc")};
    return list;
}

QString CryptoPane::coin(int index) const
{
    return m_settings.cryptoCoins().value(index);
}

void CryptoPane::setCoin(int index, const QString &value)
{
    if (index < 0 || index >= coinFields)
        return;
    QStringList coins = m_settings.cryptoCoins();
    while (coins.size() < coinFields)
        coins.append(QString());
    coins[index] = value;
    m_settings.setCryptoCoins(coins);
}

void CryptoPane::showSettings()
{
    for (int index = 0; index < coinFields; ++index) {
        const QString value = coin(index);
        QComboBox *picker = m_coinPickers[index];
        const QList<CoinOption> options = coinOptions(m_known, value);
        bool same = picker->count() == options.size();
        for (int option = 0; same && option < options.size(); ++option)
            same = picker->itemData(option).toString() == options[option].id && picker->itemText(option) == options[option].label;
        if (!same) {
            picker->clear();
            for (const CoinOption &option : options)
                picker->addItem(option.label, option.id);
        }
        for (int option = 0; option < options.size(); ++option) {
            if (options[option].id == value)
                picker->setCurrentIndex(option);
        }
        QLineEdit *field = m_coinFields[index];
        if (field->text() != value && field->text().toLower() != value)
            field->setText(value);
    }
    // The card reads the currency in lower case, so a hand-edited "EUR" shows as EUR.
    m_currency->setCurrentIndex(m_currency->findData(m_settings.cryptoCurrency(), Qt::UserRole, Qt::MatchFixedString));
}
