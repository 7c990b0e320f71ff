#include "app/snapshots/SnapshotSandbox.h"

#include "core/shared/VendorHosts.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>

namespace SnapshotSandbox {

namespace {
const QStringList &secretWords()
{
    static const QStringList words{QStringLiteral("key"), QStringLiteral("token"), QStringLiteral("secret"),
                                   QStringLiteral("password"), QStringLiteral("pass")};
    return words;
}

bool isUnder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(folder);
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

QString withoutEntriesUnder(const QString &list, const QString &realHome)
{
    QStringList kept;
    for (const QString &entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!isUnder(entry, realHome))
            kept << entry;
    }
    return kept.join(QLatin1Char(':'));
}

std::optional<QJsonObject> readSandboxJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void writeSandboxFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

// Copies a file, or a folder with what it holds; links are not followed.
void copySandboxItem(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    if (source.isSymLink() || !source.exists())
        return;
    if (source.isFile()) {
        QFile::copy(from, to);
        return;
    }
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        copySandboxItem(it.filePath(), to + QLatin1Char('/') + it.fileName());
    }
}

// Removes `path` itself when it is a link or a file; a real folder with what it holds.
void removeSandboxHome(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        QFile::remove(path);
        return;
    }
    if (info.isDir())
        QDir(path).removeRecursively();
}
} // namespace

QProcessEnvironment childEnvironment(const QProcessEnvironment &parent, const QString &home, const QString &realHome)
{
    QProcessEnvironment env = parent;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QLatin1Char('/') + runtimeFolder);
    for (const QString &list : {QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("XDG_CONFIG_DIRS")}) {
        if (!env.contains(list))
            continue;
        const QString kept = withoutEntriesUnder(env.value(list), realHome);
        if (kept.isEmpty())
            env.remove(list);
        else
            env.insert(list, kept);
    }
    // A socket that is never made: nothing reaches the user's session (keyring, notifications).
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home + QLatin1Char('/') + runtimeFolder + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("QUILLMOR_FILE_SECRETS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLMOR_SNAPSHOT_HOME"), home);
    return env;
}

QJsonObject scrubbedSettings(QJsonObject settings)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString name = it.key().toLower();
        const bool secret = std::any_of(secretWords().begin(), secretWords().end(),
                                        [&name](const QString &word) { return name.contains(word); });
        if (secret && it.value().isString() && !it.value().toString().isEmpty())
            it.value() = placeholder;
    }
    settings.insert(QStringLiteral("locationMode"), QStringLiteral("manual"));
    settings.insert(QStringLiteral("manualCity"), QStringLiteral("Amsterdam"));
    settings.insert(QStringLiteral("manualLat"), QStringLiteral("52.3676"));
    settings.insert(QStringLiteral("manualLon"), QStringLiteral("4.9041"));
    return settings;
}

std::optional<QJsonObject> reducedBars(const QJsonObject &bars)
{
    const QJsonValue list = bars.value(QStringLiteral("diveVezs"));
    if (!list.isArray())
        return std::nullopt;
    static const QStringList kept{QStringLiteral("serialNo"), QStringLiteral("name"), QStringLiteral("lastIp"),
                                  QStringLiteral("certSHA256")};
    QJsonArray reduced;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        QJsonObject bar;
        const QJsonObject full = entry.toObject();
        for (const QString &key : kept) {
            if (full.contains(key))
                bar.insert(key, full.value(key));
        }
        reduced.append(bar);
    }
    QJsonObject out = bars;
    out.insert(QStringLiteral("diveVezs"), reduced);
    return out;
}

QJsonArray demoContacts()
{
    struct Person {
        const char *given;
        const char *family;
        const char *phone;
    };
    static constexpr Person people[] = {
        {"Anouk", "de Vries", "+31 6 1234 5678"},
        {"Jeroen", "Bakker", ""},
        {"Sanne", "Visser", "+31 6 8765 4321"},
    };
    QJsonArray contacts;
    for (const Person &person : people) {
        const QString given = QString::fromLatin1(person.given);
        contacts.append(QJsonObject{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("givenName"), given},
            {QStringLiteral("familyName"), QString::fromLatin1(person.family)},
            {QStringLiteral("phone"), QString::fromLatin1(person.phone)},
            {QStringLiteral("email"), given.toLower() + QStringLiteral("@example.com")},
        });
    }
    return contacts;
}

QString prepare(const QString &out, const Sources &sources)
{
    const QString home = out + QLatin1Char('/') + homeName;
    removeSandboxHome(home);
    const QString app = home + QLatin1Char('/') + appFolder;
    QDir().mkpath(app);
    const QString runtime = home + QLatin1Char('/') + runtimeFolder;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    if (const std::optional<QJsonObject> settings = readSandboxJson(sources.appFolder + QStringLiteral("/settings.json")))
        writeSandboxFile(app + QStringLiteral("/settings.json"), QJsonDocument(scrubbedSettings(*settings)).toJson(QJsonDocument::Indented));
    if (const std::optional<QJsonObject> bars = readSandboxJson(sources.appFolder + QStringLiteral("/divevezs.json"))) {
        if (const std::optional<QJsonObject> reduced = reducedBars(*bars))
            writeSandboxFile(app + QStringLiteral("/divevezs.json"), QJsonDocument(*reduced).toJson(QJsonDocument::Compact));
    }
    for (const QString &name : {QStringLiteral("endpoints"), QStringLiteral("haven.json"), QStringLiteral("cask.json"),
                                QStringLiteral("cask-cache.json")})
        copySandboxItem(sources.appFolder + QLatin1Char('/') + name, app + QLatin1Char('/') + name);
    writeSandboxFile(app + QStringLiteral("/contacts.json"), QJsonDocument(demoContacts()).toJson(QJsonDocument::Compact));

    // Of the user's defaults only where the vendor's services are; the rest starts fresh.
    if (sources.defaults) {
        const QString configDir = home + QStringLiteral("/.config/tavelmoor");
        QDir().mkpath(configDir);
        QSettings copied(configDir + QStringLiteral("/KavriWorkspaceMac.conf"), QSettings::IniFormat);
        for (const QString &key : VendorHosts::userDefaultKeys()) {
            if (sources.defaults->contains(key))
                copied.setValue(key, sources.defaults->value(key));
        }
        copied.sync();
    }
    return home;
}

} // namespace SnapshotSandbox
