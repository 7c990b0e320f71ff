#include "feeds/FeedDays.h"
#include "feeds/books/Books.h"
#include "feeds/books/BooksFeed.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject booksAnswer(const QByteArray &items)
{
    return QJsonDocument::fromJson("{\"items\":" + items + "}").object();
}
Books::Ledger booksLedger(const QString &code, const QString &category, const QString &name = QString())
{
    return Books::Ledger{0, code, name.isEmpty() ? code : name, category};
}
QDateTime booksDay(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}
} // namespace

// The bookkeeping figures read from e-Boekhouden's answers.
class BooksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Answers of the wrong shape give nothing at all, whatever the reader.
    void wrongShapesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no items") << QByteArray("{}");
        QTest::newRow("items not a list") << QByteArray(R"({"items":{"code":"8000"}})");
        QTest::newRow("one element not an object")
            << QByteArray(R"({"items":[{"id":1,"code":"8000","balance":5,"outstandingAmount":5,"date":"2026-01-01"},3]})");
    }
    void wrongShapesGiveNothing()
    {
        QFETCH(QByteArray, answer);
        const QJsonObject object = QJsonDocument::fromJson(answer).object();
        QVERIFY(Books::ledgers(object).isEmpty());
        QVERIFY(Books::balances(object).isEmpty());
        QVERIFY(Books::outstanding(object).isEmpty());
    }

    void ledgers()
    {
        const QList<Books::Ledger> read = Books::ledgers(booksAnswer(R"([
            {"id":"7","code":"1000"},
            {"id":8,"code":"8000"},
            {"id":9,"code":"8010","description":" \tSales \t","category":"VW"},
            {"id":10,"code":4000,"description":"no code"},
            {"id":11.9,"code":"4000","description":"Line\n","category":7},
            {"id":1e300,"code":"9999"}])"));
        const QList<Books::Ledger> expected{{8, "8000", "8000", ""}, {9, "8010", "Sales", "VW"}, {11, "4000", "Line\n", ""}};
        QCOMPARE(read, expected);
    }

    void isRevenue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("revenue");
        QTest::newRow("VW 8") << "8" << "VW" << true;
        QTest::newRow("VW 8100") << "8100" << "VW" << true;
        QTest::newRow("leading space") << " 8000" << "VW" << false;
        QTest::newRow("lower-case category") << "8000" << "vw" << false;
        QTest::newRow("costs") << "4000" << "VW" << false;
        QTest::newRow("bank") << "8000" << "FIN" << false;
    }
    void isRevenue()
    {
        QFETCH(QString, code);
        QFETCH(QString, category);
        QFETCH(bool, revenue);
        QCOMPARE(Books::isRevenue(booksLedger(code, category)), revenue);
    }

    // Balances of one code add up; elements without a text code or a finite number are left out.
    void balancesAddUp()
    {
        const Books::Balances read = Books::balances(booksAnswer(
            R"([{"code":"8000","balance":-600},{"code":"8000","balance":-400},{"code":"4000","balance":"300"},{"code":1,"balance":5},{"code":"4000"}])"));
        QCOMPARE(read, (Books::Balances{{"8000", -1000.0}}));
    }

    void creditSign_data()
    {
        QTest::addColumn<double>("revenue");
        QTest::addColumn<bool>("withRevenueLedger");
        QTest::addColumn<double>("sign");
        QTest::newRow("no revenue ledger") << 100.0 << false << -1.0;
        QTest::newRow("sum exactly 0") << 0.0 << true << -1.0;
        QTest::newRow("sum 0.01") << 0.01 << true << 1.0;
        QTest::newRow("credit reported negative") << -1000.0 << true << -1.0;
    }
    void creditSign()
    {
        QFETCH(double, revenue);
        QFETCH(bool, withRevenueLedger);
        QFETCH(double, sign);
        const QList<Books::Ledger> ledgers{booksLedger("4000", "VW"), booksLedger("8000", withRevenueLedger ? "VW" : "BAL")};
        QCOMPARE(Books::creditSign(Books::Balances{{"8000", revenue}, {"4000", 50}}, ledgers), sign);
    }

    void result()
    {
        const QList<Books::Ledger> ledgers{booksLedger("8000", "VW"), booksLedger("4000", "VW"), booksLedger("4100", "VW"), booksLedger("1100", "FIN")};
        const Books::Result r = Books::result(Books::Balances{{"8000", -1000}, {"4000", 300}, {"1100", 99}}, ledgers, -1);
        QCOMPARE(r.revenue, 1000.0);
        QCOMPARE(r.costs, 300.0);
        QCOMPARE(r.profit(), 700.0);
    }

    void bank_data()
    {
        QTest::addColumn<double>("sign");
        QTest::addColumn<double>("savings");
        QTest::addColumn<double>("current");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<double>>("balances");
        QTest::newRow("sign +1") << 1.0 << -5000.0 << 300.0 << QStringList{"Savings", "Current"} << QList<double>{5000, -300};
        QTest::newRow("sign -1") << -1.0 << -5000.0 << 300.0 << QStringList{"Savings", "Current"} << QList<double>{-5000, 300};
        QTest::newRow("equal sizes keep ledger order") << 1.0 << 200.0 << -200.0 << QStringList{"Savings", "Current"} << QList<double>{-200, 200};
    }
    void bank()
    {
        QFETCH(double, sign);
        QFETCH(double, savings);
        QFETCH(double, current);
        QFETCH(QStringList, order);
        QFETCH(QList<double>, balances);
        const QList<Books::Ledger> ledgers{booksLedger("1000", "FIN", "Savings"), booksLedger("8000", "VW"), booksLedger("1100", "FIN", "Current")};
        const QList<Books::BankAccount> listed = Books::bank(Books::Balances{{"1000", savings}, {"1100", current}}, ledgers, sign);
        QCOMPARE(listed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(listed.at(i).name, order.at(i));
            QCOMPARE(listed.at(i).balance, balances.at(i));
        }
    }

    void outstanding()
    {
        const QList<Books::Invoice> read = Books::outstanding(booksAnswer(R"([
            {"invoiceNumber":"F1","company":" Acme\t","date":"2026-03-01T10:00:00","outstandingAmount":100},
            {"invoiceNumber":"F2","date":"2026-03-01","outstandingAmount":0.004},
            {"company":"Credit","date":"2026-02-01","outstandingAmount":-0.01},
            {"invoiceNumber":"F4","date":"31-05-2024","outstandingAmount":50},
            {"invoiceNumber":"F5","date":"2026-02-30","outstandingAmount":50},
            {"invoiceNumber":"F6","date":"2026-02-01","outstandingAmount":"50"}])"));
        const QList<Books::Invoice> expected{{"F1", "Acme", booksDay(2026, 3, 1), 100}, {"", "Credit", booksDay(2026, 2, 1), -0.01}};
        QCOMPARE(read, expected);
    }

    void open()
    {
        QCOMPARE(Books::open({}, booksDay(2026, 3, 15), 30), Books::Open{});
        const QDateTime now = booksDay(2026, 3, 31);
        const QDateTime cutoff = now.addSecs(-30 * 86400);
        QList<Books::Invoice> invoices{{"A", "a", cutoff, 10},
                                       {"B", "b", cutoff.addSecs(-1), 20},
                                       {"C", "c", booksDay(2026, 3, 1), 100},
                                       {"D", "d", booksDay(2026, 2, 1), 100},
                                       {"E", "e", now, -5},
                                       {"F", "f", now, 1},
                                       {"G", "g", now, 2}};
        const Books::Open summary = Books::open(invoices, now, 30);
        QCOMPARE(summary.count, 7);
        QCOMPARE(summary.total, 228.0);
        // Exactly at the cut-off is not overdue; before it, and the February invoice, are.
        QCOMPARE(summary.overdueCount, 2);
        QCOMPARE(summary.overdue, 120.0);
        QStringList top;
        for (const Books::Invoice &invoice : summary.top)
            top.append(invoice.number);
        QCOMPARE(top, (QStringList{"D", "C", "B", "A", "G"}));
    }

    void days_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("with a time") << "2024-02-29T23:59:59Z" << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << "2023-02-29" << QDate();
        QTest::newRow("day first") << "31-05-2024" << QDate();
        QTest::newRow("short") << "2024-2-9" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void days()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        const std::optional<QDateTime> read = Books::day(text);
        QCOMPARE(read.has_value(), day.isValid());
        if (read) {
            QCOMPARE(*read, day.startOfDay());
            QCOMPARE(FeedDays::text(*read), text.left(10));
        }
    }

    void monthEnd_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("end");
        QTest::newRow("February 2023") << 2023 << 2 << "2023-02-28";
        QTest::newRow("February 2024") << 2024 << 2 << "2024-02-29";
        QTest::newRow("December 2024") << 2024 << 12 << "2024-12-31";
        QTest::newRow("no such month") << 2024 << 13 << "2024-13-28";
    }
    void monthEnd()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, end);
        QCOMPARE(BooksFeed::monthEnd(year, month), end);
    }
};

QUILLMOR_TEST(BooksTest)
#include "BooksTest.moc"
