/*
 * Fetches bookkeeping figures for one account from the bookkeeping service and keeps them for the
 * page. A run loop waits on a wake signal and calls refresh, which signs in for a session token,
 * then reads ledgers, balances for several periods and open invoices in a fixed order. A
 * generation counter, bumped when the token changes, makes every await check whether its result
 * still belongs to the current token; m_rejected stops further passes after a refusal until
 * refreshNow or a new token clears it. Every outcome is reported through the changed signal, with
 * the text in m_lastError or the time in m_updatedAt.
 */
#include "feeds/books/BooksFeed.h"

#include "feeds/FeedDays.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/books/BooksPage.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// Answers past this size are refused rather than read in part.
constexpr qsizetype kBooksAnswerCap = 8 * 1024 * 1024;
// Timeout in seconds for the sign-in request.
constexpr double kBooksSignInSeconds = 20;
// Timeout in seconds for each read request.
constexpr double kBooksGetSeconds = 30;
// Ledgers are read again once the stored list is more than a day old, counted in seconds.
constexpr qint64 kBooksLedgerAge = 86400;
// A session is renewed this long before it expires.
constexpr qint64 kBooksSessionMarginMs = 60'000;
// A sign-in answer's lifetime: 600 s when it gives none, else within a second and a day.
constexpr qint64 kBooksDefaultLifetime = 600;
// The upper clamp, in seconds, on a lifetime the sign-in answer gives.
constexpr qint64 kBooksMaxLifetime = 86400;

// A JSON object, or the empty one for anything else.
QJsonObject booksObject(const QByteArray &body)
{
    // Unreadable JSON and non-object documents give an empty object, so later lookups simply find
    // nothing.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// A number of the answer as a whole number (fraction cut); none when it is not a finite
// number within 64 bits.
std::optional<qint64> booksWhole(const QJsonValue &value)
{
    return value.isDouble() ? Json::truncatedInt64(value.toDouble()) : std::nullopt;
}

QString booksPeriodStart(int year, int month)
{
    // Zero-padded, so month 3 gives "-03-01" after the four-digit year.
    return QString::asprintf("%04d-%02d-01", year, month);
}
} // namespace

// The base address and transport come from the seams when given, otherwise the default host and an
// HTTP helper owned by this object. The token is read once here; later changes go through setToken
// or tokenChanged.
BooksFeed::BooksFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_base(seams.base.isEmpty() ? FeedHosts::base(FeedHosts::eBoekhoudenAPI) : seams.base)
    , m_http(seams.http ? seams.http : new FeedHttp(this))
{
    if (m_context.secret)
        m_token = m_context.secret(tokenName);
}

BooksFeed::~BooksFeed()
{
    // Set before cancelling so that check throws CancelledError in any pass still resuming, and
    // the catch blocks store no error.
    m_ending = true;
    m_loop.cancel();
}

void BooksFeed::start()
{
    run(m_loop.restart());
}

void BooksFeed::stop()
{
    m_loop.cancel();
}

bool BooksFeed::wanted() const
{
    // False when the context has no pageWanted callback.
    return m_context.pageWanted && m_context.pageWanted();
}

bool BooksFeed::hide() const
{
    return BooksPage::settingsOf(m_context).hide;
}

// A token of only spaces or tabs counts as none.
bool BooksFeed::hasToken() const
{
    return !Books::trimBlanks(m_token).isEmpty();
}

void BooksFeed::setToken(const QString &typed)
{
    // An unchanged text does nothing, so repeated edits do not clear the figures. The typed text
    // is kept as is, but the secret is stored trimmed.
    if (typed == m_token)
        return;
    m_token = typed;
    if (m_context.setSecret)
        m_context.setSecret(tokenName, typed.trimmed());
    tokenChanged();
}

void BooksFeed::refreshNow()
{
    // Besides waking the loop, this lifts a refusal, drops the ledgers' age and the history day,
    // so the next pass reads everything again.
    m_rejected = false;
    m_ledgersAt.reset();
    m_historyDay.clear();
    m_forced = true;
    m_wake.signal();
}

