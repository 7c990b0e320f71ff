#include "server/ServerTestKit.h"
#include "support/TestMain.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// An action hook that holds its answer until let go (or 10 s), so the answer pool stays busy.
struct HeldAction {
    std::mutex lock;
    std::condition_variable changed;
    bool letGo = false;
    std::atomic<bool> entered = false;

    MonitorServer::Route route()
    {
        return [this](const QString &) -> std::optional<MonitorServer::Response> {
            entered = true;
            std::unique_lock held(lock);
            changed.wait_for(held, std::chrono::seconds(10), [this] { return letGo; });
            return MonitorServer::Response::text(QStringLiteral("done"), QStringLiteral("text/plain"));
        };
    }
    void release()
    {
        {
            std::lock_guard held(lock);
            letGo = true;
        }
        changed.notify_all();
    }
};

QByteArray action()
{
    return Wire::head("POST /walk/start HTTP/1.1", {"X-Quillmor: action"});
}
} // namespace

// The socket loops answer what needs no waiting themselves; the rest goes to the answer pool.
class ListenerLoopsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersAtOnceWhileThePoolIsBusy()
    {
        MonitorServer::Options options = MonitorFixture::defaults();
        options.limits.answerThreads = 1;
        MonitorFixture f(options);
        HeldAction held;
        f.server->setActionRoute(held.route());
        f.server->setRoute([](const QString &path) { return MonitorServer::Response::text(path, QStringLiteral("text/plain")); },
                           HttpListener::Answering::AtOnce);
        QByteArray actionAnswer;
        std::thread caller([&] { actionAnswer = Wire::exchange(f.port(), action(), 15000); });
        QTRY_VERIFY(held.entered.load()); // the only answer thread is taken

        const QByteArray page = Wire::exchange(f.port(), Wire::head("GET /p/data.json HTTP/1.1"));
        // Refusals are made on the loop too.
        const QByteArray refused = Wire::exchange(f.port(), Wire::head("POST /walk/start HTTP/1.1"));
        held.release();
        caller.join();
        QCOMPARE(Wire::body(page), QByteArray("/p/data.json"));
        QCOMPARE(Wire::statusLine(refused), QByteArray("HTTP/1.1 403 Forbidden"));
        QCOMPARE(Wire::body(actionAnswer), QByteArray("done"));
    }

    void stopWhileAnAnswerIsBeingMade()
    {
        MonitorFixture f;
        HeldAction held;
        f.server->setActionRoute(held.route());
        QByteArray actionAnswer = "unset";
        std::thread caller([&] { actionAnswer = Wire::exchange(f.port(), action(), 15000); });
        QTRY_VERIFY(held.entered.load());
        f.server->stop();
        caller.join(); // closed with the loops, unanswered
        QCOMPARE(actionAnswer, QByteArray());
        // The answer made after the loops have gone is dropped; a new start serves again.
        held.release();
        QCOMPARE(f.server->start(0), std::nullopt);
        f.server->setActionRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("again"), QStringLiteral("text/plain")); });
        QCOMPARE(Wire::body(Wire::exchange(f.server->port(), action())), QByteArray("again"));
    }
};

QUILLMOR_TEST(ListenerLoopsTest)
#include "ListenerLoopsTest.moc"
