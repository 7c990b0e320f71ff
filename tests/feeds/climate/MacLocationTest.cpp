/*
 * Tests MacLocation's one-shot position lookup and its reverse place-name query, using a scripted
 * QGeoPositionInfoSource and a loopback HTTP stub. Each outcomes row builds a MacLocation from a
 * factory that returns a ScriptedSource and runs once() through TestTask::finish. It then checks
 * the resulting Fix, that the source saw exactly one request, and how many reverse lookups reached
 * the stub. placeName is tested on its own for the query it sends, the order in which it picks
 * address fields, and unreachable hosts. The last test runs the real path and is skipped where
 * GeoClue is on the system bus.
 */
#include "feeds/weather/MacLocation.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QGeoPositionInfoSource>
#include <QTest>
#include <QTimer>

using Fix = MacLocation::Fix;

namespace {
// Path on which the stub answers reverse lookups; the reverse-lookup counts are read under this
// key.
const QString kReverse = QStringLiteral("/reverse");

// A position source that answers one request the way a test asks.
class ScriptedSource : public QGeoPositionInfoSource
{
public:
    // Each script gives a different first outcome. fix sends a fix on the next event-loop turn.
    // deniedAtOnce raises an error inside requestUpdate itself. closedLater raises an error on the
    // next turn. silence never answers. errorThenFix raises an error and then sends a fix 5 ms
    // later.
    enum class Script { fix, deniedAtOnce, closedLater, silence, errorThenFix };

    // `requests` counts the requests; it outlives the source.
    ScriptedSource(Script script, int &requests, QObject *parent)
        : QGeoPositionInfoSource(parent)
        , m_script(script)
        , m_requests(requests)
    {
    }

    // These overrides make the abstract source concrete; only requestUpdate and error carry
    // behaviour that the tests depend on.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 1000; }
    // Returns whatever fail stored last, so a handler that reads error() after errorOccurred sees
    // the same value.
    Error error() const override { return m_error; }
    void startUpdates() override {}
    void stopUpdates() override {}

    void requestUpdate(int) override
    {
        // Counted before any outcome, so outcomes can assert exactly one request per once() call
        // whatever the script.
        ++m_requests;
        switch (m_script) {
        case Script::fix:
            // A zero-length timer makes the signal arrive after requestUpdate has returned, as it
            // would from an asynchronous source.
            QTimer::singleShot(0, this, [this] { deliverFix(); });
            break;
        case Script::deniedAtOnce:
            // Emitted before requestUpdate returns, so the caller must already be connected to
            // errorOccurred when it asks; the test also checks that this case finishes well inside
            // the scaled time-out.
            fail(AccessError);
            break;
        case Script::closedLater:
            QTimer::singleShot(0, this, [this] { fail(ClosedError); });
            break;
        case Script::silence:
            break;
        case Script::errorThenFix:
            QTimer::singleShot(0, this, [this] { fail(UpdateTimeoutError); });
            // The fix follows the error by 5 ms; the matching row expects no fix and no reverse
            // lookup, so the error, as the first outcome, must win.
            QTimer::singleShot(5, this, [this] { deliverFix(); });
            break;
        }
    }

private:
    // These coordinates match the "fix" row's expected Fix; the place name in that row comes from
    // the stub's reverse answer, not from here.
    void deliverFix() { Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(52.3676, 4.9041), QDateTime::currentDateTimeUtc())); }
    void fail(Error error)
    {
        // Stored before the signal so error() is already correct inside any errorOccurred handler.
        m_error = error;
        Q_EMIT errorOccurred(error);
    }

    Script m_script;
    // Reference to the test's own counter, which must stay alive longer than the source.
    int &m_requests;
    Error m_error = NoError;
};
} // namespace

class MacLocationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<int>("script");
        // Expected result of once(): a Fix of latitude, longitude and place name, or empty.
        QTest::addColumn<std::optional<Fix>>("fix");
        // Reverse-name requests the stub must have seen; only the row that yields a fix expects
        // one.
        QTest::addColumn<int>("reverseLookups");
        using Script = ScriptedSource::Script;
        QTest::newRow("fix") << int(Script::fix) << std::optional<Fix>({52.3676, 4.9041, "Amsterdam"}) << 1;
        QTest::newRow("access refused") << int(Script::deniedAtOnce) << std::optional<Fix>() << 0;
        QTest::newRow("no GeoClue") << int(Script::closedLater) << std::optional<Fix>() << 0;
        QTest::newRow("silence") << int(Script::silence) << std::optional<Fix>() << 0;
        QTest::newRow("error, then a late fix") << int(Script::errorThenFix) << std::optional<Fix>() << 0;
    }

    // The first outcome wins: a fix, an error of the source or the time-out (scaled).
    void outcomes()
    {
        QFETCH(int, script);
        QFETCH(std::optional<Fix>, fix);
        QFETCH(int, reverseLookups);
        const ScopedTimeScale fast(0.01); // the 8 s become 80 ms
        LoopbackHttpStub stub;
        stub.route(kReverse, LoopbackHttpStub::json(R"({"address":{"city":"Amsterdam","country":"Nederland"}})"));
        int requests = 0;
        // The factory receives the parent MacLocation supplies; the stub's base URL is the target
        // of the reverse lookup that follows a fix.
        MacLocation location([&](QObject *parent) { return new ScriptedSource(ScriptedSource::Script(script), requests, parent); },
                             stub.url(QString()));
        QElapsedTimer clock;
        clock.start();
        const auto found = TestTask::finish(location.once(8));
        QVERIFY(found.done);
        // The value is dereferenced only after done has been verified, so a task that never
        // finished fails on the line above instead.
        QCOMPARE(*found.value, fix);
        QCOMPARE(requests, 1);
        if (ScriptedSource::Script(script) == ScriptedSource::Script::deniedAtOnce)
            QVERIFY2(clock.elapsed() < 80, "a refusal waited for the time-out");
        // 20 ms is longer than errorThenFix's 5 ms gap, so if a late fix were used, its reverse
        // lookup would show in the count below.
        QTest::qWait(20); // a late fix has had its chance
        QCOMPARE(stub.requests(kReverse), reverseLookups);
    }

    void noSourceGivesNothing()
    {
        // A factory returning nullptr means there is no position source; once() must still finish
        // within the 1000 passed to finish, with no fix.
        MacLocation location([](QObject *) { return nullptr; });
        QCOMPARE(*TestTask::finish(location.once(8), 1000).value, std::nullopt);
    }

    // The position goes out rounded to two decimals, with our name and version.
    void reverseQuery()
    {
        LoopbackHttpStub stub;
        stub.route(kReverse, LoopbackHttpStub::json("{}"));
        // Latitude 52.376543 must be sent as "52.38" and longitude -4.899 as "-4.9", both rounded
        // to two places; the empty JSON answer matters only in that it completes the call.
        TestTask::finish(MacLocation::placeName(52.376543, -4.899, stub.url(QString())));
        const LoopbackHttpStub::Request request = stub.received().first();
        QCOMPARE(request.queryItems(), (QList<std::pair<QByteArray, QByteArray>>{
                                           {"format", "jsonv2"}, {"zoom", "10"}, {"lat", "52.38"}, {"lon", "-4.9"}}));
        // The User-Agent must begin with the app's prefix, and the size check below requires a
        // version after it.
        QVERIFY2(request.header("User-Agent").startsWith("Quillmor/"), request.header("User-Agent").constData());
        QVERIFY(request.header("User-Agent").size() > int(qstrlen("Quillmor/")));
    }

    void reverseNames_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("place");
        // Across these rows the choice order is city, then town, village, state, country: the
        // first present, non-empty text value wins.
        QTest::newRow("city") << QByteArray(R"({"address":{"city":"Utrecht","town":"T","state":"S","country":"C"}})") << "Utrecht";
        QTest::newRow("town") << QByteArray(R"({"address":{"town":"Zeist","village":"V","state":"S"}})") << "Zeist";
        QTest::newRow("village") << QByteArray(R"({"address":{"village":"Giethoorn","state":"S"}})") << "Giethoorn";
        QTest::newRow("state") << QByteArray(R"({"address":{"state":"Utrecht","country":"C"}})") << "Utrecht";
        QTest::newRow("country") << QByteArray(R"({"address":{"country":"Nederland"}})") << "Nederland";
        // An empty city string counts as absent, and so does a city given as a number, as in the
        // next row.
        QTest::newRow("empty city skipped") << QByteArray(R"({"address":{"city":"","town":"Zeist"}})") << "Zeist";
        QTest::newRow("city not text") << QByteArray(R"({"address":{"city":5,"country":"C"}})") << "C";
        // An answer without an address, or one that is not JSON, gives an empty name rather than
        // an error.
        QTest::newRow("no address") << QByteArray(R"({"error":"Unable to geocode"})") << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << "";
    }

    void reverseNames()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, place);
        LoopbackHttpStub stub;
        stub.route(kReverse, LoopbackHttpStub::json(body));
        // The coordinates 1, 2 are arbitrary; only the body decides the name.
        QCOMPARE(*TestTask::finish(MacLocation::placeName(1, 2, stub.url(QString()))).value, place);
    }

    void reverseUnreachableGivesEmptyName()
    {
        // closedPort gives a loopback port with nothing listening, so the connection is refused at
        // once.
        const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
        // A refused connection still completes with an empty name instead of throwing.
        QCOMPARE(*TestTask::finish(MacLocation::placeName(1, 2, refused)).value, QString());
    }

    // Where GeoClue is not on the system bus (CI, containers), the real path gives nothing
    // at once rather than after the time-out.
    void realGeoClueWithoutServiceGivesNothing()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Without a connected bus and its interface, GeoClue cannot be present, so the test runs.
        if (bus.isConnected() && bus.interface()) {
            const QString service = QStringLiteral("org.freedesktop.GeoClue2");
            // The test is skipped when the service is running and also when it could be started on
            // demand, since either lets the real path get a position.
            if (bus.interface()->isServiceRegistered(service) || bus.interface()->activatableServiceNames().value().contains(service))
                QSKIP("GeoClue is on this machine's system bus; this test is for machines without it");
        }
        QElapsedTimer clock;
        clock.start();
        // No ScopedTimeScale here, so fix(60) has a full 60 s time-out; finishing under the 10 s
        // bound below proves the missing service was detected at once.
        const auto found = TestTask::finish(MacLocation::fix(60), 20000);
        QVERIFY(found.done);
        QCOMPARE(*found.value, std::nullopt);
        QVERIFY2(clock.elapsed() < 10000, "waited for the time-out");
    }
};

// Registers the class with the shared test main; the moc include supplies the Q_OBJECT code for a
// class defined in a .cpp file.
QUILLMOR_TEST(MacLocationTest)
#include "MacLocationTest.moc"
