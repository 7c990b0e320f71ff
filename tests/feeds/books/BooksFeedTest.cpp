#include "feeds/books/BooksFeed.h"
#include "BooksHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTest>

using namespace BooksFixture;

namespace {
QDateTime booksAt(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

QStringList booksMonths(int year, int from, int to)
{
    QStringList out;
    for (int m = from; m <= to; ++m)
        out.append(QStringLiteral("/v1/ledger/balances?from=%1&to=%2").arg(QString::asprintf("%04d-%02d-01", year, m), BooksFeed::monthEnd(year, m)));
    return out;
}

// `count` ledger elements from number `first`; the first `skipped` of them without a code.
QByteArray booksLedgerPage(int first, int count, int skipped, std::optional<qint64> total)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        QJsonObject item{{QStringLiteral("id"), first + i}, {QStringLiteral("category"), QStringLiteral("BAL")}};
        if (i >= skipped)
            item.insert(QStringLiteral("code"), QString::number(first + i));
        items.append(item);
    }
    QJsonObject answer{{QStringLiteral("items"), items}};
    if (total)
        answer.insert(QStringLiteral("count"), double(*total));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The offsets asked of `path`, in order.
QList<int> booksOffsets(const BooksHarness &h, const QString &path)
{
    QList<int> out;
    for (const LoopbackHttpStub::Request &request : h.asked(path))
        out.append(booksQuery(request, "offset").toInt());
    return out;
}
} // namespace

