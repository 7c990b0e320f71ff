#pragma once

#include "foundation/CancelToken.h"
#include "protocol/DiveVezLink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One answer to a push, as JSON text ready for the link: a value (JSON null answers with the
// type alone), or text a handler wrote itself where a QJsonValue would round a number, such
// as unsigned 64-bit byte totals.
class PushAnswer
{
public:
    // Handlers return values: `return QJsonValue(level);`.
    PushAnswer(const QJsonValue &value);
    // One compact JSON value, keys sorted, no escaped slashes; the caller vouches for it.
    static PushAnswer exactText(QByteArray json);

    // The answer's text; empty when it carries the type alone.
    const QByteArray &text() const { return m_text; }
    friend bool operator==(const PushAnswer &, const PushAnswer &) = default;

private:
    PushAnswer() = default;
    QByteArray m_text;
};

// The table that answers what the bar pushes over the link. Each owner registers the push
// types and the PC-control commands it answers, once: a second registration of a type or
// command is refused. A push is decoded once by the link and handed to its handler; the
// answer is framed once by the link.
//
// A push handler says where it runs. On the bar I/O thread it answers at once, without
// waiting for the user interface, and must touch no main-thread state: what it has to tell
// the main thread goes through mainThreadPost(). On the main thread it is reached through a
// bounded hop: after `mainThreadWait` seconds, or once the link is replaced, the push goes
// unanswered. Either way the link reads the next push only after this one is answered.
//
// Every push that reaches the table is noted once on the main thread (setPushNoted), before
// its main-thread handler runs; an unknown type gets no answer and one wire-log line.
//
// Registration and the lookups of the link may happen on any thread; the object itself
// lives on the main thread.
class PushRouter : public QObject
{
    Q_OBJECT
public:
    enum class Thread { bar, main };
    using Payload = std::optional<QJsonValue>;
    // None: the push goes unanswered.
    using Reply = std::optional<PushAnswer>;
    using PushHandler = std::function<Reply(const Payload &payload)>;
    // A PC-control command, given the whole payload object; runs on the main thread.
    using CommandHandler = std::function<void(const QJsonObject &payload)>;
    using Noted = std::function<void(const QString &type)>;

    // How long a push waits for the main thread's answer.
    static constexpr double mainThreadWait = 5;

    explicit PushRouter(QObject *parent = nullptr);
    ~PushRouter() override;

    // False, with a warning, when the type (or command) is registered already, or empty.
    bool registerPush(const QString &type, Thread thread, PushHandler handler);
    bool registerCommand(const QString &name, CommandHandler handler);

    // Main thread. Runs the command registered under `name`; false when there is none.
    bool runCommand(const QString &name, const QJsonObject &payload) const;

    // Called on the main thread for every push that reaches the table.
    void setPushNoted(Noted noted);

    // What a bar-thread handler hands to the main thread: `post(job)` runs `job` there later,
    // while this router lives. Copyable, callable from any thread.
    class MainThreadPost
    {
    public:
        void operator()(std::function<void()> job) const;

    private:
        friend class PushRouter;
        std::shared_ptr<QObject> m_inbox;
        QPointer<const PushRouter> m_router;
    };
    MainThreadPost mainThreadPost() const;

    // The handler for a new link. Pushes of the link before still waiting for the main thread
    // go unanswered.
    DiveVezLink::PushHandler handlerForLink();
    // Pushes still waiting for the main thread go unanswered; the link is going.
    void retireLink();

    // What is registered.
    std::optional<Thread> threadOf(const QString &type) const;
    QStringList pushTypes() const;
    QStringList commands() const;

private:
    struct Table;
    static QCoro::Task<std::optional<QByteArray>> route(std::shared_ptr<Table> table, MainThreadPost post, CancelToken hops,
                                                        QString type, Payload payload);
    void note(const QString &type) const;

    std::shared_ptr<Table> m_table;
    Noted m_noted;
    LoopHandle m_hops; // the main-thread waits of the current link's pushes
};