void BooksFeed::clearFigures()
{
    // The session goes too, so the next sign-in uses the current token.
    m_session.reset();
    m_rejected = false;
    m_lastError.reset();
    m_updatedAt.reset();
    m_company.reset();
    m_ledgers.clear();
    m_ledgersAt.reset();
    m_bank.clear();
    m_ytd.reset();
    m_months.clear();
    m_monthsProfit.clear();
    m_lastYear.clear();
    m_historyDay.clear();
    m_debtors.reset();
    m_creditors.reset();
}

void BooksFeed::tokenChanged()
{
    // Figures of two accounts never mix: a refresh under way stores nothing more.
    ++m_generation;
    // After the bump, any await of the old pass throws Superseded in check, so nothing it fetched
    // reaches the cleared figures.
    clearFigures();
    m_forced = true;
    m_wake.signal();
    Q_EMIT changed();
}

void BooksFeed::check(quint64 generation, const CancelToken &cancel) const
{
    // Cancellation is tested first, so a stopped feed reports CancelledError even if the token
    // also changed.
    if (cancel.isCancelled() || m_ending)
        throw CancelledError();
    if (generation != m_generation)
        throw Superseded{};
}

// Runs until cancelled or destroyed. Each round settles forced wakes, refreshes when there is a
// token, no refusal and a wanting page, and then waits. The end test cuts a wait short when a
// forced wake arrives, or when the reason for refreshing or not flips: token lost or refused after
// a pass, or the page's wanting changing.
QCoro::Task<> BooksFeed::run(CancelToken cancel)
{
    const QPointer<BooksFeed> self(this);
    while (self && !cancel.isCancelled()) {
        // A quick run of edits settles first: the pass starts 1.5 s after the last.
        while (m_forced && !cancel.isCancelled()) {
            m_forced = false;
            // Each forced wake during the pause sets m_forced again, so the inner loop pauses once
            // more; three edits 1 s apart start the pass 1.5 s after the third.
            auto settling = FeedWaits::pause(1.5, cancel);
            co_await std::move(settling);
            if (!self)
                co_return;
        }
        if (cancel.isCancelled())
            co_return;
        const bool refreshing = hasToken() && !m_rejected && wanted();
        if (refreshing) {
            auto pass = refresh(cancel);
            co_await std::move(pass);
            if (!self || cancel.isCancelled())
                co_return;
        }
        // An edit or a request during the refresh woke nobody: its pass follows at once.
        if (m_forced)
            continue;
        const std::function<bool()> ends = [this, self, refreshing] {
            if (!self || m_forced)
                return true;
            if (!hasToken() || m_rejected)
                return refreshing;
            return wanted() != refreshing;
        };
        // 900 after a pass, matching the 15 minutes the error texts promise, and 600 otherwise.
        m_lastWait = refreshing ? 900 : 600;
        auto waiting = m_wake.sleepUntil(m_lastWait, ends, cancel);
        co_await std::move(waiting);
    }
}