// The books feed against the stub, time scaled and the wall clock pinned.
class BooksFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Waits of 1.5 s take 75 ms; the 600-s and 900-s waits never end by themselves here.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    // 15 March: everything in the documented order, the month to date before the history;
    // a second pass that day asks only the five regular requests.
    void firstPassThenRegular()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QStringList expected{kSession,
                             QStringLiteral("/v1/ledger?limit=2000&offset=0"),
                             QStringLiteral("/v1/administration?limit=1"),
                             QStringLiteral("/v1/ledger/balances?from=2026-01-01&to=2026-03-15"),
                             QStringLiteral("/v1/ledger/balances?to=2026-03-15"),
                             QStringLiteral("/v1/ledger/balances?from=2026-03-01&to=2026-03-15")};
        expected += booksMonths(2026, 1, 2);
        expected += booksMonths(2025, 1, 12);
        expected += QStringList{QStringLiteral("/v1/mutation/invoice/outstanding?credDeb=D&limit=2000&offset=0"),
                                QStringLiteral("/v1/mutation/invoice/outstanding?credDeb=C&limit=2000&offset=0")};
        QCOMPARE(h.targets(), expected);

        const LoopbackHttpStub::Request signIn = h.asked(kSession).first();
        QCOMPARE(signIn.method, QByteArray("POST"));
        QCOMPARE(signIn.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(signIn.body).object(),
                 (QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("tok-1")}, {QStringLiteral("source"), QStringLiteral("Quillmor")}}));
        for (const LoopbackHttpStub::Request &request : h.asked(kBalances)) {
            QCOMPARE(request.header("Authorization"), QByteArray("session-1"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        QCOMPARE(h.feed->company(), std::optional<QString>(QStringLiteral("Tavelmoor BV")));
        QCOMPARE(h.feed->months(), (QMap<int, double>{{1, 1000}, {2, 1000}, {3, 1000}}));
        QCOMPARE(h.feed->monthsProfit().value(2), 700.0);
        QCOMPARE(h.feed->lastYear().size(), 12);
        QCOMPARE(h.feed->bank(), (QList<Books::BankAccount>{{QStringLiteral("Bank"), 2500}}));

        const qsizetype first = h.stub.received().size();
        h.nextPass();
        QTRY_COMPARE(h.stub.received().size(), first + 5);
        QTest::qWait(50);
        QCOMPARE(h.targets().mid(first),
                 (QStringList{QStringLiteral("/v1/ledger/balances?from=2026-01-01&to=2026-03-15"), QStringLiteral("/v1/ledger/balances?to=2026-03-15"),
                              QStringLiteral("/v1/ledger/balances?from=2026-03-01&to=2026-03-15"),
                              QStringLiteral("/v1/mutation/invoice/outstanding?credDeb=D&limit=2000&offset=0"),
                              QStringLiteral("/v1/mutation/invoice/outstanding?credDeb=C&limit=2000&offset=0")}));
    }

    // Across New Year the history is read again for the year just gone, and no month of it
    // stays among this year's months.
    void newYearKeepsOnlyJanuary()
    {
        FakeClock clock(booksAt(2026, 12, 31, 23, 50));
        BooksHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->months().size(), 12);
        const qsizetype first = h.stub.received().size();
        clock.set(booksAt(2027, 1, 1, 0, 5));
        h.nextPass();
        QTRY_VERIFY(h.stub.received().size() >= first + 17);
        QTRY_COMPARE(h.feed->updatedAt(), std::optional<QDateTime>(booksAt(2027, 1, 1, 0, 5)));
        QCOMPARE(h.feed->months().keys(), QList<int>{1});
        QCOMPARE(h.feed->monthsProfit().keys(), QList<int>{1});
        QCOMPARE(h.feed->lastYear().size(), 12);
        QVERIFY(h.targets().mid(first).contains(booksMonths(2026, 12, 12).first()));
        QVERIFY(!h.targets().mid(first).contains(booksMonths(2027, 1, 1).first()));
    }

    void signInRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("401 with code, title, lockout")
            << 401 << QByteArray(R"({"code":"X","title":"Y","lockoutMinutes":5})")
            << "e-Boekhouden didn't accept the API token (X: Y). Sign-in is locked for 5 minutes." << true;
        QTest::newRow("401 without a body") << 401 << QByteArray() << "e-Boekhouden didn't accept the API token." << true;
        QTest::newRow("400 title only") << 400 << QByteArray(R"({"title":"Expired","code":7})") << "e-Boekhouden didn't accept the API token (Expired)." << true;
        QTest::newRow("403 lockout past 64 bits") << 403 << QByteArray(R"({"lockoutMinutes":1e30})") << "e-Boekhouden didn't accept the API token." << true;
        QTest::newRow("402 is no refusal") << 402 << QByteArray("{}") << "e-Boekhouden's sign-in answered 402. Quillmor tries again in 15 minutes." << false;
        QTest::newRow("200 without a token") << 200 << QByteArray(R"({"token":5})") << "e-Boekhouden's sign-in answered 200. Quillmor tries again in 15 minutes." << false;
    }
    void signInRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, rejected);
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.stub.route(kSession, LoopbackHttpStub::json(body, status));
        h.feed->start();
        QTRY_COMPARE(h.feed->lastError(), std::optional<QString>(message));
        QCOMPARE(h.feed->rejected(), rejected);
        QVERIFY(!h.feed->homeLine());
        if (rejected) {
            // Refused: the loop waits in 600-s steps and asks nothing, whatever wakes it.
            for (int i = 0; i < 5; ++i) {
                h.feed->wake()->signal();
                QTest::qWait(30);
            }
            QCOMPARE(h.stub.totalRequests(), 1);
            // Refresh Now clears the refusal and tries again.
            h.feed->refreshNow();
            QTRY_COMPARE(h.stub.requests(kSession), 2);
        } else {
            h.nextPass();
            QTRY_COMPARE(h.stub.requests(kSession), 2);
        }
    }

    // A session lasts its "expiresIn" (600 s without one, within 1 s and a day) and is
    // renewed when 60 s or less are left.
    void sessionLifetime_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("advance");
        QTest::addColumn<int>("signIns");
        QTest::newRow("600 s, 61 s left") << QByteArray(R"({"token":"s"})") << 539 << 1;
        QTest::newRow("600 s, 59 s left") << QByteArray(R"({"token":"s"})") << 541 << 2;
        QTest::newRow("text lifetime counts as none") << QByteArray(R"({"token":"s","expiresIn":"3600"})") << 541 << 2;
        QTest::newRow("0 becomes 1 s: a sign-in before every request") << QByteArray(R"({"token":"s","expiresIn":0})") << 0 << -1;
        QTest::newRow("huge becomes a day") << QByteArray(R"({"token":"s","expiresIn":1e12})") << 86339 << 1;
        QTest::newRow("past a day") << QByteArray(R"({"token":"s","expiresIn":1e12})") << 86341 << 2;
    }
    void sessionLifetime()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, advance);
        QFETCH(int, signIns);
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.stub.route(kSession, LoopbackHttpStub::json(answer));
        h.feed->start();
        QTRY_COMPARE(h.stub.requests(kOutstanding), 2);
        clock.advance(advance);
        h.nextPass();
        QTRY_COMPARE(h.stub.requests(kOutstanding), 4);
        if (signIns < 0)
            QCOMPARE(h.stub.requests(kSession), h.stub.totalRequests() - h.stub.requests(kSession));
        else
            QCOMPARE(h.stub.requests(kSession), signIns);
    }

    // Statuses of a GET: one 401 signs in anew and goes on; a second 401, or 403, refuses.
    void getStatuses_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("401 then 200") << QList<int>{401} << QString() << 2 << false;
        QTest::newRow("401 twice") << QList<int>{401, 401} << "e-Boekhouden refused access with this token." << 2 << true;
        QTest::newRow("403") << QList<int>{403} << "e-Boekhouden refused access with this token." << 1 << true;
        QTest::newRow("429") << QList<int>{429} << "e-Boekhouden asked Quillmor to slow down. It tries again in 15 minutes." << 1 << false;
        QTest::newRow("500") << QList<int>{500} << "e-Boekhouden answered 500. Quillmor tries again in 15 minutes." << 1 << false;
    }
    void getStatuses()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, message);
        QFETCH(int, signIns);
        QFETCH(bool, rejected);
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        for (int status : statuses)
            h.stub.queue(kBalances, LoopbackHttpStub::json("{}", status));
        h.feed->start();
        if (message.isEmpty()) {
            QTRY_VERIFY(h.feed->updatedAt());
            QCOMPARE(h.feed->lastError(), std::nullopt);
        } else {
            QTRY_COMPARE(h.feed->lastError(), std::optional<QString>(message));
            QVERIFY(!h.feed->updatedAt());
            // The chart of accounts read before the failure stays.
            QCOMPARE(h.feed->ledgers().size(), 3);
        }
        QCOMPARE(h.stub.requests(kSession), signIns);
        QCOMPARE(h.feed->rejected(), rejected);
    }

    // A balance whose gzip body Qt gave up inflating is a failed pass that keeps the last
    // figures, not a pass of zero balances.
    void answerCutShortKeepsTheLastFigures()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const QDateTime updated = *h.feed->updatedAt();
        const QMap<int, double> months = h.feed->months();
        h.stub.queue(kBalances, LoopbackHttpStub::gzipOfZeros(32 * 1024 * 1024));
        clock.advance(60);
        h.nextPass();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(QStringLiteral("e-Boekhouden: ")), qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->months(), months);
        QCOMPARE(h.feed->updatedAt(), std::optional<QDateTime>(updated));
    }

    // Ledger pages advance by the elements sent, read or not, and stop at the count or after
    // five pages.
    void ledgerPages_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("ledgers");
        QTest::newRow("4,500 ledgers") << 4500 << true << 0 << QList<int>{0, 2000, 4000} << 4500;
        QTest::newRow("no count: one page") << 4500 << false << 0 << QList<int>{0} << 2000;
        QTest::newRow("skipped elements still move the offset") << 2500 << true << 10 << QList<int>{0, 2000} << 2480;
        QTest::newRow("at most five pages") << 1000000 << true << 0 << QList<int>{0, 2000, 4000, 6000, 8000} << 10000;
    }
    void ledgerPages()
    {
        QFETCH(int, total);
        QFETCH(bool, counted);
        QFETCH(int, skipped);
        QFETCH(QList<int>, offsets);
        QFETCH(int, ledgers);
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.stub.respond(kLedger, [&](const LoopbackHttpStub::Request &request) {
            const int offset = booksQuery(request, "offset").toInt();
            return LoopbackHttpStub::json(booksLedgerPage(offset, std::min(2000, total - offset), skipped,
                                                          counted ? std::optional<qint64>(total) : std::nullopt));
        });
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(booksOffsets(h, kLedger), offsets);
        QCOMPARE(h.feed->ledgers().size(), ledgers);
    }

    // 12,000 open invoices on one side: five pages, 10,000 kept.
    void invoicePages()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.stub.respond(kOutstanding, [](const LoopbackHttpStub::Request &request) {
            const int offset = booksQuery(request, "offset").toInt();
            QJsonArray items;
            for (int i = 0; i < 2000 && booksQuery(request, "credDeb") == u"D"; ++i)
                items.append(QJsonObject{{QStringLiteral("invoiceNumber"), QString::number(offset + i)},
                                         {QStringLiteral("date"), QStringLiteral("2026-03-01")},
                                         {QStringLiteral("outstandingAmount"), 1}});
            return LoopbackHttpStub::json(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("count"), 12000}}).toJson());
        });
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QList<int> debtorOffsets;
        for (const LoopbackHttpStub::Request &request : h.asked(kOutstanding)) {
            if (booksQuery(request, "credDeb") == u"D")
                debtorOffsets.append(booksQuery(request, "offset").toInt());
        }
        QCOMPARE(debtorOffsets, (QList<int>{0, 2000, 4000, 6000, 8000}));
        QCOMPARE(h.feed->debtors()->count, 10000);
        QCOMPARE(h.feed->creditors()->count, 0);
    }

    // The company request failing with 403 says nothing and refuses nothing: polling goes on.
    void administrationFailureIgnored()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.stub.route(kAdministration, LoopbackHttpStub::json("{}", 403));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QVERIFY(!h.feed->rejected());
        QCOMPARE(h.feed->company(), std::nullopt);
        h.nextPass();
        QTRY_COMPARE(h.stub.requests(kOutstanding), 4);
    }

    // A token edit during a refresh: the old refresh stores nothing more and the pass with
    // the new token follows at once, not after the 900-s wait.
    void tokenEditDuringRefresh()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(h.balances);
        held.hold = true;
        h.stub.queue(kBalances, held);
        h.feed->start();
        QTRY_COMPARE(h.stub.requests(kBalances), 1);
        h.feed->setToken(QStringLiteral("tok-2"));
        QVERIFY(!h.feed->ledgers().size());
        h.stub.release(kBalances);
        // 900 s would be 45 s here: far later than the 5 s waited.
        QTRY_VERIFY(h.feed->updatedAt());
        const QList<LoopbackHttpStub::Request> signIns = h.asked(kSession);
        QCOMPARE(signIns.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(signIns.last().body).object().value("accessToken").toString(), QStringLiteral("tok-2"));
        // The held pass asked nothing after its answer: one held request, then a whole pass.
        QCOMPARE(h.stub.requests(kBalances), 1 + 3 + 2 + 12);
        QCOMPARE(h.store->loadSecret(BooksFeed::tokenName), std::optional<QString>(QStringLiteral("tok-2")));
    }

    // Without a usable token nothing is asked; a token with a line break is sent and stored
    // without it.
    void tokens()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h{QString()};
        h.feed->start();
        h.feed->setToken(QStringLiteral(" \t "));
        QVERIFY(!h.feed->hasToken());
        for (int i = 0; i < 3; ++i) {
            h.feed->wake()->signal();
            QTest::qWait(20);
        }
        QCOMPARE(h.stub.totalRequests(), 0);
        QCOMPARE(h.feed->snapshot().keys(), (QStringList{"at", "hasToken", "hide"}));
        h.feed->setToken(QStringLiteral("tok-9\n"));
        QVERIFY(h.feed->hasToken());
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(QJsonDocument::fromJson(h.asked(kSession).first().body).object().value("accessToken").toString(), QStringLiteral("tok-9"));
        QCOMPARE(h.store->loadSecret(BooksFeed::tokenName), std::optional<QString>(QStringLiteral("tok-9")));
    }

    // The card and the glance line after a refresh; the glance writes euros as the Dutch do.
    void cardAndGlance()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("year").toInt(), 2026);
        QCOMPARE(card.value("company").toString(), QStringLiteral("Tavelmoor BV"));
        QCOMPARE(card.value("ytd").toObject(), (QJsonObject{{"revenue", 1000}, {"costs", 300}, {"profit", 700}}));
        QCOMPARE(card.value("bankTotal").toDouble(), 2500.0);
        QCOMPARE(card.value("months").toArray().at(2).toDouble(), 1000.0);
        QVERIFY(card.value("months").toArray().at(3).isNull());
        const QJsonObject debtors = card.value("debtors").toObject();
        QCOMPARE(debtors.value("overdueCount").toInt(), 1);
        QCOMPARE(debtors.value("top").toArray().first().toObject().value("days").toInt(), 72);
        QCOMPARE(card.value("creditors").toObject(),
                 (QJsonObject{{"total", 0}, {"count", 0}, {"overdue", 0}, {"overdueCount", 0}, {"top", QJsonArray()}}));
        const std::optional<Feed::HomeLine> line = h.feed->homeLine();
        QVERIFY(line);
        QCOMPARE(line->line, QStringLiteral("Profit \u20ac\u00a0700 \u00b7 \u20ac\u00a01.234 to collect"));
        QCOMPARE(line->tone, std::optional<QString>(QStringLiteral("warn")));
        h.settings->setBooksHide(true);
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("Books up to date"));
        QCOMPARE(h.feed->homeLine()->tone, std::optional<QString>(QString()));
        QVERIFY(h.feed->snapshot().value("hide").toBool());
        QVERIFY(h.feed->snapshot().contains("ytd"));
    }

    // An invoice dated later than now is 0 days old.
    void openJson()
    {
        const QDateTime now = booksAt(2026, 3, 15, 10, 0);
        Books::Open open;
        open.top = {{"F9", "Later", now.addDays(3), 5}};
        QCOMPARE(BooksFeed::openJson(open, now).value("top").toArray().first().toObject().value("days").toInt(), 0);
    }

    // No answer at all: the network's sentence after "e-Boekhouden: ".
    void transportFailure()
    {
        FakeClock clock(booksAt(2026, 3, 15, 10, 0));
        BooksHarness h(QStringLiteral("tok-1"), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())));
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(QStringLiteral("e-Boekhouden: ")), qPrintable(*h.feed->lastError()));
        QVERIFY(!h.feed->rejected());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(BooksFeedTest)
#include "BooksFeedTest.moc"
