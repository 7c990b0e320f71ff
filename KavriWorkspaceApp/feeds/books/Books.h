#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The bookkeeping figures read from e-Boekhouden's answers: ledgers, balances, the credit
// sign, a period's result, the bank list, open invoices and their summary. Pure functions:
// whatever an answer does not hold in the expected form is left out, nothing is reported.
// Amounts that are not finite count as missing.
namespace Books {

struct Ledger {
    qint64 id = 0;
    QString code;     // never trimmed
    QString name;     // the description, trimmed; the code without one
    QString category; // "VW", "FIN", ...; empty without one
    friend bool operator==(const Ledger &, const Ledger &) = default;
};

struct Result {
    double revenue = 0; // positive for income
    double costs = 0;   // positive for expenses
    double profit() const { return revenue - costs; }
    friend bool operator==(const Result &, const Result &) = default;
};

struct Invoice {
    QString number;
    QString company;
    QDateTime date;         // local midnight of the invoice day
    double outstanding = 0; // signed: a credit note is negative
    friend bool operator==(const Invoice &, const Invoice &) = default;
};

struct Open {
    double total = 0;
    qint64 count = 0;
    double overdue = 0;
    qint64 overdueCount = 0;
    QList<Invoice> top; // at most five, largest amount first
    friend bool operator==(const Open &, const Open &) = default;
};

struct BankAccount {
    QString name;
    double balance = 0;
    friend bool operator==(const BankAccount &, const BankAccount &) = default;
};

// Ledger code → balance.
using Balances = QMap<QString, double>;

QList<Ledger> ledgers(const QJsonObject &answer);
// Balances of one code add up.
Balances balances(const QJsonObject &answer);
// Category "VW" and a code starting with "8", both exact.
bool isRevenue(const Ledger &ledger);
// +1 when the revenue ledgers' balances add up above 0, else -1.
double creditSign(const Balances &balances, const QList<Ledger> &ledgers);
Result result(const Balances &balances, const QList<Ledger> &ledgers, double sign);
// The "FIN" ledgers with money in the bank positive, largest absolute balance first.
QList<BankAccount> bank(const Balances &balances, const QList<Ledger> &ledgers, double sign);
QList<Invoice> outstanding(const QJsonObject &answer);
// Local midnight of the "yyyy-MM-dd" day the text starts with.
std::optional<QDateTime> day(const QString &text);
// Invoices dated strictly before `days` days before `now` are overdue.
Open open(const QList<Invoice> &invoices, const QDateTime &now, qint64 days);

// The text with spaces and tabs cut from both ends (line breaks stay).
QString trimBlanks(const QString &text);

} // namespace Books
