/*
 * Tests how a connected DiveVezClient exchanges newline-framed JSON with a fake bar. It covers the
 * frame layout and its identifiers, a request that matches its reply by exact id, reads with zero
 * or expired time, collect windows, and lines split across reads or ended by CRLF. It also covers
 * end of stream and close() waking waiting readers, the order readers are served in, the
 * line-length limit, intOf's number conversion, random bytes from the peer, and use from another
 * thread. Linked builds each connected pair, and TestTask runs the client's coroutines and hands
 * back a value or an error.
 */
#include "protocol/DiveVezClient.h"
#include "support/FakeBar.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {
// A client connected to a fake bar, and the bar's end of that connection.
struct Linked {
    // The bar is declared before the client, so it is built first and its port and fingerprint are
    // ready for the client's initializer; the client is destroyed first.
    FakeBar bar;
    std::unique_ptr<DiveVezClient> client;
    // Points at the bar's side of the single connection; the bar keeps ownership.
    FakeBarConnection *peer = nullptr;

    Linked()
        : client(std::make_unique<DiveVezClient>(FakeBar::host(), bar.identity().fingerprint, bar.port()))
    {
        const auto connected = TestTask::finish(client->connect());
        // Both the client's connect and the bar's accept must be seen; qFatal ends the run because
        // no test can go on without a link.
        if (!connected.value || !QTest::qWaitFor([this] { return bar.connectionCount() == 1; }))
            qFatal("could not connect to the fake bar: %s", qPrintable(connected.errorText()));
        peer = bar.lastConnection();
    }
};

// A reader that finished with no line.
const std::optional<std::optional<QByteArray>> kNoLine{std::in_place};

// Anything that is not a JSON object, including bad JSON, yields an empty object.
QJsonObject objectOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