QCoro::Task<QString> BooksFeed::sessionToken(CancelToken cancel)
{
    const QPointer<BooksFeed> self(this);
    const quint64 generation = m_generation;
    // A stored session is reused only while more than 60 s of it remain; otherwise a new one is
    // asked for.
    if (m_session && Timing::now().msecsTo(m_session->expires) > kBooksSessionMarginMs)
        co_return QString(m_session->token); // a copy: QCoro moves what it is given

    QJsonObject body;
    // The token is trimmed here because m_token keeps the text as typed.
    body.insert(QStringLiteral("accessToken"), m_token.trimmed());
    body.insert(QStringLiteral("source"), QStringLiteral("Quillmor"));
    FeedHttp::Request request{.url = FeedHosts::endpoint(m_base, QStringLiteral("/v1/session")),
                              .method = "POST",
                              .headers = {{"Content-Type", "application/json"}},
                              .body = QJsonDocument(body).toJson(QJsonDocument::Compact),
                              .timeout = kBooksSignInSeconds,
                              .cap = kBooksAnswerCap,
                              .credential = true};
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    check(generation, cancel);

    const int status = reply.status;
    // A refusal sets m_rejected, which stops the loop's passes. The message quotes the answer's
    // string "code" and "title" when present: code "A" and title "B" give " (A: B).".
    if (status == 400 || status == 401 || status == 403) {
        m_rejected = true;
        const QJsonObject answer = booksObject(reply.body);
        QStringList said;
        for (const char *key : {"code", "title"}) {
            const QJsonValue value = answer.value(QLatin1String(key));
            if (value.isString())
                said.append(value.toString());
        }
        QString message = QStringLiteral("e-Boekhouden didn't accept the API token");
        message += said.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (") + said.join(QStringLiteral(": ")) + QStringLiteral(").");
        if (const std::optional<qint64> minutes = booksWhole(answer.value(QLatin1String("lockoutMinutes"))))
            message += QStringLiteral(" Sign-in is locked for %1 minutes.").arg(*minutes);
        throw Failure{message};
    }
    // A cut answer is treated like an unusable one and falls through to the generic failure.
    if (status == 200 && !reply.cut) {
        const QJsonObject answer = booksObject(reply.body);
        const QJsonValue token = answer.value(QLatin1String("token"));
        if (token.isString()) {
            const std::optional<qint64> given = booksWhole(answer.value(QLatin1String("expiresIn")));
            // A missing or non-numeric expiresIn gives 600 s; 0 becomes 1 and 100000 becomes
            // 86400.
            const qint64 lifetime = given ? std::clamp<qint64>(*given, 1, kBooksMaxLifetime) : kBooksDefaultLifetime;
            m_session = Session{token.toString(), Timing::now().addSecs(lifetime)};
            co_return token.toString();
        }
    }
    throw Failure{QStringLiteral("e-Boekhouden's sign-in answered %1. Quillmor tries again in 15 minutes.").arg(status)};
}

QCoro::Task<QJsonObject> BooksFeed::get(QString path, bool retried, CancelToken cancel)
{
    const QPointer<BooksFeed> self(this);
    const quint64 generation = m_generation;
    auto signing = sessionToken(cancel);
    const QString session = co_await std::move(signing);
    if (!self)
        throw CancelledError();
    check(generation, cancel);

    // The path is appended to the base with its trailing slash stripped, so every path passed in
    // begins with "/".
    FeedHttp::Request request{.url = QUrl(m_base.toString(QUrl::StripTrailingSlash) + path),
                              .headers = {{"Authorization", session.toUtf8()}, {"Accept", "application/json"}},
                              .timeout = kBooksGetSeconds,
                              .cap = kBooksAnswerCap,
                              .credential = true};
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    check(generation, cancel);

    const int status = reply.status;
    if (status == 200) {
        if (reply.cut)
            throw Failure{QStringLiteral("e-Boekhouden's answer was larger than 8 MiB. Quillmor tries again in 15 minutes.")};
        co_return booksObject(reply.body);
    }
    // The first 401 drops the session and tries once more with a fresh sign-in; a second 401 falls
    // through to a refusal.
    if (status == 401 && !retried) {
        m_session.reset();
        auto again = get(path, true, cancel);
        co_return co_await std::move(again);
    }
    // This refusal stops the loop's passes until refreshNow or a new token.
    if (status == 401 || status == 403) {
        m_rejected = true;
        throw Failure{QStringLiteral("e-Boekhouden refused access with this token.")};
    }
    if (status == 429)
        throw Failure{QStringLiteral("e-Boekhouden asked Quillmor to slow down. It tries again in 15 minutes.")};
    throw Failure{QStringLiteral("e-Boekhouden answered %1. Quillmor tries again in 15 minutes.").arg(status)};
}

