#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/books/Books.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <qcoro/qcorotask.h>

class FeedHttp;

// The books page: the user's e-Boekhouden figures (this year's result, bank balances,
// revenue and profit per month against last year, the open invoices of both sides), read
// with the user's API token (the secret "eboekhouden-token") exchanged for a short-lived
// session. While a token is set, not refused and the page wanted it refreshes every 900 s;
// otherwise it waits 600 s at a time and asks nothing. It only reads; the figures live in
// memory. Main thread only.
class BooksFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString tokenName = QStringLiteral("eboekhouden-token");
    // Ledgers and open invoices per page, and the most pages read of either (so at most
    // 10,000 of each).
    static constexpr int pageSize = 2000;
    static constexpr int maxPages = 5;

    // Where e-Boekhouden is (the real API by the user defaults when empty) and the HTTP
    // client (one of the feed's own when null; else it outlives the feed).
    struct Seams {
        QUrl base;
        FeedHttp *http; // null when value-initialised
    };

    explicit BooksFeed(FeedContext context, Seams seams = {});
    ~BooksFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // Clears a refusal and makes everything due, the chart of accounts and the history
    // included; the pass follows after the settling wait.
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // The token as typed. Setting it stores it trimmed (empty removes it), forgets every
    // figure and the session, and asks for a pass.
    const QString &token() const { return m_token; }
    void setToken(const QString &typed);
    // The token holds more than spaces and tabs.
    bool hasToken() const;
    const OptionalText &company() const { return m_company; }
    bool rejected() const { return m_rejected; }
    // The length of the loop's current wait: 900 s after a refresh, else 600 s.
    double lastWait() const { return m_lastWait; }

    // The figures as the card shows them.
    double sign() const { return m_sign; }
    const QList<Books::BankAccount> &bank() const { return m_bank; }
    const std::optional<Books::Result> &ytd() const { return m_ytd; }
    const QMap<int, double> &months() const { return m_months; }
    const QMap<int, double> &monthsProfit() const { return m_monthsProfit; }
    const QMap<int, double> &lastYear() const { return m_lastYear; }
    const std::optional<Books::Open> &debtors() const { return m_debtors; }
    const std::optional<Books::Open> &creditors() const { return m_creditors; }
    const QList<Books::Ledger> &ledgers() const { return m_ledgers; }

    // The last day of a month as "yyyy-MM-dd".
    static QString monthEnd(int year, int month);
    // An open-invoice summary for the card, its days counted to `now`.
    static QJsonObject openJson(const Books::Open &open, const QDateTime &now);

private:
    // A sentence for lastError, word for word.
    struct Failure {
        QString message;
    };
    // A token edit came while a refresh was under way: it stores nothing.
    struct Superseded {};

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refresh(CancelToken cancel);
    QCoro::Task<QJsonObject> get(QString path, bool retried, CancelToken cancel);
    QCoro::Task<QString> sessionToken(CancelToken cancel);
    // The answers of `path` (up to the query's "limit") page by page, until the answer's
    // "count" or `maxPages`.
    QCoro::Task<QList<QJsonObject>> pages(QString path, CancelToken cancel);
    QCoro::Task<QList<Books::Ledger>> loadLedgers(CancelToken cancel);
    QCoro::Task<QList<Books::Invoice>> outstanding(QString side, CancelToken cancel);
    QCoro::Task<Books::Balances> balances(QString from, QString to, CancelToken cancel);
    // Throws when the feed is gone, the loop cancelled or the token changed since
    // `generation`.
    void check(quint64 generation, const CancelToken &cancel) const;

    bool wanted() const;
    bool hide() const;
    void tokenChanged();
    void clearFigures();

    FeedContext m_context;
    QUrl m_base;
    FeedHttp *m_http;
    WakeSignal m_wake;

    QString m_token;
    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    OptionalText m_company;
    struct Session {
        QString token;
        QDateTime expires;
    };
    std::optional<Session> m_session;
    QList<Books::Ledger> m_ledgers;
    std::optional<QDateTime> m_ledgersAt; // none: the distant past
    double m_sign = -1;
    QList<Books::BankAccount> m_bank;
    std::optional<Books::Result> m_ytd;
    QMap<int, double> m_months;
    QMap<int, double> m_monthsProfit;
    QMap<int, double> m_lastYear;
    QString m_historyDay;
    std::optional<Books::Open> m_debtors;
    std::optional<Books::Open> m_creditors;
    bool m_rejected = false;
    bool m_forced = false;
    quint64 m_generation = 0; // bumped by every token edit
    double m_lastWait = 0;
    bool m_ending = false;

    // Last: cancelled first when the feed goes, while everything above still stands.
    LoopHandle m_loop;
};
