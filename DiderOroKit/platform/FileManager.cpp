#include "platform/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

FileManager::FileManager(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void FileManager::showItem(const QString &filePath, QObject *context, std::function<void(Outcome)> done) const
{
    const QUrl file = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
    auto openFolder = [folder, done] {
        const bool opened = QDesktopServices::openUrl(folder);
        if (done)
            done({false, opened});
    };
    if (!m_bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(service), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, openFolder, done](QDBusPendingCallWatcher *) {
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             openFolder();
                             return;
                         }
                         if (done)
                             done({true, true});
                     });
}