QCoro::Task<QList<QJsonObject>> BooksFeed::pages(QString path, CancelToken cancel)
{
    QList<QJsonObject> answers;
    qint64 offset = 0;
    // The path already ends in "?" or "&", so limit and offset extend its query.
    for (int page = 0; page < maxPages; ++page) {
        auto getting = get(QStringLiteral("%1limit=%2&offset=%3").arg(path).arg(pageSize).arg(offset), false, cancel);
        answers.append(co_await std::move(getting));
        // Pages follow the elements sent, read or skipped, so no page overlaps the last.
        const qsizetype sent = answers.last().value(QLatin1String("items")).toArray().size();
        offset += sent;
        // A missing count reads as 0 and ends after one page. If each page sends 100 items and
        // count is 250, offsets go 0, 100, 200; the third page sends 50, offset becomes 250 and
        // reading stops. Never more than maxPages pages.
        if (sent == 0 || offset >= booksWhole(answers.last().value(QLatin1String("count"))).value_or(0))
            break;
    }
    co_return answers;
}

QCoro::Task<QList<Books::Ledger>> BooksFeed::loadLedgers(CancelToken cancel)
{
    auto paging = pages(QStringLiteral("/v1/ledger?"), cancel);
    QList<Books::Ledger> all;
    for (const QJsonObject &answer : co_await std::move(paging))
        all.append(Books::ledgers(answer));
    co_return all;
}

QCoro::Task<QList<Books::Invoice>> BooksFeed::outstanding(QString side, CancelToken cancel)
{
    auto paging = pages(QStringLiteral("/v1/mutation/invoice/outstanding?credDeb=") + side + QLatin1Char('&'), cancel);
    QList<Books::Invoice> all;
    for (const QJsonObject &answer : co_await std::move(paging))
        all.append(Books::outstanding(answer));
    co_return all;
}

QCoro::Task<Books::Balances> BooksFeed::balances(QString from, QString to, CancelToken cancel)
{
    // Without a start date the balances run up to `to` from the beginning, which the bank list
    // uses.
    const QString path = from.isEmpty() ? QStringLiteral("/v1/ledger/balances?to=") + to
                                        : QStringLiteral("/v1/ledger/balances?from=%1&to=%2").arg(from, to);
    auto getting = get(path, false, cancel);
    const QJsonObject answer = co_await std::move(getting);
    co_return Books::balances(answer);
}

