/*
 * Tests how AppModel answers pushes that a linked bar sends, and the helpers it uses to read
 * values and disk figures. LinkedModel connects a model to a FakeBar that runs on its own thread.
 * push() sends a push with an id, type and payload, and answerLine(id) returns the exact line the
 * bar received back. answerLineBefore(id, "probe") waits for the answer to a probe push and yields
 * nullopt when no answer for the id came first; the probe also adds one to pushCount. Volume and
 * figure pushes are answered off the main thread, and the model's counters catch up when its
 * events run. Every other push waits for the main thread only up to a time limit.
 */
#include "core/model/LinkedModel.h"
#include "support/AppModelTestAccess.h"

#include "protocol/ActiveLink.h"
#include "protocol/DiveVezLink.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

namespace {

// Returns the "data" object of one answer line. A line that is not a JSON object gives an empty
// object.
QJsonObject payloadOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object().value(QLatin1String("data")).toObject();
}

// Keeps only the captured log lines that report an unhandled push type.
QStringList unhandledLines(const WireLogCapture &capture)
{
    return capture.lines(QStringLiteral("--")).filter(QStringLiteral("unhandled"));
}

} // namespace

class AppModelPushTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the bar gets back for each type, exactly as it arrives, and the one log line of an
    // unknown type.
    void answers_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<QByteArray>("expected"); // empty: no answer at all
        QTest::addColumn<QString>("logged");

        // Undefined means the push carries no payload at all, which differs from an explicit null.
        const QJsonValue none(QJsonValue::Undefined);
        // The keys are given as b, a, but QJsonObject keeps its keys sorted. The echo therefore
        // arrives as a, then b.
        const QJsonObject object{{QStringLiteral("b"), QJsonArray{1, 2}}, {QStringLiteral("a"), QStringLiteral("x")}};
        QTest::newRow("TEST echoes an object") << "TEST" << QJsonValue(object)
                                               << FakeBar::pushAnswerLine("p", "TEST", R"({"a":"x","b":[1,2]})") << QString();
        QTest::newRow("TEST echoes a bare string") << "TEST" << QJsonValue(QStringLiteral("hi")) << FakeBar::pushAnswerLine("p", "TEST", "\"hi\"") << QString();
        // Leaving the payload out and sending null both give an answer with no payload.
        QTest::newRow("TEST without payload") << "TEST" << none << FakeBar::pushAnswerLine("p", "TEST") << QString();
        QTest::newRow("TEST with null") << "TEST" << QJsonValue(QJsonValue::Null) << FakeBar::pushAnswerLine("p", "TEST") << QString();
        QTest::newRow("PC_CONTROL, whatever it asks") << "PC_CONTROL" << QJsonValue(QJsonObject{{QStringLiteral("quillmor"), QStringLiteral("made-up")}})
                                                      << FakeBar::pushAnswerLine("p", "PC_CONTROL") << QString();
        QTest::newRow("PC_CONTROL without payload") << "PC_CONTROL" << none << FakeBar::pushAnswerLine("p", "PC_CONTROL") << QString();
        QTest::newRow("STORAGE") << "STORAGE" << none << FakeBar::pushAnswerLine("p", "STORAGE", "42") << QString();
        QTest::newRow("GET_BRIGHTNESS") << "GET_BRIGHTNESS" << none << FakeBar::pushAnswerLine("p", "GET_BRIGHTNESS", "50") << QString();
        QTest::newRow("SET_BRIGHTNESS echoes") << "SET_BRIGHTNESS" << QJsonValue(30) << FakeBar::pushAnswerLine("p", "SET_BRIGHTNESS", "30") << QString();
        // A brightness that is not a number is answered with 50, not echoed.
        QTest::newRow("SET_BRIGHTNESS of letters") << "SET_BRIGHTNESS" << QJsonValue(QStringLiteral("dim"))
                                                   << FakeBar::pushAnswerLine("p", "SET_BRIGHTNESS", "50") << QString();
        // MODULE_STATE and METRIC are taken without any answer and without a log line.
        QTest::newRow("MODULE_STATE") << "MODULE_STATE" << QJsonValue(QJsonObject{{QStringLiteral("online"), true}}) << QByteArray() << QString();
        QTest::newRow("METRIC") << "METRIC" << none << QByteArray() << QString();
        // Type names are case-sensitive: lower-case cpu is unknown, so it gets no answer and one
        // log line.
        QTest::newRow("cpu in lower case") << "cpu" << none << QByteArray() << "link: unhandled push type cpu";
        // What the bar sends cannot forge a line of its own in the log.
        QTest::newRow("a type with a line break") << "cpu\n-- link: connected" << none << QByteArray()
                                                  << "link: unhandled push type cpu\\n-- link: connected";
    }
    void answers()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, payload);
        QFETCH(QByteArray, expected);
        QFETCH(QString, logged);

        LinkedModel linked;
        QVERIFY(linked.connect());
        const WireLogCapture capture;
        linked.push(QStringLiteral("p"), type, payload);
        // An empty expected answer means none must arrive before the probe's answer.
        if (expected.isEmpty())
            QCOMPARE(linked.answerLineBefore(QStringLiteral("p"), QStringLiteral("probe")), std::nullopt);
        else
            QCOMPARE(linked.answerLine(QStringLiteral("p")), expected);
        QCOMPARE(unhandledLines(capture), logged.isEmpty() ? QStringList() : QStringList{logged});
        // QTRY waits because the counters update on the main thread after the answer has gone out.
        QTRY_COMPARE(linked.model().pushCount(), expected.isEmpty() ? 2 : 1); // the probe counts too
        QVERIFY(linked.model().lastPushAt());
        // Only volume pushes set the volume time stamp.
        QCOMPARE(linked.model().lastVolumePushAt(), std::nullopt);
    }

    void setVolume_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<int>("level");
        // Valid integers are clamped to 0–100, text of digits is read as a number, and a fraction
        // is cut. Letters, an object, a missing payload or a value beyond 64 bits fall back to 50
        // instead of being clamped.
        QTest::newRow("above the range") << QJsonValue(150) << 100;
        QTest::newRow("below the range") << QJsonValue(-5) << 0;
        QTest::newRow("digits as text") << QJsonValue(QStringLiteral("75")) << 75;
        QTest::newRow("a fraction is cut") << QJsonValue(42.9) << 42;
        QTest::newRow("letters") << QJsonValue(QStringLiteral("loud")) << 50;
        QTest::newRow("an object") << QJsonValue(QJsonObject{{QStringLiteral("level"), 10}}) << 50;
        QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << 50;
        QTest::newRow("beyond 64 bits") << QJsonValue(1e300) << 50;
        QTest::newRow("far below") << QJsonValue(-1e300) << 50;
    }
    void setVolume()
    {
        QFETCH(QJsonValue, payload);
        QFETCH(int, level);

        LinkedModel linked;
        QVERIFY(linked.connect());
        linked.push(QStringLiteral("v"), QStringLiteral("SET_VOLUME"), payload);
        QCOMPARE(linked.answerLine(QStringLiteral("v")), FakeBar::pushAnswerLine("v", "SET_VOLUME", QByteArray::number(level)));
        // The audio service holds the level as soon as the answer is out. The output device and
        // the knob volume follow later, so those checks retry.
        QCOMPARE(linked.audio->volume(), level);
        QTRY_COMPARE(linked.output->device()->volume, level); // the device follows
        QTRY_COMPARE(linked.model().lastKnobVolume(), level);
        QCOMPARE(linked.model().pushCount(), 1);
        QVERIFY(linked.model().lastVolumePushAt());
    }

    void getVolume_data()
    {
        QTest::addColumn<int>("deviceVolume"); // -1: the device has no volume control
        QTest::addColumn<QByteArray>("answered");
        QTest::newRow("the device's volume") << 37 << QByteArray("37");
        QTest::newRow("no volume control") << -1 << QByteArray("50");
    }
    void getVolume()
    {
        QFETCH(int, deviceVolume);
        QFETCH(QByteArray, answered);

        // A negative table value means no volume control, which is passed to LinkedModel as
        // nullopt. The answer then falls back to 50.
        LinkedModel linked(deviceVolume < 0 ? std::nullopt : std::optional<int>(deviceVolume));
        QVERIFY(linked.connect());
        linked.push(QStringLiteral("g"), QStringLiteral("GET_VOLUME"));
        QCOMPARE(linked.answerLine(QStringLiteral("g")), FakeBar::pushAnswerLine("g", "GET_VOLUME", answered));
        QTRY_COMPARE(linked.model().pushCount(), 1);
        QVERIFY(linked.model().lastVolumePushAt());
        // Reading the volume does not count as a knob change.
        QCOMPARE(linked.model().lastKnobVolume(), std::nullopt);
    }

    // The volume pushes never wait for the user interface: both are answered while the main
    // thread runs no event at all; the counters catch up afterwards.
    void volumeIsAnsweredWhileTheMainThreadIsBlocked()
    {
        LinkedModel linked;
        QVERIFY(linked.connect());
        linked.push(QStringLiteral("g"), QStringLiteral("GET_VOLUME"));
        linked.push(QStringLiteral("s"), QStringLiteral("SET_VOLUME"), 64);

        QList<QByteArray> answered;
        // The loop runs for at least 500 ms and then until both answers are in or 10 s have
        // passed. The main thread sleeps the whole time, so any answer must come from another
        // thread.
        const QDeadlineTimer atLeast(500);
        const QDeadlineTimer atMost(10000);
        while (!atLeast.hasExpired() || (answered.size() < 2 && !atMost.hasExpired())) {
            QThread::msleep(20); // blocked: no event of this thread runs
            answered = linked.answerLines();
        }
        QCOMPARE(answered, (QList<QByteArray>{FakeBar::pushAnswerLine("g", "GET_VOLUME", "37"), FakeBar::pushAnswerLine("s", "SET_VOLUME", "64")}));
        // While the main thread was blocked, no counter moved.
        QCOMPARE(linked.model().pushCount(), 0);
        QCOMPARE(linked.model().lastKnobVolume(), std::nullopt);

        QTRY_COMPARE(linked.model().pushCount(), 2);
        QCOMPARE(linked.model().lastKnobVolume(), 64);
    }

    // This computer's figures do not wait for the user interface either.
    void figuresAreAnsweredWhileTheMainThreadIsBlocked()
    {
        LinkedModel linked;
        QVERIFY(linked.connect());
        // Each figure push uses its type as its id, so the answers can be matched by id below.
        const QStringList types{QStringLiteral("CPU"), QStringLiteral("MEMORY"), QStringLiteral("STORAGE"), QStringLiteral("NETWORK")};
        for (const QString &type : types)
            linked.push(type, type);

        QList<QByteArray> answered;
        const QDeadlineTimer atLeast(500);
        const QDeadlineTimer atMost(10000);
        while (!atLeast.hasExpired() || (answered.size() < types.size() && !atMost.hasExpired())) {
            QThread::msleep(20); // blocked: no event of this thread runs
            answered = linked.answerLines();
        }
        QCOMPARE(answered.size(), types.size());
        // The answers arrive in the order the pushes were sent.
        for (qsizetype i = 0; i < types.size(); ++i)
            QCOMPARE(QJsonDocument::fromJson(answered.at(i)).object().value(QLatin1String("id")).toString(), types.at(i));
        QCOMPARE(answered.at(2), FakeBar::pushAnswerLine("STORAGE", "STORAGE", "42"));
        QCOMPARE(linked.model().pushCount(), 0);

        QTRY_COMPARE(linked.model().pushCount(), 4);
    }

    // Every other push waits for the main thread, but only so long: a stuck main thread
    // costs that push its answer, not the link.
    void aStuckMainThreadCostsOnlyThatAnswer()
    {
        LinkedModel linked;
        QVERIFY(linked.connect());
        {
            const ScopedTimeScale fast(0.01); // the answer wait of 5 s becomes 50 ms
            linked.push(QStringLiteral("late"), QStringLiteral("TEST"), 1);
            // Blocked until the link holds the push, then well past the answer wait.
            const QDeadlineTimer atMost(10000);
            // Polls until the link reports that it holds the push. The 500 ms sleep after that
            // lasts far longer than the scaled 50 ms answer wait.
            while (linked.model().activeLink().pushesHandled() == 0 && !atMost.hasExpired())
                QThread::msleep(10);
            QThread::msleep(500);
        }
        // The late push gets no answer, yet the probe after it is answered normally, so the link
        // survived the stuck main thread.
        QCOMPARE(linked.answerLineBefore(QStringLiteral("late"), QStringLiteral("probe")), std::nullopt);
        QCOMPARE(linked.answerLine(QStringLiteral("probe")), FakeBar::pushAnswerLine("probe", "TEST"));
        // The late push was given up before the main thread came to it.
        QCOMPARE(linked.model().pushCount(), 1);
    }

    void figuresOfThisComputer()
    {
        LinkedModel linked;
        QVERIFY(linked.connect());
        linked.push(QStringLiteral("c"), QStringLiteral("CPU"));
        linked.push(QStringLiteral("m"), QStringLiteral("MEMORY"));
        linked.push(QStringLiteral("n"), QStringLiteral("NETWORK"));
        // CPU and memory must each be answered with a whole number from 0 to 100. A missing answer
        // parses to an empty object, and VERIFY2 then fails naming the id.
        for (const QString &id : {QStringLiteral("c"), QStringLiteral("m")}) {
            const QJsonValue percent = payloadOf(linked.answerLine(id).value_or(QByteArray())).value(QLatin1String("payload"));
            QVERIFY2(percent.isDouble() && percent.toDouble() == percent.toInteger(), qPrintable(id));
            QVERIFY(percent.toInteger() >= 0 && percent.toInteger() <= 100);
        }
        const QJsonObject totals = payloadOf(linked.answerLine(QStringLiteral("n")).value_or(QByteArray())).value(QLatin1String("payload")).toObject();
        // The network answer holds exactly these two keys, listed in QJsonObject's sorted order.
        QCOMPARE(totals.keys(), (QStringList{QStringLiteral("totalReceived"), QStringLiteral("totalSent")}));
        // A default of -1 makes a missing or non-integer total fail the check.
        QVERIFY(totals.value(QLatin1String("totalReceived")).toInteger(-1) >= 0);
        QVERIFY(totals.value(QLatin1String("totalSent")).toInteger(-1) >= 0);
    }

    // A bar without a stored token cannot be linked: the link to the one before ends.
    void selectingABarWithoutTokenStopsTheLink()
    {
        LinkedModel linked;
        QVERIFY(linked.connect());
        // The second bar is paired with an empty token, so the model has nothing to authenticate
        // with.
        linked.fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("No token"), FakeBar::host(), QString(64, u'B'), {});
        AppModel &model = linked.model();
        // Setting the paired list and the selection directly triggers the selection rule without a
        // pairing.
        AppModelTestAccess::setPaired(model, linked.fixture.store->pairedDiveVezs());
        AppModelTestAccess::setSelectedSerial(model, QStringLiteral("BAR00002"));
        QCOMPARE(model.link(), DiveVezLink::State::stopped());
        QVERIFY(!model.activeLink().isRunning());
        // The open-connection count is read inside the fake bar's own thread through run().
        const auto openConnections = [&linked] {
            int open = 0;
            linked.bar.run([&open](FakeBar &fake) { open = fake.openConnectionCount(); });
            return open;
        };
        // Other calls to the bar the connection started (the page shown after connecting)
        // end within their own time-outs; the link's connection must end with them. One
        // moment with nothing open proves it: a short call made for the newly selected bar
        // may open a connection of its own afterwards, and the link stays stopped below.
        bool allClosedOnce = false;
        // The flag latches: once a moment with no open connection has been seen, later connections
        // opened for the newly selected bar cannot undo the pass.
        const auto closedOnce = [&] { return allClosedOnce = allClosedOnce || openConnections() == 0; };
        QTRY_VERIFY_WITH_TIMEOUT(closedOnce(), 20000);
        // The short wait lets any late state report from the old link arrive before the final
        // check.
        QTest::qWait(100);
        QCOMPARE(model.link(), DiveVezLink::State::stopped()); // no late report of the old link shows
    }

    // Values the bar sends, as they arrive on the wire.
    void intValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("some");
        QTest::addColumn<qint64>("value");
        QTest::newRow("an integer") << QByteArray("7") << true << qint64(7);
        // This value lies beyond 2^53, so reading it through a double would lose its last digit.
        // The row requires every digit to be kept.
        QTest::newRow("every digit of a large integer") << QByteArray("9007199254740993") << true << qint64(9007199254740993);
        QTest::newRow("a negative fraction is cut toward zero") << QByteArray("-42.9") << true << qint64(-42);
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << false << qint64(0);
        // Text needs an exact integer form: a leading sign is allowed, but blanks and fractions
        // are not. Text one past the 64-bit maximum is rejected.
        QTest::newRow("text with a plus") << QByteArray("\"+7\"") << true << qint64(7);
        QTest::newRow("text with a minus") << QByteArray("\"-12\"") << true << qint64(-12);
        QTest::newRow("text with a blank") << QByteArray("\" 7\"") << false << qint64(0);
        QTest::newRow("text of a fraction") << QByteArray("\"7.5\"") << false << qint64(0);
        QTest::newRow("the largest text") << QByteArray("\"9223372036854775807\"") << true << qint64(9223372036854775807);
        QTest::newRow("text beyond 64 bits") << QByteArray("\"9223372036854775808\"") << false << qint64(0);
        // Booleans, null, malformed JSON and empty input give no value.
        QTest::newRow("a Boolean") << QByteArray("true") << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
        QTest::newRow("not JSON") << QByteArray("{oops") << false << qint64(0);
        QTest::newRow("nothing") << QByteArray() << false << qint64(0);
    }
    void intValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, some);
        QFETCH(qint64, value);
        // The raw bytes are parsed with DiveVezLink::value() first, then read with intValue(),
        // matching the path a wire value takes.
        QCOMPARE(AppModel::intValue(DiveVezLink::value(json)), some ? std::optional<qint64>(value) : std::nullopt);
    }

    void diskUseOfAVolume()
    {
        // A path that does not exist reports 0% used instead of failing.
        QCOMPARE(AppModel::diskUsedPercentOf(TestEnvironment::root() + QStringLiteral("/no/such/folder")), 0);
        const int used = AppModel::diskUsedPercentOf(TestEnvironment::root());
        QVERIFY(used >= 0 && used <= 100);
    }
};

QUILLMOR_TEST(AppModelPushTest)
#include "AppModelPushTest.moc"
