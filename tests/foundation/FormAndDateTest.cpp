/*
 * Checks three foundation helpers through table-driven cases: form encoding in given and in sorted
 * order, strict reading of internet timestamps under three fraction rules, and Store::setAside on
 * present, absent and blocked files. Each data function feeds its rows one at a time to the test
 * function of the same name. The setAside tests work under TestEnvironment::root() and read the
 * store's log through a WarningCapture created before the calls whose warnings it must catch.
 */
#include "foundation/FormEncoding.h"
#include "foundation/InternetDate.h"
#include "foundation/KitLogging.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WarningCapture.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Lets a Fields list travel as a QTest data column.
Q_DECLARE_METATYPE(FormEncoding::Fields)

// The form encoder the sign-ins and the weather queries share, the internet date reader of
// the feeds, and the store's copy of a file that cannot be read.
class FormAndDateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data()
    {
        QTest::addColumn<FormEncoding::Fields>("fields");
        QTest::addColumn<QByteArray>("inOrder");
        QTest::addColumn<QByteArray>("sorted");
        QTest::newRow("none") << FormEncoding::Fields{} << QByteArray() << QByteArray();
        // Letters, digits and - . _ ~ pass through unchanged.
        QTest::newRow("unreserved stay") << FormEncoding::Fields{{"a", "AZaz09-._~"}} << QByteArray("a=AZaz09-._~")
                                         << QByteArray("a=AZaz09-._~");
        // A space is never "+", and "+" itself is escaped so nobody reads it as a space.
        QTest::newRow("reserved escaped")
            << FormEncoding::Fields{{"q", "a b+c&d=e/f?g#h%"}} << QByteArray("q=a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25")
            << QByteArray("q=a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25");
        // Non-ASCII text is percent-encoded as its UTF-8 bytes with upper-case hex, so ü becomes
        // %C3%BC.
        QTest::newRow("UTF-8") << FormEncoding::Fields{{"name", QString::fromUtf8("Zürich ß 東")}}
                               << QByteArray("name=Z%C3%BCrich%20%C3%9F%20%E6%9D%B1") << QByteArray("name=Z%C3%BCrich%20%C3%9F%20%E6%9D%B1");
        // sorted orders by name with upper-case before lower-case, so Z comes first, and an empty
        // value still keeps its =.
        QTest::newRow("order") << FormEncoding::Fields{{"redirect_uri", "http://localhost:9/x"}, {"code", "c"}, {"Z", ""}}
                               << QByteArray("redirect_uri=http%3A%2F%2Flocalhost%3A9%2Fx&code=c&Z=")
                               << QByteArray("Z=&code=c&redirect_uri=http%3A%2F%2Flocalhost%3A9%2Fx");
        // Sorting is stable: the two b fields keep their relative order, 2 then 1.
        QTest::newRow("equal names keep their order") << FormEncoding::Fields{{"b", "2"}, {"a", "1"}, {"b", "1"}}
                                                      << QByteArray("b=2&a=1&b=1") << QByteArray("a=1&b=2&b=1");
    }
    void encode()
    {
        QFETCH(FormEncoding::Fields, fields);
        QFETCH(QByteArray, inOrder);
        QFETCH(QByteArray, sorted);
        QCOMPARE(FormEncoding::encode(fields), inOrder);
        QCOMPARE(FormEncoding::sorted(fields), sorted);
    }

    void internetDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fraction");
        QTest::addColumn<QDateTime>("time");
        // Expected instants are built in UTC, so offsets in the text must be applied: 11:30+02:00
        // is 09:30Z.
        const QDateTime utc(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        const QDateTime none;
        const int refused = int(InternetDate::Fraction::refused);
        const int optional = int(InternetDate::Fraction::optional);
        const int required = int(InternetDate::Fraction::required);
        QTest::newRow("Z") << "2024-05-01T09:30:00Z" << refused << utc;
        QTest::newRow("offset") << "2024-05-01T11:30:00+02:00" << refused << utc;
        QTest::newRow("negative offset") << "2024-05-01T04:30:00-05:00" << refused << utc;
        // A time without a zone designator is refused rather than read as local time.
        QTest::newRow("no zone") << "2024-05-01T09:30:00" << refused << none;
        // Like the rows below it, this is refused: an offset needs its colon, the separator must
        // be an upper-case T, nothing may follow the zone, and digits must be ASCII.
        QTest::newRow("offset without colon") << "2024-05-01T09:30:00+0000" << optional << none;
        QTest::newRow("lower-case t") << "2024-05-01t09:30:00Z" << refused << none;
        QTest::newRow("space") << "2024-05-01 09:30:00Z" << refused << none;
        QTest::newRow("date only") << "2024-05-01" << optional << none;
        QTest::newRow("month 13") << "2024-13-01T09:30:00Z" << refused << none;
        QTest::newRow("trailing text") << "2024-05-01T09:30:00Z " << refused << none;
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٢٠٢٤-05-01T09:30:00Z") << refused << none;
        QTest::newRow("fraction refused") << "2024-05-01T09:30:00.250Z" << refused << none;
        // Under optional, a fraction adds its milliseconds (.250 adds 250 ms) and its absence is
        // accepted. Under required it must be present, and a dot with no digits is refused.
        QTest::newRow("fraction optional") << "2024-05-01T09:30:00.250Z" << optional << utc.addMSecs(250);
        QTest::newRow("no fraction optional") << "2024-05-01T09:30:00Z" << optional << utc;
        QTest::newRow("fraction required") << "2024-05-01T09:30:00.5Z" << required << utc.addMSecs(500);
        QTest::newRow("no fraction required") << "2024-05-01T09:30:00Z" << required << none;
        QTest::newRow("empty fraction") << "2024-05-01T09:30:00.Z" << optional << none;
    }
    void internetDate()
    {
        QFETCH(QString, text);
        QFETCH(int, fraction);
        QFETCH(QDateTime, time);
        const std::optional<QDateTime> read = InternetDate::read(text, InternetDate::Fraction(fraction));
        // An invalid expected time stands for a refused text.
        QCOMPARE(read.has_value(), time.isValid());
        if (read)
            QCOMPARE(read->toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
    }

    // A feed file that fails to decode is copied aside whole, owner only, and stays itself;
    // the log names the file and its copy in one line. No file: no copy and no line.
    void setAside()
    {
        const QString folder = TestEnvironment::root() + QStringLiteral("/aside");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/feed.json");
        WarningCapture warnings;
        // With no file, the call succeeds with an empty string rather than an empty optional, and
        // logs nothing.
        QCOMPARE(Store::setAside(path, lcStore()), std::optional<QString>(QString()));
        QCOMPARE(warnings.lines(), QStringList());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
        file.close();
        const std::optional<QString> aside = Store::setAside(path, lcStore());
        // The copy's name is the file path plus ".unreadable-" and a suffix that this test does
        // not pin down.
        QVERIFY(aside && aside->startsWith(path + QStringLiteral(".unreadable-")));
        QFile copy(*aside);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("{not json"));
        QCOMPARE(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QVERIFY(QFile::exists(path));
        QCOMPARE(warnings.lines(), QStringList{path + QStringLiteral(" could not be read; a copy of it was kept as ") + *aside});
    }

    // When no copy can be made (a folder stands where the file should be), the line says so.
    void setAsideThatFailsSaysSo()
    {
        const QString path = TestEnvironment::root() + QStringLiteral("/aside-folder/feed.json");
        // mkpath makes feed.json itself a folder, so no file copy of it can be made.
        QVERIFY(QDir().mkpath(path));
        WarningCapture warnings;
        // An empty optional, unlike the empty string of the no-file case, signals that the copy
        // failed.
        QCOMPARE(Store::setAside(path, lcStore()), std::nullopt);
        QCOMPARE(warnings.lines().size(), 1);
        QVERIFY2(warnings.lines().constFirst().startsWith(path + QStringLiteral(" could not be read, and no copy of it could be kept as ")
                                                          + path + QStringLiteral(".unreadable-")),
                 qPrintable(warnings.lines().constFirst()));
    }
};

QUILLMOR_TEST(FormAndDateTest)
#include "FormAndDateTest.moc"
