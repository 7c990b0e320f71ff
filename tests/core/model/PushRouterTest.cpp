/*
 * Checks PushRouter in several ways. A handler registered for a push type runs on the thread it
 * asked for, and its return value becomes the answer the bar receives. The model's own table of
 * types, threads and commands is checked, as are the refusal of duplicate or empty registrations
 * and running commands by exact name. Network byte totals must be answered without rounding. Most
 * cases go through a LinkedModel. The network case builds a RoutedLink whose router alone answers,
 * with ThisComputerFigures reading a /proc tree written into a temporary directory.
 */
#include "core/model/LinkedModel.h"

#include "core/PushRouter.h"
#include "core/ThisComputerFigures.h"
#include "foundation/BarIoThread.h"
#include "protocol/DiveVezLink.h"
#include "support/FakeBarThread.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

using Thread = PushRouter::Thread;

// What a handler saw, written on whichever thread it ran.
struct Seen {
    // Guards the fields below, since the handler may write them on the bar I/O thread while the
    // test reads them on the main thread.
    QMutex lock;
    int calls = 0;
    QThread *thread = nullptr;
    PushRouter::Payload payload;
};

// A router of its own behind a link to a fake bar, as an area would use one.
struct RoutedLink {
    PushRouter router;
    FakeBarThread bar;
    BarIoThread io;
    DiveVezLink *link = nullptr;

    // The link is made on this thread and then moved to the I/O thread, where it lives from then
    // on.
    RoutedLink()
        : link(new DiveVezLink(FakeBar::host(), QStringLiteral("fake-bar-token"), bar.identity().fingerprint, bar.port()))
    {
        link->moveToThread(io.thread());
    }
    ~RoutedLink()
    {
        // The router is retired from the link first. The link is then deleted on its own thread,
        // and the blocking call waits until that is done, before the members are destroyed.
        router.retireLink();
        QMetaObject::invokeMethod(io.context(), [this] { delete link; }, Qt::BlockingQueuedConnection);
    }
    bool start()
    {
        // The router's handler is what answers every push this link receives.
        link->start({}, router.handlerForLink());
        return QTest::qWaitFor([this] { return link->state() == DiveVezLink::State::connected(); }, 10000);
    }
    // The answer lines the bar received, in order.
    QList<QByteArray> answers()
    {
        QList<QByteArray> lines;
        bar.run([&lines](FakeBar &fake) {
            for (const QByteArray &line : fake.receivedLines()) {
                // A plain text match on the serialized line, so it counts a line only when the act
                // field comes first and the code is 200.
                if (line.contains("\"code\":200") && line.startsWith("{\"act\":1000000"))
                    lines.append(line);
            }
        });
        return lines;
    }
};

// One line of /proc/net/dev for an interface: received bytes first, sent bytes ninth.
QByteArray netDevLine(const QByteArray &name, const QByteArray &received, const QByteArray &sent)
{
    // An interface name, the received bytes, seven fields, the sent bytes and seven more, for
    // example "eth0: 0 1 0 0 0 0 0 0 1234 1 0 0 0 0 0 0".
    return name + ": " + received + " 1 0 0 0 0 0 0 " + sent + " 1 0 0 0 0 0 0\n";
}

} // namespace

class PushRouterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A type registered by an area reaches its handler on the thread it asked for, with the
    // payload decoded by the link; the handler's value is the answer, and the push is noted.
    void eachTypeReachesItsHandler_data()
    {
        QTest::addColumn<int>("thread");
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<QByteArray>("answered");

        const QJsonValue none(QJsonValue::Undefined);
        const QJsonObject object{{QStringLiteral("b"), QJsonArray{1, 2}}, {QStringLiteral("a"), QStringLiteral("x/y")}};
        // Every payload kind is run once for each thread.
        for (const Thread thread : {Thread::bar, Thread::main}) {
            const char *on = thread == Thread::bar ? "bar I/O thread: " : "main thread: ";
            // The expected answer has its keys sorted and the slash escaped.
            QTest::addRow("%san object", on) << int(thread) << QJsonValue(object) << QByteArray(R"({"a":"x\/y","b":[1,2]})");
            // 2^53 + 1 must come back exact, though a double would turn it into ...992.
            QTest::addRow("%sa bare number", on) << int(thread) << QJsonValue(9007199254740993LL) << QByteArray("9007199254740993");
            QTest::addRow("%sa text", on) << int(thread) << QJsonValue(QStringLiteral("75")) << QByteArray("\"75\"");
            // Null and a missing payload both expect an empty answer argument, while the handler
            // still sees them differently.
            QTest::addRow("%snull", on) << int(thread) << QJsonValue(QJsonValue::Null) << QByteArray();
            QTest::addRow("%sno payload", on) << int(thread) << none << QByteArray();
        }
    }
    void eachTypeReachesItsHandler()
    {
        QFETCH(int, thread);
        QFETCH(QJsonValue, payload);
        QFETCH(QByteArray, answered);

        LinkedModel linked;
        QVERIFY(linked.connect());
        auto seen = std::make_shared<Seen>();
        // The handler records under the lock and answers with the payload, or null when there is
        // none.
        QVERIFY(linked.model().pushRouter().registerPush(QStringLiteral("AREA_ECHO"), Thread(thread), [seen](const PushRouter::Payload &handed) {
            QMutexLocker locked(&seen->lock);
            ++seen->calls;
            seen->thread = QThread::currentThread();
            seen->payload = handed;
            return handed.value_or(QJsonValue(QJsonValue::Null));
        }));

        linked.push(QStringLiteral("e"), QStringLiteral("AREA_ECHO"), payload);
        QCOMPARE(linked.answerLine(QStringLiteral("e")), FakeBar::pushAnswerLine("e", "AREA_ECHO", answered));
        {
            QMutexLocker locked(&seen->lock);
            QCOMPARE(seen->calls, 1);
            // A main-thread handler must run on the test's thread, and a bar handler on the
            // fixture's bar I/O thread.
            QCOMPARE(seen->thread, Thread(thread) == Thread::main ? QThread::currentThread() : linked.fixture.barIo.thread());
            // A missing payload reaches the handler as none, not as an undefined value.
            QCOMPARE(seen->payload, payload.isUndefined() ? std::nullopt : std::optional<QJsonValue>(payload));
        }
        // Polls, since the push may be counted after the answer is sent.
        QTRY_COMPARE(linked.model().pushCount(), 1);
    }

    // Where each of the model's own answers is made: this computer's figures and the volume
    // on the bar I/O thread, the rest on the main thread; and the PC-control commands.
    void theModelsTable()
    {
        AppModelFixture fixture;
        // A bare fixture is enough, because only the table is read and no bar is linked.
        PushRouter &router = fixture.makeModel().pushRouter();
        const QStringList onBar{"CPU", "GET_VOLUME", "MEMORY", "NETWORK", "SET_VOLUME", "STORAGE"};
        const QStringList onMain{"GET_BRIGHTNESS", "METRIC", "MODULE_STATE", "PC_CONTROL", "SET_BRIGHTNESS", "TEST"};
        for (const QString &type : onBar)
            QCOMPARE(router.threadOf(type), Thread::bar);
        for (const QString &type : onMain)
            QCOMPARE(router.threadOf(type), Thread::main);
        // The two lists together cover every registered type.
        QCOMPARE(router.pushTypes().size(), onBar.size() + onMain.size());
        QCOMPARE(router.commands(), (QStringList{"music.next", "music.playpause", "music.previous", "mute", "next", "page.default",
                                                  "page.quillmor", "previous"}));
        // Lookup is case-sensitive: "cpu" is not found.
        QCOMPARE(router.threadOf(QStringLiteral("cpu")), std::nullopt);
    }

    // A second owner of a type or command would leave one of them unanswered for good: the
    // second registration is refused, loudly, and the first stays.
    void aSecondRegistrationIsRefused_data()
    {
        QTest::addColumn<bool>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::newRow("push type") << false << "CPU" << "push type CPU is registered already; the second registration is refused";
        QTest::newRow("command") << true << "next" << "PC-control command next is registered already; the second registration is refused";
        QTest::newRow("empty push type") << false << "" << "an empty push type cannot be registered";
        QTest::newRow("empty command") << true << "" << "an empty PC-control command cannot be registered";
    }
    void aSecondRegistrationIsRefused()
    {
        QFETCH(bool, command);
        QFETCH(QString, name);
        QFETCH(QString, warning);

        PushRouter router;
        int firstRuns = 0;
        // For an empty name there is no first registration, and only the refusal is checked.
        if (!name.isEmpty()) {
            QVERIFY(command ? router.registerCommand(name, [&firstRuns](const QJsonObject &) { ++firstRuns; })
                            : router.registerPush(name, Thread::bar, [](const PushRouter::Payload &) { return QJsonValue(1); }));
        }
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The second registration asks for a different thread and handler, so the checks below
        // show that the first one is still in place.
        QVERIFY(command ? !router.registerCommand(name, [](const QJsonObject &) {})
                        : !router.registerPush(name, Thread::main, [](const PushRouter::Payload &) { return QJsonValue(2); }));
        if (name.isEmpty())
            return;
        if (command) {
            // The command reaches the first handler only.
            QVERIFY(router.runCommand(name, {}));
            QCOMPARE(firstRuns, 1);
        } else {
            QCOMPARE(router.threadOf(name), Thread::bar);
        }
    }

    void commandsRunByName()
    {
        PushRouter router;
        QJsonObject given;
        QVERIFY(router.registerCommand(QStringLiteral("cube.next"), [&given](const QJsonObject &payload) { given = payload; }));
        const QJsonObject payload{{QStringLiteral("quillmor"), QStringLiteral("cube.next")}};
        QVERIFY(router.runCommand(QStringLiteral("cube.next"), payload));
        QCOMPARE(given, payload);
        // A name that differs only in case is not found, and runCommand returns false.
        QVERIFY(!router.runCommand(QStringLiteral("cube.Next"), payload));
    }

    // The byte totals are unsigned 64-bit: beyond 2^53 a double, and beyond 2^63 a QJsonValue,
    // would round them. The bar gets every digit.
    void networkTotalsAreAnsweredDigitForDigit_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("sent");
        // 2^53 + 1 and 2^53 + 3, which a double cannot hold.
        QTest::newRow("above 2^53") << QByteArray("9007199254740993") << QByteArray("9007199254740995");
        // 2^63 + 1 and 2^64 − 1, the largest unsigned 64-bit value, both beyond a signed 64-bit
        // integer.
        QTest::newRow("above 2^63") << QByteArray("9223372036854775809") << QByteArray("18446744073709551615");
        QTest::newRow("small") << QByteArray("0") << QByteArray("1234");
    }
    void networkTotalsAreAnsweredDigitForDigit()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, sent);

        const QTemporaryDir proc;
        const QTemporaryDir sys;
        QVERIFY(QDir(proc.path()).mkpath(QStringLiteral("net")));
        QFile dev(proc.filePath(QStringLiteral("net/dev")));
        QVERIFY(dev.open(QIODevice::WriteOnly));
        dev.write("Inter-|   Receive                            |  Transmit\n"
                  " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n");
        dev.write(netDevLine("lo", "999", "999")); // never counted
        dev.write(netDevLine("eth0", received, sent));
        dev.close();

        RoutedLink routed;
        // The figures read the temporary /proc and /sys roots and report disk use as 42.
        ThisComputerFigures::registerAnswers(routed.router, std::make_shared<ThisComputerFigures>([] { return 42; }, proc.path(), sys.path()));
        QVERIFY(routed.start());
        // A NETWORK push with no payload.
        routed.bar.post([](FakeBar &fake) { fake.pushMessage(QStringLiteral("n"), QStringLiteral("NETWORK")); });
        QTRY_COMPARE(routed.answers().size(), 1);
        // The totals are bare JSON numbers with every digit and are eth0's alone.
        QCOMPARE(routed.answers().first(),
                 FakeBar::pushAnswerLine("n", "NETWORK", "{\"totalReceived\":" + received + ",\"totalSent\":" + sent + "}"));
    }
};

QUILLMOR_TEST(PushRouterTest)
#include "PushRouterTest.moc"