QCoro::Task<> BooksFeed::refresh(CancelToken cancel)
{
    const QPointer<BooksFeed> self(this);
    const quint64 generation = m_generation;
    try {
        const QDateTime now = Timing::now();
        const QDate date = now.toLocalTime().date();
        const int year = date.year();
        const int month = date.month();
        const QString today = FeedDays::text(now);

        // Ledgers come first because every later figure looks up balances through them.
        if (m_ledgers.isEmpty() || !m_ledgersAt || m_ledgersAt->secsTo(Timing::now()) > kBooksLedgerAge) {
            auto loading = loadLedgers(cancel);
            QList<Books::Ledger> read = co_await std::move(loading);
            check(generation, cancel);
            m_ledgers = std::move(read);
            m_ledgersAt = Timing::now();
            // The company name is a nicety: its failure says nothing and refuses nothing.
            const bool rejectedBefore = m_rejected;
            try {
                auto asking = get(QStringLiteral("/v1/administration?limit=1"), false, cancel);
                const QJsonObject answer = co_await std::move(asking);
                check(generation, cancel);
                const QJsonArray items = answer.value(QLatin1String("items")).toArray();
                const bool objects = std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isObject(); });
                const QJsonValue name = items.isEmpty() || !objects ? QJsonValue() : items.first().toObject().value(QLatin1String("company"));
                if (answer.value(QLatin1String("items")).isArray() && name.isString()) {
                    m_company = Books::trimBlanks(name.toString());
                    Q_EMIT changed();
                }
            } catch (const Failure &) {
                m_rejected = rejectedBefore;
            } catch (const HttpTransportError &) {
                m_rejected = rejectedBefore;
            }
        }

        {
            auto loading = balances(QString::number(year) + QStringLiteral("-01-01"), today, cancel);
            const Books::Balances ytd = co_await std::move(loading);
            check(generation, cancel);
            // The sign is only re-derived when some revenue ledger has a non-zero balance this
            // year; otherwise the previous sign is kept, since a sum of 0 would turn it to -1.
            const bool revenueSeen = std::any_of(m_ledgers.cbegin(), m_ledgers.cend(), [&ytd](const Books::Ledger &ledger) {
                return Books::isRevenue(ledger) && ytd.value(ledger.code, 0.0) != 0;
            });
            if (revenueSeen)
                m_sign = Books::creditSign(ytd, m_ledgers);
            m_ytd = Books::result(ytd, m_ledgers, m_sign);
        }
        {
            auto loading = balances(QString(), today, cancel);
            const Books::Balances upToToday = co_await std::move(loading);
            check(generation, cancel);
            m_bank = Books::bank(upToToday, m_ledgers, m_sign);
        }
        const auto storeMonth = [this](int m, const Books::Balances &figures) {
            const Books::Result r = Books::result(figures, m_ledgers, m_sign);
            m_months.insert(m, r.revenue);
            m_monthsProfit.insert(m, r.revenue - r.costs);
        };
        {
            auto loading = balances(booksPeriodStart(year, month), today, cancel);
            const Books::Balances monthToDate = co_await std::move(loading);
            check(generation, cancel);
            storeMonth(month, monthToDate);
        }
        // Past months and last year change rarely, so they are read once per local day, or again
        // after refreshNow clears m_historyDay.
        if (m_historyDay != today) {
            for (int m = 1; m < month; ++m) {
                auto loading = balances(booksPeriodStart(year, m), monthEnd(year, m), cancel);
                const Books::Balances figures = co_await std::move(loading);
                check(generation, cancel);
                storeMonth(m, figures);
            }
            for (int m = 1; m <= 12; ++m) {
                auto loading = balances(booksPeriodStart(year - 1, m), monthEnd(year - 1, m), cancel);
                const Books::Balances figures = co_await std::move(loading);
                check(generation, cancel);
                m_lastYear.insert(m, Books::result(figures, m_ledgers, m_sign).revenue);
            }
            // Months after this one are last year's leftovers.
            for (int m = month + 1; m <= 12; ++m) {
                m_months.remove(m);
                m_monthsProfit.remove(m);
            }
            m_historyDay = today;
        }
        {
            auto loading = outstanding(QStringLiteral("D"), cancel);
            const QList<Books::Invoice> invoices = co_await std::move(loading);
            check(generation, cancel);
            // Debtors ("D") and, below, creditors ("C") count as overdue when dated more than 30
            // days before now.
            m_debtors = Books::open(invoices, now, 30);
        }
        {
            auto loading = outstanding(QStringLiteral("C"), cancel);
            const QList<Books::Invoice> invoices = co_await std::move(loading);
            check(generation, cancel);
            m_creditors = Books::open(invoices, now, 30);
        }
        // The error is cleared and the time set only after every step succeeds; figures stored by
        // earlier steps stay when a later step fails.
        m_lastError.reset();
        m_updatedAt = Timing::now();
        Q_EMIT changed();
    } catch (const Failure &failure) {
        if (self && !m_ending) {
            m_lastError = failure.message;
            Q_EMIT changed();
        }
    } catch (const HttpTransportError &error) {
        // A transport error can come from a send whose answer would already have been superseded,
        // so it is dropped unless the generation still matches.
        if (self && !m_ending && generation == m_generation) {
            m_lastError = QStringLiteral("e-Boekhouden: ") + error.text();
            Q_EMIT changed();
        }
    } catch (const Superseded &) {
    } catch (const CancelledError &) {
    }
}

QString BooksFeed::monthEnd(int year, int month)
{
    const QDate first(year, month, 1);
    // daysInMonth follows leap years, so February gives 29 in a leap year. An invalid year or
    // month falls back to 28.
    const int days = first.isValid() ? first.daysInMonth() : 28;
    return QString::asprintf("%04d-%02d-%02d", year, month, days);
}