QByteArray jsonLine(const QJsonObject &object)
{
    // The compact form has no trailing newline, so callers add '\n' themselves.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class ClientExchangeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frameOnTheWire()
    {
        WireLogCapture wire;
        Linked link;
        // fire sends a frame and finishes without waiting for any reply.
        QVERIFY(!TestTask::finish(link.client->fire(Proto::actGetDevice)).error);
        QVERIFY(!TestTask::finish(link.client->fire(Proto::actReadProp, QJsonObject{{"path", "/sdcard/a"}})).error);
        QTRY_COMPARE(link.bar.receivedLines().size(), 2);

        // With no data the frame carries "data":null. Keys come out in the order act, data, id,
        // and the id is 32 lower-case hex digits.
        const QRegularExpression nullData(QRegularExpression::anchoredPattern("\\{\"act\":1300,\"data\":null,\"id\":\"[0-9a-f]{32}\"\\}"));
        QVERIFY2(nullData.match(QString::fromUtf8(link.bar.receivedLines().at(0))).hasMatch(), link.bar.receivedLines().at(0).constData());
        const QByteArray second = link.bar.receivedLines().at(1);
        // The slash goes out escaped as \/, and parsing the line gives back /sdcard/a.
        QVERIFY2(second.startsWith("{\"act\":30200,\"data\":{\"path\":\"\\/sdcard\\/a\"},\"id\":\""), second.constData());
        QCOMPARE(objectOf(second).value("data").toObject().value("path").toString(), QStringLiteral("/sdcard/a"));
        // Each sent frame is logged under ">>" exactly as it went out.
        QCOMPARE(wire.lines(">>"), (QStringList{QString::fromUtf8(link.bar.receivedLines().at(0)), QString::fromUtf8(second)}));
    }

    void identifiersAreFreshLowerCaseHex()
    {
        const QString a = DiveVezClient::newIdentifier();
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern("[0-9a-f]{32}")).match(a).hasMatch());
        QVERIFY(a != DiveVezClient::newIdentifier());
    }

    void requestTakesTheReplyWithItsId()
    {
        Linked link;
        // Before the real reply, the handler sends a push of another act, the same act with the id
        // upper-cased, a line that is not JSON and a numeric id. The request passes over all of
        // them, so the id must match exactly as a string.
        link.bar.on(Proto::actGetDiveVezConfig, [](FakeBarConnection &peer, const QJsonObject &frame) {
            const QString id = frame.value("id").toString();
            peer.sendJson({{"act", Proto::actPushMessage}, {"id", "push-1"}});
            peer.sendJson({{"act", Proto::actGetDiveVezConfig}, {"id", id.toUpper()}, {"code", 500}});
            peer.sendLine("not json at all");
            peer.sendJson({{"act", Proto::actGetDiveVezConfig}, {"id", 7}, {"code", 501}});
            peer.reply(frame, {{"data", "mine"}});
            // This line comes after the reply and must still be waiting for the next reader.
            peer.sendJson({{"act", 1}, {"id", "after"}});
        });
        // The last argument is the wait in seconds. The value nests two optionals: whether the
        // task gave a result, and whether a line was found.
        const auto reply = TestTask::finish(link.client->request(Proto::actGetDiveVezConfig, QJsonObject{{"type", "BASE_SET"}}, 5));
        QVERIFY(reply.value && *reply.value);
        QCOMPARE(objectOf(**reply.value).value("data").toString(), QStringLiteral("mine"));
        // The lines before the reply were consumed; the one after it is still there.
        const auto next = TestTask::finish(link.client->nextLine(5));
        QCOMPARE(objectOf(next.value->value()).value("id").toString(), QStringLiteral("after"));
    }

    void requestWithoutTimeReadsNothing()
    {
        Linked link;
        link.peer->sendJson({{"act", 1}, {"id", "waiting"}});
        QTest::qWait(50); // the line is now pending in the client
        QElapsedTimer clock;
        clock.start();
        // With zero time, the frame is still sent, but the request reads nothing and ends at once;
        // the pending "waiting" line stays for nextLine.
        const auto reply = TestTask::finish(link.client->request(Proto::actGetDevice, QJsonValue(), 0));
        QCOMPARE(reply.value, kNoLine);
        QVERIFY(clock.elapsed() < 1000);
        QTRY_COMPARE(link.bar.received(Proto::actGetDevice).size(), 1);
        const auto next = TestTask::finish(link.client->nextLine(5));
        QCOMPARE(objectOf(next.value->value()).value("id").toString(), QStringLiteral("waiting"));
    }

    void silentBarGivesNoReply()
    {
        Linked link; // connected with the whole time-outs: a busy machine may need them
        ScopedTimeScale fast(0.02); // 5 s -> 100 ms
        link.bar.answer(Proto::actGetDevice, {}, 1000); // far too late
        QElapsedTimer clock;
        clock.start();
        const auto reply = TestTask::finish(link.client->request(Proto::actGetDevice, QJsonValue(), 5));
        // The reply is due only after the shortened wait, so the request ends with no line, and a
        // timeout does not close the client.
        QCOMPARE(reply.value, kNoLine);
        QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!link.client->isClosed());
    }

    void collectGathersOneActForTheWholeWindow()
    {
        Linked link;
        ScopedTimeScale fast(0.1); // 3 s -> 300 ms
        link.bar.on(Proto::actModuleStartDiscovery, [](FakeBarConnection &peer, const QJsonObject &) {
            peer.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", 1}});
            peer.sendJson({{"act", Proto::actGetDevice}, {"data", 2}});
            // This act is the text "30102", and it is still collected beside data 1 while the
            // actGetDevice line is not. An act given as a numeric string matches like the number,
            // as the intOf rows suggest.
            peer.sendJson({{"act", "30102"}, {"data", 3}});
        });
        QVERIFY(!TestTask::finish(link.client->fire(Proto::actModuleStartDiscovery)).error);
        QElapsedTimer clock;
        clock.start();
        const auto found = TestTask::finish(link.client->collect(Proto::actModuleDiscoveryReplay, 3));
        // collect waits out its whole window even after matches arrive; 290 ms leaves margin below
        // the scaled 300 ms.
        QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(found.value->size(), 2);
        QCOMPARE(objectOf(found.value->at(0)).value("data").toInt(), 1);
        QCOMPARE(objectOf(found.value->at(1)).value("data").toInt(), 3);
    }

    void collectWithoutTimeDropsNothing()
    {
        Linked link;
        link.peer->sendJson({{"act", Proto::actModuleDiscoveryReplay}});
        QTest::qWait(50);
        // A zero window gives an empty list at once and leaves the pending line for nextLine.
        const auto found = TestTask::finish(link.client->collect(Proto::actModuleDiscoveryReplay, 0));
        QCOMPARE(found.value, std::optional<QList<QByteArray>>(QList<QByteArray>()));
        QVERIFY(TestTask::finish(link.client->nextLine(5)).value->has_value());
    }

    void linesSurviveTheEndOfTheStream()
    {
        Linked link;
        link.peer->sendRaw("{\"n\":1}\n{\"n\":2}\r\n\n{\"n\":");
        link.peer->close();
        QTRY_VERIFY(link.client->isClosed());
        QCOMPARE(objectOf(TestTask::finish(link.client->nextLine(5)).value->value()).value("n").toInt(), 1);
        QCOMPARE(objectOf(TestTask::finish(link.client->nextLine(5)).value->value()).value("n").toInt(), 2);
        QElapsedTimer clock;
        clock.start();
        // Once the buffered lines are used up on a closed stream, a read ends at once with no line
        // instead of waiting its 5 s.
        QCOMPARE(TestTask::finish(link.client->nextLine(5)).value, kNoLine);
        QVERIFY(clock.elapsed() < 1000);
        // Sending still reaches the dead connection, which reports its own error.
        const auto sent = TestTask::finish(link.client->fire(Proto::actGetDevice));
        QVERIFY(sent.error && sent.error->kind() == DiderOroError::Kind::tlsFailed);
    }

    void endOfStreamWakesWaitingReaders()
    {
        Linked link;
        // A bare reader and a request both wait up to 60 s; the peer's close must end both right
        // away with no line.
        const auto first = TestTask::start(link.client->nextLine(60));
        const auto second = TestTask::start(link.client->request(Proto::actGetDevice, QJsonValue(), 60));
        QTRY_COMPARE(link.bar.received(Proto::actGetDevice).size(), 1);
        link.peer->close();
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, kNoLine);
        QCOMPARE(second->value, kNoLine);
    }

    void closeWakesReadersAndKeepsPendingLines()
    {
        Linked link;
        link.peer->sendJson({{"n", 1}});
        QTest::qWait(50);
        QVERIFY(TestTask::finish(link.client->nextLine(5)).value->has_value());
        const auto waiting = TestTask::start(link.client->nextLine(60));
        link.peer->sendRaw("{\"n\":2}\n{\"n\":3}\n");
        QTRY_VERIFY(waiting->done); // served by the first of them
        link.client->close();
        QCOMPARE(objectOf(TestTask::finish(link.client->nextLine(5)).value->value()).value("n").toInt(), 3);
        // Once the buffer is empty, a reader started after close() ends with no line.
        const auto late = TestTask::start(link.client->nextLine(60));
        QTRY_VERIFY(late->done);
        QCOMPARE(late->value, kNoLine);
        // After the client's own close(), fire fails with notConnected, unlike the tlsFailed seen
        // after the peer closes.
        QCOMPARE(TestTask::finish(link.client->fire(1)).error, DiderOroError::notConnected());
        link.client->close(); // twice is fine
    }

    void readersAreServedOldestFirst()
    {
        Linked link;
        // a is started first, so it gets the first line.
        const auto a = TestTask::start(link.client->nextLine(60));
        const auto b = TestTask::start(link.client->nextLine(60));
        link.peer->sendRaw("{\"n\":1}\n{\"n\":2}\n");
        QTRY_VERIFY(a->done && b->done);
        QCOMPARE(objectOf(a->value->value()).value("n").toInt(), 1);
        QCOMPARE(objectOf(b->value->value()).value("n").toInt(), 2);
    }

    void partialLinesAcrossReads()
    {
        Linked link;
        const auto first = TestTask::start(link.client->nextLine(60));
        link.peer->sendRaw("{\"act\":");
        QTest::qWait(30);
        // A lone carriage return does not end the line. The reader is served only once the newline
        // arrives, and the CR is not part of the line.
        link.peer->sendRaw("1}\r");
        QTest::qWait(30);
        QVERIFY(!first->done);
        link.peer->sendRaw("\n{\"act\":2}\n{\"a");
        QTRY_VERIFY(first->done);
        QCOMPARE(first->value->value(), QByteArray("{\"act\":1}"));
        QCOMPARE(TestTask::finish(link.client->nextLine(5)).value->value(), QByteArray("{\"act\":2}"));
        // The fragment {"a has no newline, so a 0.05 s read ends with nothing.
        QCOMPARE(TestTask::finish(link.client->nextLine(0.05)).value, kNoLine);
    }

    void manyLinesInOneWrite()
    {
        Linked link;
        QByteArray burst;
        // 5000 lines of over 200 bytes each, about 1 MB in one write, must come out whole and in
        // order across many socket reads.
        for (int i = 0; i < 5000; ++i)
            burst += jsonLine({{"n", i}, {"pad", QString(200, QLatin1Char('x'))}}) + '\n';
        link.peer->sendRaw(burst);
        for (int i = 0; i < 5000; ++i) {
            const auto line = TestTask::finish(link.client->nextLine(5));
            QVERIFY(line.value && *line.value);
            QCOMPARE(objectOf(**line.value).value("n").toInt(), i);
        }
    }

    void receivedLinesAreLogged()
    {
        WireLogCapture wire;
        Linked link;
        // CRLF is stripped, empty lines are neither logged nor delivered, and a line that is not
        // valid UTF-8 is logged as "<binary>". That is why two reads use up the input.
        link.peer->sendRaw("{\"a\":1}\r\n\n\n" + QByteArray("\xff\xfe", 2) + "\n");
        QVERIFY(TestTask::finish(link.client->nextLine(5)).value->has_value());
        QVERIFY(TestTask::finish(link.client->nextLine(5)).value->has_value());
        QCOMPARE(wire.lines("<<"), (QStringList{"{\"a\":1}", "<binary>"}));
    }

    void lineAtTheLimitIsDelivered()
    {
        Linked link;
        // One quote plus maxLineBytes - 1 letters makes a line of exactly maxLineBytes bytes
        // before the newline, and it is delivered whole.
        const QByteArray line = "\"" + QByteArray(DiveVezClient::maxLineBytes - 1, 'z');
        link.peer->sendRaw(line + '\n');
        const auto got = TestTask::finish(link.client->nextLine(10));
        QVERIFY(got.value && *got.value);
        QCOMPARE((*got.value)->size(), DiveVezClient::maxLineBytes);
        QVERIFY(!link.client->isClosed());
    }

    void overlongLineClosesTheClient()
    {
        WireLogCapture wire;
        Linked link;
        link.peer->sendRaw("{\"n\":1}\n");
        QTest::qWait(50);
        const auto waiting = TestTask::start(link.client->request(Proto::actGetDevice, QJsonValue(), 60));
        // Exactly maxLineBytes bytes without a newline are still held, with the client open and
        // the request waiting; one more byte goes over the limit.
        link.peer->sendRaw(QByteArray(DiveVezClient::maxLineBytes, 'y'));
        QTest::qWait(200);
        QVERIFY(!link.client->isClosed());
        QVERIFY(!waiting->done);
        link.peer->sendRaw("y");
        QTRY_VERIFY(link.client->isClosed());
        // Going over the limit closes the client, the waiting request ends with no line, and the
        // overflow is logged once.
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->value, kNoLine);
        const QString overflow = QStringLiteral("line from 127.0.0.1:%1 exceeds 4194304 B without a newline; closing").arg(link.bar.port());
        QCOMPARE(wire.lines("--").count(overflow), 1);
    }

    void intOf_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        // Going by these rows, integers come back exact, doubles are cut toward zero, and true and
        // false give 1 and 0. Text is read only as ASCII digits with an optional sign within the
        // qint64 range. Everything else gives -1.
        QTest::newRow("integer") << QJsonValue(200) << qint64(200);
        QTest::newRow("whole double") << QJsonValue(200.0) << qint64(200);
        QTest::newRow("fraction cut") << QJsonValue(200.7) << qint64(200);
        QTest::newRow("negative fraction toward zero") << QJsonValue(-3.9) << qint64(-3);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the exact result shows the
        // integer form is read directly.
        QTest::newRow("large integer exact") << QJsonDocument::fromJson("[9007199254740993]").array().at(0) << qint64(9007199254740993);
        QTest::newRow("huge number") << QJsonValue(1e300) << qint64(-1);
        QTest::newRow("true") << QJsonValue(true) << qint64(1);
        QTest::newRow("false") << QJsonValue(false) << qint64(0);
        QTest::newRow("text") << QJsonValue("200") << qint64(200);
        QTest::newRow("text with plus") << QJsonValue("+7") << qint64(7);
        QTest::newRow("text with minus") << QJsonValue("-12") << qint64(-12);
        QTest::newRow("text with blank") << QJsonValue(" 200") << qint64(-1);
        QTest::newRow("text with fraction") << QJsonValue("2.5") << qint64(-1);
        QTest::newRow("sign alone") << QJsonValue("-") << qint64(-1);
        QTest::newRow("text past the range") << QJsonValue("9223372036854775808") << qint64(-1);
        // The lowest qint64 is accepted as text, while one past the highest is refused.
        QTest::newRow("text at the range") << QJsonValue("-9223372036854775808") << qint64(std::numeric_limits<qint64>::min());
        QTest::newRow("arabic-indic digits") << QJsonValue(QStringLiteral("\u0662\u0660\u0660")) << qint64(-1);
        QTest::newRow("empty text") << QJsonValue("") << qint64(-1);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(-1);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
        QTest::newRow("array") << QJsonValue(QJsonArray{200}) << qint64(-1);
        QTest::newRow("object") << QJsonValue(QJsonObject{{"code", 200}}) << qint64(-1);
    }
    void intOf()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(DiveVezClient::intOf(value), expected);
    }

    // Whatever a peer sends, the client neither crashes nor hangs, and it ends closed.
    void randomBytesFromThePeer_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make each row repeat the same byte sequence.
        for (quint32 seed : {3u, 17u, 2024u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomBytesFromThePeer()
    {
        QFETCH(quint32, seed);
        WireLogCapture wire; // the logging path sees every line too
        Linked link;
        QRandomGenerator random(seed);
        const auto collecting = TestTask::start(link.client->collect(Proto::actModuleDiscoveryReplay, 60));
        for (int burst = 0; burst < 40; ++burst) {
            // Each burst holds 1 to 19999 random bytes, and about one burst in four ends with a
            // well-formed replay line so collect sometimes has a match.
            QByteArray bytes(random.bounded(1, 20000), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes += "{\"act\":30102}\n";
            link.peer->sendRaw(bytes);
            if (random.bounded(3) == 0)
                QTest::qWait(1);
        }
        link.peer->close();
        QTRY_VERIFY(collecting->done);
        QVERIFY(link.client->isClosed());
        // Even after garbage, collect ends with a list rather than with no value.
        QVERIFY(collecting->value);
    }

    void clientOnItsOwnThread()
    {
        FakeBar bar;
        bar.answer(Proto::actGetDevice, {{"data", "from the bar"}});
        // The client is created on the main thread and then moved to io, and every call on it is
        // made from io through invokeMethod.
        QThread io;
        io.start();
        std::optional<QByteArray> reply;
        std::atomic<bool> finished = false;
        QString failure;
        const QString pin = bar.identity().fingerprint;
        const quint16 port = bar.port();
        auto *client = new DiveVezClient(FakeBar::host(), pin, port);
        client->moveToThread(&io);
        QMetaObject::invokeMethod(client, [&, client] {
            // The coroutine starts as soon as it is called. Its reference parameters are locals of
            // this test, which outlive it because the test waits on finished. It closes the client
            // and schedules its deletion on io before setting done.
            [](DiveVezClient *c, std::optional<QByteArray> &out, QString &error, std::atomic<bool> &done) -> QCoro::Task<> {
                try {
                    co_await c->connect();
                    out = co_await c->request(Proto::actGetDevice, QJsonValue(), 5);
                } catch (const DiderOroError &e) {
                    error = e.message();
                }
                c->close();
                c->deleteLater();
                done = true;
            }(client, reply, failure, finished);
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        io.quit();
        // Joining the thread before reading reply and failure means the io thread's writes are
        // complete and visible here.
        io.wait();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(reply);
        QCOMPARE(objectOf(*reply).value("data").toString(), QStringLiteral("from the bar"));
    }
};

QUILLMOR_TEST(ClientExchangeTest)
#include "ClientExchangeTest.moc"
