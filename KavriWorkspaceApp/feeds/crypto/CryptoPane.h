#pragma once

#include "feeds/PaneContext.h"
#include "views/FormSection.h"

#include <QList>
#include <QStringList>

class FieldProblem;
class QComboBox;
class QLineEdit;

// The Crypto page's settings, which the cube's coin cards show too: five coins, each picked
// from the known coins or typed as a price-service id, and their currency. Every control
// writes straight into the settings and follows them when they change.
class CryptoPane : public FormSection
{
    Q_OBJECT
public:
    // The coin fields; the settings' coin list is padded to this many entries when one is set.
    static constexpr int coinFields = 5;

    // One choice of a coin picker: what it shows and the coin id it stands for.
    struct CoinOption {
        QString label;
        QString id;
        friend bool operator==(const CoinOption &, const CoinOption &) = default;
    };

    explicit CryptoPane(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new CryptoPane(context); }
    // A coin picker's choices while its field holds `current`: "None", the `known` coins, and
    // `current` itself when it is set and is none of their ids exactly.
    static QList<CoinOption> coinOptions(const QList<PaneContext::Coin> &known, const QString &current);
    // What the line beside a coin field says of `typed`: empty for a blank field or a text
    // made like a price-service id, else why the card will find no coin by it.
    static QString coinIdProblem(const QString &typed);
    // The currencies offered, as stored (lower case), in menu order.
    static const QStringList &currencies();

    // Coin field `index` as stored; empty when the list is shorter.
    QString coin(int index) const;
    // Stores coin field `index`: the list is first padded with empty entries to five, and
    // no entry is ever removed or trimmed here.
    void setCoin(int index, const QString &value);

    QComboBox *coinPicker(int index) const { return m_coinPickers.value(index); }
    QLineEdit *coinField(int index) const { return m_coinFields.value(index); }
    FieldProblem *coinProblem(int index) const { return m_coinProblems.value(index); }
    QComboBox *currencyPicker() const { return m_currency; }

private:
    // A field whose text already says what is stored keeps it, so typing is never undone by
    // its own write coming back; an open menu is refilled only when its choices differ.
    void showSettings();

    AppSettings &m_settings;
    QList<PaneContext::Coin> m_known;
    QList<QComboBox *> m_coinPickers;
    QList<QLineEdit *> m_coinFields;
    QList<FieldProblem *> m_coinProblems;
    QComboBox *m_currency;
};
