#include "foundation/PrivateTemporary.h"

#include "foundation/SecretMigration.h"
#include "foundation/Timing.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

namespace PrivateTemporary {

QString nameFor(const QString &targetName)
{
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return QLatin1Char('.') + targetName + QLatin1Char('.') + tag + QStringLiteral(".tmp");
}

std::optional<QString> targetOf(const QString &name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\.(.+)\\.[0-9A-F]{8}\\.tmp")),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QStringList removeStale(const Place &place)
{
    const qint64 now = Timing::now().toSecsSinceEpoch();
    QStringList stale;
    QDirIterator it(place.folder, QDir::Files | QDir::Hidden | QDir::System,
                    place.subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<QString> target = targetOf(it.fileName());
        if (!target || (!place.targetName.isEmpty() && *target != place.targetName))
            continue;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            continue;
        if (now - qint64(info.st_mtime) >= staleAfterSeconds)
            stale.append(path);
    }
    QStringList removed;
    for (const QString &path : std::as_const(stale)) {
        SecretMigration::shred(path);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            removed.append(path);
    }
    return removed;
}

} // namespace PrivateTemporary
