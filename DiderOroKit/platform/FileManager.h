#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

// Shows a file in the desktop's file manager, selected in its folder, through the
// freedesktop FileManager1 interface on the session bus. Where no file manager offers that
// interface, the folder that holds the file is opened instead. Never blocks: the bus call is
// asynchronous. Main thread.
class FileManager
{
public:
    static constexpr const char *service = "org.freedesktop.FileManager1";
    static constexpr const char *path = "/org/freedesktop/FileManager1";

    explicit FileManager(QDBusConnection bus = QDBusConnection::sessionBus());

    // How the file was shown: selected by the file manager, or its folder opened (also when
    // that failed: `opened` false).
    struct Outcome {
        bool selected = false;
        bool opened = false;
    };
    // `done` (may be empty) runs once on the main thread while `context` lives.
    void showItem(const QString &filePath, QObject *context, std::function<void(Outcome)> done = {}) const;

private:
    QDBusConnection m_bus;
};
