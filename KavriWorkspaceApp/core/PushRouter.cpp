/*
 * Holds the push and command tables and routes each push from the link. The Table is shared with
 * every handler given to a link, so those can still look routes up after the router is gone; its
 * lock guards the maps. route notes each push on the main thread through a MainThreadPost and
 * calls bar-thread handlers directly on the I/O thread. Main-thread handlers go through the inbox
 * with a bounded wait tied to the current link's cancel token, which handlerForLink renews and
 * retireLink cancels.
 */
#include "core/PushRouter.h"

#include "core/AppLogging.h"
#include "core/LogText.h"
#include "foundation/Json.h"
#include "foundation/ThreadHop.h"
#include "foundation/WireLog.h"

#include <QMap>
#include <QMutex>

#include <exception>

PushAnswer::PushAnswer(const QJsonValue &value)
    : m_text(value.isNull() || value.isUndefined() ? QByteArray() : Json::compact(value))
{
}

PushAnswer PushAnswer::exactText(QByteArray json)
{
    PushAnswer answer;
    // Bypasses compacting: the bytes are sent as given.
    answer.m_text = std::move(json);
    return answer;
}

struct PushRouter::Table {
    struct Route {
        Thread thread = Thread::main;
        PushHandler handler;
    };

    mutable QMutex lock;
    // Routes are held by shared pointer, so one that was looked up stays valid after the lock is
    // released and while its handler runs.
    QMap<QString, std::shared_ptr<const Route>> pushes;
    QMap<QString, std::shared_ptr<const CommandHandler>> commands;

    // Lives on the main thread; the link's handler keeps it for its hops and posts, and it
    // is deleted there once nobody holds it.
    std::shared_ptr<QObject> inbox;
    // Becomes null once the router is destroyed; route checks it before noting a push.
    QPointer<PushRouter> owner;

    std::shared_ptr<const Route> route(const QString &type) const
    {
        QMutexLocker locked(&lock);
        return pushes.value(type);
    }
};

namespace {

std::optional<QByteArray> textOf(const PushRouter::Reply &reply)
{
    if (!reply)
        return std::nullopt;
    return reply->text();
}

// A main-thread handler that throws costs its push the answer, not the application.
PushRouter::Reply guarded(const PushRouter::PushHandler &handler, const QString &type, const PushRouter::Payload &payload)
{
    try {
        return handler(payload);
    } catch (const std::exception &error) {
        qCWarning(lcPushRouter) << "the handler of push type" << type << "failed:" << error.what();
        return std::nullopt;
    }
}

// A second owner of a type would leave one of them unanswered for good: refused at start,
// loudly.
void refuseRegistration(const QString &what, const QString &name)
{
    if (name.isEmpty())
        qCWarning(lcPushRouter).noquote() << "an empty" << what << "cannot be registered";
    else
        qCWarning(lcPushRouter).noquote() << what << name << "is registered already; the second registration is refused";
}

} // namespace

PushRouter::PushRouter(QObject *parent)
    : QObject(parent)
    , m_table(std::make_shared<Table>())
{
    // deleteLater makes the inbox die on its own thread even when the last holder lets go on the
    // bar thread.
    m_table->inbox = std::shared_ptr<QObject>(new QObject, [](QObject *inbox) { inbox->deleteLater(); });
    m_table->owner = this;
}

PushRouter::~PushRouter() = default;

bool PushRouter::registerPush(const QString &type, Thread thread, PushHandler handler)
{
    QMutexLocker locked(&m_table->lock);
    // Check and insert happen under one lock, so two threads registering the same type cannot both
    // succeed.
    if (type.isEmpty() || m_table->pushes.contains(type)) {
        refuseRegistration(QStringLiteral("push type"), type);
        return false;
    }
    m_table->pushes.insert(type, std::make_shared<const Table::Route>(Table::Route{thread, std::move(handler)}));
    return true;
}

