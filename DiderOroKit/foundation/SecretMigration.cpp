/*
 * Moves secrets from old plain copies into a SecretStore in a fixed order: token files, the
 * accuWeatherKey entry of settings.json, the passwords inside divevezs.json, and then the files of
 * a separate file backend. Every value goes through Mover, which writes the value and reads it
 * back. Only a move that passes removes the plain copy, by shredding the file or by rewriting the
 * JSON without the key. In the first three places an empty value is not moved and its copy is
 * removed anyway. Failures collect in the Report, and run stores the done flag only when there are
 * none.
 */
#include "foundation/SecretMigration.h"

#include "foundation/FileSecretStore.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>

namespace {
const QString kTokensFolder = QStringLiteral("tokens");
const QString kTokenSuffix = QStringLiteral(".token");
// A stem that starts with this prefix must belong to one of kLegacyNames. Any other stem is taken
// as a bar serial.
const QString kNamedStemPrefix = QStringLiteral("secret");

// The named secrets older versions kept as token files, in the order they are tried.
const QStringList kLegacyNames = {
    QStringLiteral("strava-client-secret"), QStringLiteral("strava-client-id"), QStringLiteral("strava-tokens"),
    QStringLiteral("schiphol-id"),          QStringLiteral("schiphol-key"),     QStringLiteral("linear"),
    QStringLiteral("aisstream"),            QStringLiteral("whiskystats"),
};

// Gives nothing when the file cannot be read or does not hold a JSON object, so callers leave such
// a file untouched.
std::optional<QJsonObject> readObject(const QString &path)
{
    const auto bytes = TextFiles::readAll(path);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QStringList fileNames(const QString &folder)
{
    // Hidden and system files are listed too, sorted by name, so token files are handled in a
    // fixed order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Removes the folder when it exists and is empty; failures are of no consequence.
void removeIfEmpty(const QString &folder)
{
    const QDir dir(folder);
    // Every entry except . and .. counts, so a folder that still holds a hidden file stays.
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QDir().rmdir(folder);
}

// Writes values to the target and checks each by reading it back.
class Mover
{
public:
    Mover(SecretStore &into, SecretMigration::Report &report) : m_into(into), m_report(report) {}

    // When set returns 0 but get gives back a different text or none, the slot is reported with
    // readBackMismatch. The false result keeps the caller's plain copy in place.
    bool move(const QString &value, const SecretAccount &slot)
    {
        const qint32 status = m_into.set(value, slot);
        if (status != 0) {
            m_report.failed.append({slot.description(), status});
            return false;
        }
        if (m_into.get(slot) != std::optional<QString>(value)) {
            m_report.failed.append({slot.description(), SecretStatus::readBackMismatch});
            return false;
        }
        m_report.moved.append(slot.description());
        return true;
    }

private:
    SecretStore &m_into;
    SecretMigration::Report &m_report;
};

// Only string serialNo values are collected. A missing or unreadable file gives an empty list.
QStringList pairedSerials(const QString &divevezsPath)
{
    QStringList serials;
    const auto root = readObject(divevezsPath);
    if (!root)
        return serials;
    const QJsonArray bars = root->value(QLatin1String("diveVezs")).toArray();
    for (const QJsonValue &bar : bars) {
        const QJsonValue serial = bar.toObject().value(QLatin1String("serialNo"));
        if (serial.isString())
            serials.append(serial.toString());
    }
    return serials;
}

// The slot and value of one token file, or nothing when the file is not recognised.
std::optional<std::pair<SecretAccount, QString>> tokenFileSecret(const QString &stem, const QString &text, const QStringList &serials)
{
    // For a named stem to match, it must equal the prefix followed by Store::fileStem of one
    // legacy name; any other prefixed stem is not recognised. A named value is trimmed, while a
    // bar token is kept exactly as read.
    if (stem.startsWith(kNamedStemPrefix)) {
        for (const QString &name : kLegacyNames) {
            if (kNamedStemPrefix + Store::fileStem(name) == stem)
                return std::pair(Store::account(name), text.trimmed());
        }
        return std::nullopt;
    }
    // A paired serial whose file stem equals the stem is used as written in the bars file.
    // Otherwise a stem that passes isValidSerial is taken as the serial, even with no paired bar.
    for (const QString &serial : serials) {
        if (Store::fileStem(serial) == stem)
            return std::pair(SecretAccount::barToken(serial), text);
    }
    if (SecretAccount::isValidSerial(stem))
        return std::pair(SecretAccount::barToken(stem), text);
    return std::nullopt;
}

void migrateTokenFiles(const QString &directory, const QStringList &serials, Mover &mover)
{
    const QString folder = directory + QLatin1Char('/') + kTokensFolder;
    for (const QString &name : fileNames(folder)) {
        // Files without the suffix, unreadable files and unrecognised files stay, and so does the
        // folder.
        if (!name.endsWith(kTokenSuffix))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const auto text = TextFiles::readUtf8(path);
        if (!text)
            continue;
        const auto secret = tokenFileSecret(name.chopped(kTokenSuffix.size()), *text, serials);
        if (!secret)
            continue;
        // An empty secret is not moved but its file is still shredded. A failed move keeps the
        // file for the next run.
        if (!secret->second.isEmpty() && !mover.move(secret->second, secret->first))
            continue;
        SecretMigration::shred(path);
    }
    removeIfEmpty(folder);
}

void migrateSettings(const QString &directory, Mover &mover)
{
    const QString path = directory + QStringLiteral("/settings.json");
    auto settings = readObject(path);
    if (!settings)
        return;
    const QJsonValue key = settings->value(QLatin1String("accuWeatherKey"));
    // A missing or non-string key leaves the file as it is.
    if (!key.isString())
        return;
    const QString value = key.toString().trimmed();
    // After a verified move, or when the key is blank after trimming, the key is dropped and the
    // file rewritten indented, with the other settings kept.
    if (!value.isEmpty() && !mover.move(value, SecretAccount::api(QStringLiteral("accuweather"))))
        return;
    settings->remove(QLatin1String("accuWeatherKey"));
    Store::writePrivate(QJsonDocument(*settings).toJson(QJsonDocument::Indented), path);
}

// Moves the plain passwords of one bar object; true when the object changed.
bool migrateBar(QJsonObject &bar, const QString &serial, Mover &mover)
{
    bool changed = false;
    const QJsonValue hotspot = bar.value(QLatin1String("hotspotPassword"));
    if (hotspot.isString()) {
        const QString password = hotspot.toString();
        if (password.isEmpty() || mover.move(password, SecretAccount::hotspot(serial))) {
            bar.remove(QLatin1String("hotspotPassword"));
            changed = true;
        }
    }

    const QJsonValue networks = bar.value(QLatin1String("savedNetworks"));
    if (!networks.isObject())
        return changed;
    const QJsonObject passwords = networks.toObject();
    // Every value must be a string before any is moved, so a map of any other shape stays whole.
    for (auto it = passwords.begin(); it != passwords.end(); ++it) {
        if (!it.value().isString())
            return changed; // not a map of strings: not ours to touch
    }
    // Starts from savedSSIDs only when that is a list made entirely of strings; otherwise only the
    // networks handled below go in.
    QStringList names;
    const QJsonValue saved = bar.value(QLatin1String("savedSSIDs"));
    if (saved.isArray()) {
        const QJsonArray list = saved.toArray();
        if (std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isString(); })) {
            for (const QJsonValue &v : list)
                names.append(v.toString());
        }
    }
    QJsonObject keep;
    for (auto it = passwords.begin(); it != passwords.end(); ++it) {
        const QString password = it.value().toString();
        // A failed move keeps the network's password in savedNetworks. A moved or empty password
        // leaves that map and adds its name to savedSSIDs.
        if (!password.isEmpty() && !mover.move(password, SecretAccount::wifi(serial, it.key()))) {
            keep.insert(it.key(), password);
            continue;
        }
        if (!names.contains(it.key()))
            names.append(it.key());
    }
    // savedNetworks {Home: pw, Cafe: ""} with Home moved gives no savedNetworks and savedSSIDs
    // [Cafe, Home]. If Home fails, savedNetworks keeps only Home.
    if (keep.isEmpty())
        bar.remove(QLatin1String("savedNetworks"));
    else
        bar.insert(QLatin1String("savedNetworks"), keep);
    names.sort();
    bar.insert(QLatin1String("savedSSIDs"), QJsonArray::fromStringList(names));
    // True even when no move succeeded, because savedSSIDs is always rewritten in sorted form.
    return true;
}

void migratePairedBars(const QString &directory, Mover &mover)
{
    const QString path = directory + QStringLiteral("/divevezs.json");
    auto root = readObject(path);
    if (!root)
        return;
    const QJsonValue barsValue = root->value(QLatin1String("diveVezs"));
    if (!barsValue.isArray())
        return;
    QJsonArray bars = barsValue.toArray();
    // One bar that is not an object leaves the whole file untouched.
    if (!std::all_of(bars.begin(), bars.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return;
    bool changed = false;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        QJsonObject bar = bars.at(i).toObject();
        const QString serial = bar.value(QLatin1String("serialNo")).toString();
        // A bar without a serial is skipped, since its slots would have no subject.
        if (serial.isEmpty())
            continue;
        if (migrateBar(bar, serial, mover)) {
            bars.replace(i, bar);
            changed = true;
        }
    }
    // The file is rewritten, compact, only when some bar changed.
    if (!changed)
        return;
    root->insert(QLatin1String("diveVezs"), bars);
    Store::writePrivate(QJsonDocument(*root).toJson(QJsonDocument::Compact), path);
}

void migrateSecretFiles(FileSecretStore &source, Mover &mover)
{
    for (const QString &account : source.allAccounts()) {
        // Each account of the file backend is parsed back into a slot; names that parse rejects
        // are left alone.
        const auto slot = SecretMigration::parse(account);
        if (!slot)
            continue;
        const QString path = source.url(*slot);
        const auto text = TextFiles::readUtf8(path);
        if (!text)
            continue;
        // Unlike the other places, an empty file is still written and read back. Only a verified
        // move shreds the file, and only when the file still exists.
        if (mover.move(*text, *slot) && QFileInfo::exists(path))
            SecretMigration::shred(path);
    }
    removeIfEmpty(source.directory());
}
} // namespace

SecretMigration::Report SecretMigration::run(const QString &directory, SecretStore &into, QSettings &defaults,
                                             const QString &flagKey, FileSecretStore *extraSource)
{
    Report report;
    // A set flag skips every step and marks the report as skipped.
    if (defaults.value(flagKey).toBool()) {
        report.skipped = true;
        return report;
    }
    Mover mover(into, report);
    // The serials come from divevezs.json before migratePairedBars rewrites that file.
    migrateTokenFiles(directory, pairedSerials(directory + QStringLiteral("/divevezs.json")), mover);
    migrateSettings(directory, mover);
    migratePairedBars(directory, mover);
    // An extra source that is the target itself is skipped, so a secret is never written onto its
    // own file and then shredded.
    if (extraSource && static_cast<SecretStore *>(extraSource) != &into)
        migrateSecretFiles(*extraSource, mover);
    // With any failure the flag stays unset, and the next start runs every step again. Copies
    // already shredded or removed are not found again.
    if (report.failed.isEmpty()) {
        defaults.setValue(flagKey, true);
        defaults.sync();
    }
    return report;
}

std::optional<SecretAccount> SecretMigration::parse(const QString &account)
{
    // Splits at the first colon for the kind, then at the next colon for the subject.
    const qsizetype first = account.indexOf(QLatin1Char(':'));
    if (first < 0)
        return std::nullopt;
    const QString kind = account.left(first);
    const QString rest = account.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    const QString subject = second < 0 ? rest : rest.left(second);
    // wifi:AB12:Home:5G gives serial AB12 and network Home:5G. A wifi text without a second colon
    // gives nothing.
    if (kind == QLatin1String("wifi")) {
        if (second < 0)
            return std::nullopt;
        return SecretAccount::wifi(subject, rest.mid(second + 1));
    }
    // For the other kinds, any text after a second colon is dropped: bar-token:AB12:x gives
    // subject AB12. A text without a colon, or with an unknown kind, gives nothing.
    if (kind == QLatin1String("bar-token"))
        return SecretAccount::barToken(subject);
    if (kind == QLatin1String("bar-key"))
        return SecretAccount::barKey(subject);
    if (kind == QLatin1String("bar-hotspot"))
        return SecretAccount::hotspot(subject);
    if (kind == QLatin1String("api"))
        return SecretAccount::api(subject);
    if (kind == QLatin1String("oauth"))
        return SecretAccount::oauth(subject);
    return std::nullopt;
}
