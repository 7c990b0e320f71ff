#pragma once

#include "foundation/OneShot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The one-shot listener on this computer's loopback that takes the browser's redirect at
// the end of an OAuth sign-in (Strava, Google, Netatmo). One object serves one attempt:
// the signing-in feed makes it with a fresh state value and its provider's spec, starts it,
// sends the browser to the provider with "http://localhost:<port><path>", and waits; the
// listener answers every request with a small page and hands the first definite outcome
// to the waiter. Nothing of a request (its line, code or state) is ever logged.
//
// It listens on 127.0.0.1 and, best effort, on ::1 at the same port (a browser may try
// "localhost" over IPv6 first); never on another address. Main thread only.
class OAuthCallback : public QObject
{
    Q_OBJECT
public:
    // A provider: its callback path, its name, its sentences and whether a granted scope
    // is enough.
    struct Spec {
        QString path;
        QString provider;
        QString denied;
        QString missingScope;
        std::function<bool(const QString &scope)> scopeOK;

        static const Spec &strava();
        static const Spec &google();
        static const Spec &netatmo();
    };

    // The outcome of an attempt: a code with its scope, or a refusal in a finished sentence.
    struct Result {
        enum class Kind { success, failure };
        Kind kind = Kind::failure;
        QString code;    // success
        QString scope;   // success: the redirect's "scope", empty when absent
        QString message; // failure

        static Result success(QString code, QString scope) { return {Kind::success, std::move(code), std::move(scope), {}}; }
        static Result failure(QString message) { return {Kind::failure, {}, {}, std::move(message)}; }
        friend bool operator==(const Result &, const Result &) = default;
    };

    // How one request is answered.
    struct Answer {
        QByteArray status; // "200 OK"
        QString text;      // the page's sentence, before escaping
        std::optional<Result> result;
        friend bool operator==(const Answer &, const Answer &) = default;
    };

    // Limits of the listener.
    static constexpr qsizetype maxHeadBytes = 16384;
    static constexpr qsizetype readChunk = 8192;
    static constexpr int maxConnections = 16;
    static constexpr double connectionSeconds = 10;

    // 24 secure random bytes as 48 lower-case hexadecimal digits; empty when the system's
    // random source fails.
    static QString randomState();

    OAuthCallback(QString state, Spec spec, QObject *parent = nullptr);
    ~OAuthCallback() override;

    // Opens the listener; the port, or none when it cannot listen.
    std::optional<quint16> start();
    // The first outcome, or none when `timeout` seconds passed, the attempt was cancelled or
    // nothing listens. Returns at once when an outcome is already recorded. Callers wait once.
    QCoro::Task<std::optional<Result>> wait(double timeout);
    // Ends the attempt: records `result` when none is recorded yet, closes the listener and
    // hands a waiter the recorded result (none when called with none).
    void finish(std::optional<Result> result = std::nullopt);

    bool isListening() const;

    // How a request head (the bytes before the empty line, as UTF-8) is answered.
    static Answer handle(const QString &head, const QString &state, const Spec &spec);
    // The whole HTTP answer (head and page) for `answer`.
    static QByteArray response(const Answer &answer);
    // The page for `text`: a fixed prefix, the text with "&" and "<" escaped, "</p>".
    static QByteArray page(const QString &text);

private:
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);
    void closeListeners();

    const QString m_state;
    const Spec m_spec;
    QList<QTcpServer *> m_servers;
    int m_open = 0;
    std::optional<Result> m_result;
    // The parked waiter and its time-out, while one waits.
    std::optional<OneShot<std::optional<Result>>> m_waiter;
    QPointer<QTimer> m_waitTimer;
};
