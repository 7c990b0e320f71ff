#pragma once

#include "server/MonitorServer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What the data road answers, made ahead on the main thread whenever what it shows may have
// changed, and read by the data server's threads without waiting for the main thread: the
// configuration document, the home glance and each served page's data. The bar's fetch
// times are kept here as well, so a request records its fetch where it is answered.
//
// The main thread publishes; any thread reads. Each read takes one immutable board, so a
// request sees one consistent state however the main thread replaces it meanwhile.
class PageAnswers
{
public:
    // One served page as the main thread last made it.
    struct Page {
        // Its data; none while its feed is not built (the road answers "404").
        std::optional<MonitorServer::Response> data;
        // A page a loop rebuilds is served only while wanted and before this monotonic
        // stamp; none: served whatever its age.
        std::optional<qint64> freshUntilMs;
        // Wanted also while the home glance is (the page has a line there).
        bool onHome = false;
        // The files beside its data ("art.jpg"), each a ready answer.
        QHash<QString, MonitorServer::Response> files;
    };

    // The home glance around the two members each request writes afresh: the "monitor"
    // line in "apps" (this computer's CPU now) and "at" (the time now).
    struct Glance {
        QByteArray before; // the "apps" entries that sort before "monitor", joined by ","
        QByteArray after;  // those after it
        QByteArray tail;   // the members after "at": `,"order":[...]}`

        // The glance of `object` (its "apps", "order" and any other members kept as they are).
        static Glance of(const QJsonObject &object);
        // The bytes with the time `at` and, when given, the monitor line for `cpu` percent.
        QByteArray body(std::optional<qint64> cpu, qint64 at) const;
    };

    struct Board {
        std::optional<QJsonObject> config;
        std::optional<Glance> glance;
        QHash<QString, std::shared_ptr<const Page>> pages;
    };

    PageAnswers();
    ~PageAnswers();
    PageAnswers(const PageAnswers &) = delete;
    PageAnswers &operator=(const PageAnswers &) = delete;

    // ---- Any thread

    // The answers as last published; empty before the first and once the hub is gone.
    std::shared_ptr<const Board> board() const { return m_board.load(std::memory_order_acquire); }

    // The bar fetched `page` now ("home" for the glance).
    void stampHit(const QString &page);
    // The same, and tells the owner, at most one queued call at a time, so its loops wake.
    void recordHit(const QString &page);
    std::optional<qint64> lastHitMs(const QString &page) const;
    QHash<QString, qint64> hits() const;
    // Fetched under `seconds` ago, strictly; `onHome` pages also while the glance is.
    bool fetchedWithin(const QString &page, double seconds, bool onHome = false) const;

    // ---- Main thread

    void publish(std::shared_ptr<const Board> board) { m_board.store(std::move(board), std::memory_order_release); }
    // `onFetch` runs on the thread of `owner` after fetches, once per batch. A null owner
    // detaches: nothing is called any more and the board is emptied.
    void attach(QObject *owner, std::function<void()> onFetch);
    // Called first by `onFetch`: later fetches queue a new call.
    void fetchesTaken() { m_fetchQueued.store(false, std::memory_order_release); }

private:
    std::atomic<std::shared_ptr<const Board>> m_board;

    mutable QMutex m_hitsLock;
    QHash<QString, qint64> m_hits; // monotonic ms

    QMutex m_ownerLock; // held while posting, so the owner cannot go meanwhile
    QPointer<QObject> m_owner;
    std::function<void()> m_onFetch;
    std::atomic<bool> m_fetchQueued{false};
};
