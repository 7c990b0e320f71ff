/*
 * Keeps per-serial cache files in an "endpoints" subfolder of the store directory: the raw
 * endpoints reply, and a JSON array of known modules keyed by each module's serial. Both paths are
 * built by moduleCachePath from a serial reduced to its letters and digits, and the folder is
 * created on demand. knownModules reads the array back into a map, and rememberModules merges new
 * modules over that map and rewrites the whole file. Writes go through QSaveFile, and a failed
 * write leaves the old file in place without reporting anything.
 */
#include "foundation/Store.h"

#include "foundation/TextFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
const QString kEndpointsFolder = QStringLiteral("endpoints");

// A module's key: its "serialNumber" when that is a string, else its "serialNo".
std::optional<QString> moduleKey(const QJsonObject &module)
{
    // The order matters: "serialNumber" wins, and a non-string "serialNumber" (a number, say)
    // falls through to "serialNo".
    for (const QLatin1String key : {QLatin1String("serialNumber"), QLatin1String("serialNo")}) {
        const QJsonValue value = module.value(key);
        if (value.isString())
            return value.toString();
    }
    // Neither key holds a string, so callers skip this module.
    return std::nullopt;
}

// The platform's plain atomic write: these caches hold nothing secret.
void writeAtomically(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    // The file is committed only when every byte was written; otherwise the QSaveFile is destroyed
    // uncommitted, its temporary file is discarded and the old cache survives.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}
} // namespace

// Everything that is not a letter or digit is dropped, e.g. "AB-12/3" becomes "AB123", so serials
// that differ only in punctuation share one file.
QString Store::fileStem(const QString &text)
{
    QString stem;
    // Works on UCS-4 so a letter outside the BMP is judged whole rather than by its surrogate
    // halves.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            stem.append(QString::fromUcs4(&c, 1));
    }
    return stem;
}

QString Store::moduleCachePath(const QString &serial, const QString &suffix) const
{
    const QString folder = m_directory + QLatin1Char('/') + kEndpointsFolder;
    // Runs on reads as well as writes, and its result is ignored.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileStem(serial) + suffix;
}

QString Store::endpointsPath(const QString &serial) const
{
    return moduleCachePath(serial, QStringLiteral(".json"));
}

QString Store::knownModulesPath(const QString &serial) const
{
    return moduleCachePath(serial, QStringLiteral(".known.json"));
}

void Store::saveEndpoints(const QByteArray &bytes, const QString &serial)
{
    writeAtomically(bytes, endpointsPath(serial));
}

std::optional<QByteArray> Store::loadEndpoints(const QString &serial) const
{
    return TextFiles::readAll(endpointsPath(serial));
}

QMap<QString, QJsonObject> Store::knownModules(const QString &divevez) const
{
    QMap<QString, QJsonObject> modules;
    const auto bytes = TextFiles::readAll(knownModulesPath(divevez));
    if (!bytes)
        return modules;
    // Unparseable bytes give a document that is not an array, so they yield an empty map too.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isArray())
        return modules;
    const QJsonArray array = document.array();
    // Every element is checked first: a single non-object discards the whole file instead of
    // returning part of it.
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return {};
    }
    for (const QJsonValue &value : array) {
        const QJsonObject module = value.toObject();
        // Objects without a string key are skipped; with duplicate keys the later object replaces
        // the earlier one.
        if (const auto key = moduleKey(module))
            modules.insert(*key, module);
    }
    return modules;
}

void Store::rememberModules(const QList<QJsonObject> &modules, const QString &divevez)
{
    // Starts from the stored map, so modules absent from this call are kept.
    QMap<QString, QJsonObject> known = knownModules(divevez);
    for (const QJsonObject &module : modules) {
        const auto key = moduleKey(module);
        // An empty key is refused here, although knownModules would accept one read from disk.
        if (key && !key->isEmpty())
            known.insert(*key, module);
    }
    QJsonArray array;
    // QMap iterates in key order, so the file lists modules sorted by key.
    for (const QJsonObject &module : std::as_const(known))
        array.append(module);
    writeAtomically(QJsonDocument(array).toJson(QJsonDocument::Compact), knownModulesPath(divevez));
}
