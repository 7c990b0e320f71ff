// The books card the bar's page receives, and its glance line.
#include "feeds/books/BooksFeed.h"

#include "feeds/MoneyFormat.h"
#include "foundation/Timing.h"

#include <QJsonArray>

namespace {
constexpr int kBooksBankShown = 4;

QJsonArray booksTwelve(const QMap<int, double> &byMonth)
{
    QJsonArray out;
    for (int month = 1; month <= 12; ++month)
        out.append(byMonth.contains(month) ? QJsonValue(byMonth.value(month)) : QJsonValue(QJsonValue::Null));
    return out;
}
} // namespace

QJsonObject BooksFeed::openJson(const Books::Open &open, const QDateTime &now)
{
    QJsonArray top;
    for (const Books::Invoice &invoice : open.top) {
        const qint64 days = invoice.date.secsTo(now) / 86400;
        top.append(QJsonObject{{QStringLiteral("company"), invoice.company},
                               {QStringLiteral("number"), invoice.number},
                               {QStringLiteral("amount"), invoice.outstanding},
                               {QStringLiteral("days"), std::max<qint64>(0, days)}});
    }
    return QJsonObject{{QStringLiteral("total"), open.total},
                       {QStringLiteral("count"), open.count},
                       {QStringLiteral("overdue"), open.overdue},
                       {QStringLiteral("overdueCount"), open.overdueCount},
                       {QStringLiteral("top"), top}};
}

QJsonObject BooksFeed::snapshot() const
{
    QJsonObject card;
    card.insert(QStringLiteral("hasToken"), hasToken());
    card.insert(QStringLiteral("hide"), hide());
    card.insert(QStringLiteral("at"), Timing::now().toSecsSinceEpoch());
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    if (m_company)
        card.insert(QStringLiteral("company"), *m_company);
    if (!hasToken() || !m_updatedAt)
        return card;

    const QDateTime now = Timing::now();
    card.insert(QStringLiteral("year"), now.toLocalTime().date().year());
    QJsonArray bank;
    double bankTotal = 0;
    for (qsizetype i = 0; i < m_bank.size(); ++i) {
        bankTotal += m_bank.at(i).balance;
        if (i < kBooksBankShown)
            bank.append(QJsonObject{{QStringLiteral("name"), m_bank.at(i).name}, {QStringLiteral("balance"), m_bank.at(i).balance}});
    }
    card.insert(QStringLiteral("bank"), bank);
    card.insert(QStringLiteral("bankTotal"), bankTotal);
    if (m_ytd) {
        card.insert(QStringLiteral("ytd"), QJsonObject{{QStringLiteral("revenue"), m_ytd->revenue},
                                                       {QStringLiteral("costs"), m_ytd->costs},
                                                       {QStringLiteral("profit"), m_ytd->revenue - m_ytd->costs}});
    }
    card.insert(QStringLiteral("months"), booksTwelve(m_months));
    card.insert(QStringLiteral("monthsProfit"), booksTwelve(m_monthsProfit));
    card.insert(QStringLiteral("lastYear"), booksTwelve(m_lastYear));
    card.insert(QStringLiteral("debtors"), m_debtors ? QJsonValue(openJson(*m_debtors, now)) : QJsonValue(QJsonValue::Null));
    card.insert(QStringLiteral("creditors"), m_creditors ? QJsonValue(openJson(*m_creditors, now)) : QJsonValue(QJsonValue::Null));
    card.insert(QStringLiteral("updated"), m_updatedAt->toSecsSinceEpoch());
    return card;
}

std::optional<Feed::HomeLine> BooksFeed::homeLine() const
{
    if (!hasToken() || !m_updatedAt || !m_ytd)
        return std::nullopt;
    if (hide())
        return HomeLine{QStringLiteral("Books up to date"), QString(), std::nullopt, {}};
    // The bookkeeping is Dutch: its amounts read as a Dutch reader writes them.
    const auto money = [](double value) { return MoneyFormat::whole(value, QStringLiteral("EUR"), QStringLiteral("nl_NL")); };
    QStringList parts{QStringLiteral("Profit ") + money(m_ytd->profit())};
    if (m_debtors && m_debtors->total > 0)
        parts.append(money(m_debtors->total) + QStringLiteral(" to collect"));
    const bool overdue = m_debtors && m_debtors->overdueCount > 0;
    return HomeLine{parts.join(QStringLiteral(" \u00b7 ")), overdue ? QStringLiteral("warn") : QString(), std::nullopt, {}};
}
