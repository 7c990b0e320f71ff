#include "foundation/DefaultsFile.h"
#include "foundation/KitLogging.h"

#include "foundation/Store.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringDecoder>

namespace DefaultsFile {

namespace {
bool isDefaultsLine(QStringView line)
{
    const QStringView text = line.trimmed();
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
        return true;
    if (text.startsWith(u'['))
        return text.endsWith(u']');
    const qsizetype equals = text.indexOf(u'=');
    return equals > 0 && !text.first(equals).trimmed().isEmpty();
}
} // namespace

QString path(const QString &organization, const QString &application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + organization + u'/'
        + application + QStringLiteral(".conf");
}

bool isReadable(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    bool continued = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const bool ok = continued || isDefaultsLine(line);
        if (!ok)
            return false;
        continued = line.endsWith(u'\\');
    }
    return true;
}

std::optional<SetAside> setAsideIfUnreadable(const QString &file)
{
    QFile reading(file);
    if (!reading.exists())
        return std::nullopt;
    if (!reading.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore) << "cannot read" << file << reading.errorString();
        return SetAside{file, QString()};
    }
    const QByteArray bytes = reading.readAll();
    reading.close();
    if (isReadable(bytes))
        return std::nullopt;
    const std::optional<QString> aside = Store::setAside(file, lcStore());
    if (!aside || aside->isEmpty())
        return SetAside{file, QString()};
    if (!QFile::remove(file))
        qCWarning(lcStore) << "cannot remove" << file << "after copying it to" << *aside;
    return SetAside{file, *aside};
}

} // namespace DefaultsFile
