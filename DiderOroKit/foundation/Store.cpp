/*
 * Keeps the paired-bar list in memory under m_mutex, rewrites divevezs.json through writePrivate
 * after each change, and owns the SecretCache in front of the chosen backend. The constructor
 * makes the folder, builds the cache, runs the migration, loads the bar file and only then
 * preloads the known slots. A bar file that cannot be read or decoded is copied aside before
 * anything may overwrite it; until that copy exists, changes stay in memory only.
 */
#include "foundation/Store.h"
#include "foundation/KitLogging.h"

#include "foundation/FileSecretStore.h"
#include "foundation/SecretCache.h"
#include "foundation/SecretStore.h"
#include "foundation/SecretStores.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace {
const QString kFileName = QStringLiteral("divevezs.json");
const QString kAppProcessName = QStringLiteral("KavriWorkspaceApp");

// Any defect rejects the whole file rather than loading part of it: text that is not JSON, a
// missing or non-array diveVezs, or one bad entry.
std::optional<QList<Store::PairedDiveVez>> decode(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("diveVezs"));
    if (!list.isArray())
        return std::nullopt;
    QList<Store::PairedDiveVez> bars;
    for (const QJsonValue &value : list.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        auto bar = Store::PairedDiveVez::fromJson(value.toObject());
        if (!bar)
            return std::nullopt;
        bars.append(std::move(*bar));
    }
    return bars;
}

QByteArray encode(const QList<Store::PairedDiveVez> &bars)
{
    QJsonArray list;
    for (const Store::PairedDiveVez &bar : bars)
        list.append(bar.toJson());
    return QJsonDocument(QJsonObject{{QLatin1String("diveVezs"), list}}).toJson(QJsonDocument::Compact);
}
} // namespace

Store &Store::shared()
{
    // Never destroyed: feeds and threads may still use it while the process ends, and the
    // application flushes the waiting secret writes before it quits.
    static Store *store = [] {
        const QString folder = defaultFolder();
        // Migration settings are passed only when this process is the application, judged by its
        // desktop file name or its short process name.
        QSettings *migrate = wantsMigration(QGuiApplication::desktopFileName(), QString::fromLocal8Bit(program_invocation_short_name))
            ? &standardDefaults()
            : nullptr;
        return new Store(folder, SecretStores::makeDefault(folder), migrate);
    }();
    return *store;
}

QString Store::defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/KavriWorkspaceMac");
}

