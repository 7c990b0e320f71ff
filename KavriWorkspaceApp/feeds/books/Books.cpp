/*
 * Turns paged JSON answers from the bookkeeping service into ledgers, balances and open invoices,
 * then combines them into a credit sign, a period result, a bank list and an invoice summary. The
 * parsers skip any element whose key fields are missing or of the wrong type. The combining
 * functions look up balances by ledger code, treating a missing code as 0. The sign from
 * creditSign is passed on to result and bank so that income and bank money come out positive.
 */
#include "feeds/books/Books.h"

#include "feeds/FeedDays.h"
#include "feeds/PageJson.h"
#include "foundation/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Books {

namespace {

// The answer's "items" when it is a list of objects only.
QList<QJsonObject> items(const QJsonObject &answer)
{
    // Anything other than a list made only of objects gives an empty list, so the answer yields
    // nothing.
    return PageJson::dictionaries(answer.value(QLatin1String("items"))).value_or(QList<QJsonObject>());
}

std::optional<double> amount(const QJsonValue &value)
{
    // Only JSON numbers count; a number sent as a string, or an infinite or NaN value, is missing.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

double balanceOf(const Balances &balances, const QString &code)
{
    // A ledger with no balance in the answer counts as 0.
    return balances.value(code, 0.0);
}

} // namespace

QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Only space and tab are blanks here; line breaks and other whitespace stay.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QList<Ledger> ledgers(const QJsonObject &answer)
{
    QList<Ledger> out;
    for (const QJsonObject &element : items(answer)) {
        const QJsonValue id = element.value(QLatin1String("id"));
        // The id must be a number that fits 64 bits once its fraction is cut; otherwise the ledger
        // is skipped, like one without a string code.
        const std::optional<qint64> whole = id.isDouble() ? Json::truncatedInt64(id.toDouble()) : std::nullopt;
        const QJsonValue code = element.value(QLatin1String("code"));
        if (!whole || !code.isString())
            continue;
        const QJsonValue description = element.value(QLatin1String("description"));
        const QJsonValue category = element.value(QLatin1String("category"));
        out.append(Ledger{*whole, code.toString(), trimBlanks(description.isString() ? description.toString() : code.toString()),
                          category.isString() ? category.toString() : QString()});
    }
    return out;
}

Balances balances(const QJsonObject &answer)
{
    Balances out;
    for (const QJsonObject &element : items(answer)) {
        const QJsonValue code = element.value(QLatin1String("code"));
        const std::optional<double> balance = amount(element.value(QLatin1String("balance")));
        if (code.isString() && balance)
            out[code.toString()] += *balance;
    }
    return out;
}

bool isRevenue(const Ledger &ledger)
{
    return ledger.category == u"VW" && ledger.code.startsWith(u'8');
}

double creditSign(const Balances &balances, const QList<Ledger> &ledgers)
{
    double sum = 0;
    for (const Ledger &ledger : ledgers) {
        if (isRevenue(ledger))
            sum += balanceOf(balances, ledger.code);
    }
    // A sum of exactly 0, or no revenue ledgers, gives -1.
    return sum > 0 ? 1.0 : -1.0;
}

// Costs are the revenue minus the signed total of all "VW" ledgers. With sign -1, balances of
// -1000 on code 8000 and 300 on code 4000 give revenue 1000, a total of 700, and so costs of 300.
Result result(const Balances &balances, const QList<Ledger> &ledgers, double sign)
{
    double total = 0;
    double revenue = 0;
    for (const Ledger &ledger : ledgers) {
        if (ledger.category != u"VW")
            continue;
        const double value = sign * balanceOf(balances, ledger.code);
        total += value;
        if (ledger.code.startsWith(u'8'))
            revenue += value;
    }
    return Result{revenue, revenue - total};
}

QList<BankAccount> bank(const Balances &balances, const QList<Ledger> &ledgers, double sign)
{
    QList<BankAccount> out;
    for (const Ledger &ledger : ledgers) {
        if (ledger.category == u"FIN")
            out.append(BankAccount{ledger.name, -sign * balanceOf(balances, ledger.code)});
    }
    // Stable, so accounts with equal absolute balances keep their ledger order.
    std::stable_sort(out.begin(), out.end(), [](const BankAccount &a, const BankAccount &b) { return std::abs(a.balance) > std::abs(b.balance); });
    return out;
}

QList<Invoice> outstanding(const QJsonObject &answer)
{
    QList<Invoice> out;
    for (const QJsonObject &element : items(answer)) {
        const std::optional<double> open = amount(element.value(QLatin1String("outstandingAmount")));
        // Amounts under half a cent either way count as settled and are left out.
        if (!open || std::abs(*open) < 0.005)
            continue;
        const QJsonValue dateText = element.value(QLatin1String("date"));
        const std::optional<QDateTime> date = dateText.isString() ? day(dateText.toString()) : std::nullopt;
        if (!date)
            continue;
        const QJsonValue number = element.value(QLatin1String("invoiceNumber"));
        const QJsonValue company = element.value(QLatin1String("company"));
        out.append(Invoice{number.isString() ? number.toString() : QString(), company.isString() ? trimBlanks(company.toString()) : QString(),
                           *date, *open});
    }
    return out;
}

std::optional<QDateTime> day(const QString &text)
{
    // Only the first ten characters are read, so a time after the day is ignored.
    return FeedDays::day(QStringView(text).left(10));
}

Open open(const QList<Invoice> &invoices, const QDateTime &now, qint64 days)
{
    // Invoices dated exactly at the cutoff are not overdue; with days 30 the cutoff is now minus
    // 2,592,000 seconds.
    const QDateTime cutoff = now.addSecs(-days * 86400);
    Open summary;
    for (const Invoice &invoice : invoices) {
        summary.total += invoice.outstanding;
        ++summary.count;
        if (invoice.date < cutoff) {
            summary.overdue += invoice.outstanding;
            ++summary.overdueCount;
        }
    }
    summary.top = invoices;
    // Largest amount first, so credit notes, being negative, come last; equal amounts put the
    // older invoice first, and stable sorting keeps the input order for exact ties.
    std::stable_sort(summary.top.begin(), summary.top.end(), [](const Invoice &a, const Invoice &b) {
        if (a.outstanding != b.outstanding)
            return a.outstanding > b.outstanding;
        return a.date < b.date;
    });
    if (summary.top.size() > 5)
        summary.top.resize(5);
    return summary;
}

} // namespace Books