bool PushRouter::registerCommand(const QString &name, CommandHandler handler)
{
    QMutexLocker locked(&m_table->lock);
    if (name.isEmpty() || m_table->commands.contains(name)) {
        refuseRegistration(QStringLiteral("PC-control command"), name);
        return false;
    }
    m_table->commands.insert(name, std::make_shared<const CommandHandler>(std::move(handler)));
    return true;
}

bool PushRouter::runCommand(const QString &name, const QJsonObject &payload) const
{
    std::shared_ptr<const CommandHandler> command;
    {
        QMutexLocker locked(&m_table->lock);
        // Copied under the lock and run outside it, so a command may itself register or look up
        // without blocking on the non-recursive lock.
        command = m_table->commands.value(name);
    }
    if (!command)
        return false;
    (*command)(payload);
    return true;
}

void PushRouter::setPushNoted(Noted noted)
{
    m_noted = std::move(noted);
}

void PushRouter::note(const QString &type) const
{
    if (m_noted)
        m_noted(type);
}

void PushRouter::MainThreadPost::operator()(std::function<void()> job) const
{
    // Queued to the inbox's thread; the router is checked when the job runs, so jobs whose router
    // is gone by then are dropped.
    QMetaObject::invokeMethod(
        m_inbox.get(),
        [router = m_router, job = std::move(job)] {
            if (router)
                job();
        },
        Qt::QueuedConnection);
}

PushRouter::MainThreadPost PushRouter::mainThreadPost() const
{
    MainThreadPost post;
    post.m_inbox = m_table->inbox;
    post.m_router = this;
    return post;
}

DiveVezLink::PushHandler PushRouter::handlerForLink()
{
    // Restarting m_hops gives this link a new token; main-thread waits of the previous link hold
    // the old one.
    const CancelToken hops = m_hops.restart();
    const MainThreadPost post = mainThreadPost();
    // Captures the table, not the router, so the handler stays callable after the router is gone.
    return [table = m_table, post, hops](QString type, Payload payload) {
        return route(table, post, hops, std::move(type), std::move(payload));
    };
}

void PushRouter::retireLink()
{
    m_hops.cancel();
}

std::optional<PushRouter::Thread> PushRouter::threadOf(const QString &type) const
{
    const std::shared_ptr<const Table::Route> route = m_table->route(type);
    return route ? std::optional<Thread>(route->thread) : std::nullopt;
}

QStringList PushRouter::pushTypes() const
{
    QMutexLocker locked(&m_table->lock);
    return m_table->pushes.keys();
}

QStringList PushRouter::commands() const
{
    QMutexLocker locked(&m_table->lock);
    return m_table->commands.keys();
}

// On the bar I/O thread, one push at a time.
QCoro::Task<std::optional<QByteArray>> PushRouter::route(std::shared_ptr<Table> table, MainThreadPost post, CancelToken hops,
                                                         QString type, Payload payload)
{
    if (hops.isCancelled())
        co_return std::nullopt; // the router is gone, or this link was replaced
    const std::shared_ptr<const Table::Route> found = table->route(type);
    const QPointer<PushRouter> owner = table->owner;
    // Unknown types take this path too, so they are still noted.
    if (!found || found->thread == Thread::bar) {
        post([owner, type] {
            if (owner)
                owner->note(type);
        });
        if (found)
            co_return textOf(found->handler(payload));
        // The type comes from the bar, so it is escaped to one line.
        WireLog::shared().event(QStringLiteral("link: unhandled push type ") + LogText::oneLine(type));
        co_return std::nullopt;
    }

    // Runs on the main thread; the owner is checked again there, and the push is noted before its
    // handler runs.
    std::function<Reply()> work = [owner, found, type, payload]() -> Reply {
        if (!owner)
            return std::nullopt;
        owner->note(type);
        return guarded(found->handler, type, payload);
    };
    auto asking = askThreadOf(table->inbox.get(), std::move(work), mainThreadWait, hops);
    const std::optional<Reply> reply = co_await std::move(asking);
    // A wait that timed out or was cancelled and a handler that answered none both end as no
    // answer.
    co_return textOf(reply.value_or(std::nullopt));
}