QSettings &Store::standardDefaults()
{
    static QSettings defaults(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"));
    return defaults;
}

bool Store::wantsMigration(const QString &bundleIdentifier, const QString &processName)
{
    return bundleIdentifier == SecretStores::service() || processName == kAppProcessName;
}

Store::Store(const QString &directory, std::shared_ptr<SecretStore> secrets, QSettings *migrate, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_fileURL(directory + QLatin1Char('/') + kFileName)
{
    QDir().mkpath(m_directory);
    if (!secrets)
        secrets = std::make_shared<FileSecretStore>(m_directory);
    // Failed writes that nobody waited for end here: one wire-log line and one signal, naming the
    // slot's description and the status, never the value.
    m_secretCache = std::make_unique<SecretCache>(std::move(secrets), [this](const SecretAccount &slot, qint32 status) {
        WireLog::shared().event(QStringLiteral("secret ") + slot.description() + QStringLiteral(" not saved: OSStatus ")
                                + QString::number(status));
        Q_EMIT secretNotSaved(slot.description(), status);
    });
    // The migration comes before load(), so the bar list is read from the file as the migration
    // left it.
    if (migrate)
        runMigration(*migrate);
    load();
    // Preloading is needed only for a backend that answers from another thread; a backend that
    // answers at once is simply read on demand.
    if (!this->secrets().answersAtOnce())
        m_secretCache->preload(knownSlots());
}

Store::~Store()
{
    // Reset explicitly so the cache's write thread finishes while its callback can still reach
    // this object's signal and the wire log.
    m_secretCache.reset(); // finishes the queued writes while the store can still report
}

void Store::runMigration(QSettings &defaults)
{
    SecretStore &backend = secrets();
    std::unique_ptr<FileSecretStore> extra;
    // A file backend already covers the files; any other backend gets a second FileSecretStore
    // over the same folder, handed to the migration alongside it.
    if (!dynamic_cast<FileSecretStore *>(&backend))
        extra = std::make_unique<FileSecretStore>(m_directory);
    m_migrationReport = SecretMigration::run(m_directory, backend, defaults,
                                             QStringLiteral("secretsMigratedV1.") + backend.kind(), extra.get());
    // Reports go to the wire log only for the application's own defaults.
    if (&defaults != &standardDefaults())
        return;
    for (const SecretMigration::Failure &failure : std::as_const(m_migrationReport->failed)) {
        WireLog::shared().event(QStringLiteral("secret ") + failure.account + QStringLiteral(" not migrated: OSStatus ")
                                + QString::number(failure.status));
    }
    if (!m_migrationReport->moved.isEmpty()) {
        WireLog::shared().event(QStringLiteral("secrets: ") + QString::number(m_migrationReport->moved.size())
                                + QStringLiteral(" moved to the ") + backend.kind());
    }
}

void Store::load()
{
    QFile file(m_fileURL);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is a first start; one we cannot open must not be replaced blindly.
        if (file.exists()) {
            qCWarning(lcStore) << "cannot read" << m_fileURL << file.errorString();
            QMutexLocker lock(&m_mutex);
            m_unreadableOnDisk = true;
            m_unreadableAtCreation = SetAside{m_fileURL, QString()};
        }
        return;
    }
    const QByteArray bytes = file.readAll();
    auto bars = file.error() == QFileDevice::NoError ? decode(bytes) : std::nullopt;
    QMutexLocker lock(&m_mutex);
    if (!bars) {
        qCWarning(lcStore) << m_fileURL << "cannot be decoded; no paired bars are loaded";
        // Copied aside now, while it is as the user left it; the window says where.
        const std::optional<QString> keptAs = setAside(m_fileURL, lcStore());
        // If the copy failed, the flag makes writeFile() try again before it replaces the file.
        m_unreadableOnDisk = !keptAs;
        m_unreadableAtCreation = SetAside{m_fileURL, keptAs.value_or(QString())};
        return;
    }
    m_diveVezs = std::move(*bars);
}

std::optional<QString> Store::setAside(const QString &path, const QLoggingCategory &category)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    // The copy's name adds the local time, to the second, in yyyyMMdd-HHmmss form.
    const QString aside = path + QStringLiteral(".unreadable-") + Timing::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    bool copied = false;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        copied = file.error() == QFileDevice::NoError && writePrivate(bytes, aside);
    }
    if (!copied) {
        qCWarning(category).noquote() << path + QStringLiteral(" could not be read, and no copy of it could be kept as ") + aside;
        return std::nullopt;
    }
    qCWarning(category).noquote() << path + QStringLiteral(" could not be read; a copy of it was kept as ") + aside;
    return aside;
}

void Store::writeFile()
{
    // An undecodable file on disk is copied aside first; if that still fails, the write is skipped
    // so the user's original bytes stay.
    if (m_unreadableOnDisk) {
        if (!setAside(m_fileURL, lcStore())) {
            qCWarning(lcStore) << m_fileURL << "is not replaced; the change is kept in memory only";
            return;
        }
        m_unreadableOnDisk = false;
    }
    if (!writePrivate(encode(m_diveVezs), m_fileURL))
        qCWarning(lcStore) << "cannot write" << m_fileURL << "; the change is kept in memory only";
}

QList<Store::PairedDiveVez> Store::pairedDiveVezs() const
{
    QMutexLocker lock(&m_mutex);
    return m_diveVezs;
}

std::optional<QString> Store::certPin(const QString &serial) const
{
    QMutexLocker lock(&m_mutex);
    // Returns the pin of the first bar with this serial; absent when no bar matches or that bar
    // has no pin.
    for (const PairedDiveVez &bar : m_diveVezs) {
        if (bar.serialNo == serial)
            return bar.certSHA256;
    }
    return std::nullopt;
}

void Store::upsert(const QString &serial, const QString &name, const QString &ip, const std::optional<QString> &certSHA256)
{
    QMutexLocker lock(&m_mutex);
    auto bar = std::find_if(m_diveVezs.begin(), m_diveVezs.end(), [&](const PairedDiveVez &b) { return b.serialNo == serial; });
    if (bar != m_diveVezs.end()) {
        bar->name = name;
        bar->lastIp = ip;
        // An absent pin keeps the stored one, so an update without a certificate does not erase a
        // pin.
        if (certSHA256)
            bar->certSHA256 = certSHA256;
    } else {
        PairedDiveVez added;
        added.serialNo = serial;
        added.name = name;
        added.lastIp = ip;
        added.certSHA256 = certSHA256;
        m_diveVezs.append(std::move(added));
    }
    // Runs with m_mutex still held, as writeFile requires, so other threads see the list change
    // and the file write as one step.
    writeFile();
}
