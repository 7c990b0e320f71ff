#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One Quillmor per user: the first process holds a lock in the runtime folder and listens
// on a local socket beside it; a later launch asks that process to bring its main window
// forward and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // How long a later launch waits for the first one to answer, in seconds.
    static constexpr double answerSeconds = 5;

    // "KavriWorkspaceMac.instance" in the user's runtime folder (owner-only).
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it holds the lock and listens from now on.
    bool claim();
    // From a later launch: asks the first process to raise its window. `done` is called
    // once, with true when the first process confirmed it.
    void askFirstToRaise(std::function<void(bool delivered)> done);

    const QString &socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later launch asked for the main window.
    void raiseRequested();

private:
    void onConnection();

    const QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
