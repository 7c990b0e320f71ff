#pragma once

#include "foundation/SecretAccount.h"
#include "foundation/SecretMigration.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLoggingCategory;
class QSettings;
class SecretCache;
class SecretStore;

// The store of paired bars and the gateway to every secret.
//
// Keeps the paired bars in "divevezs.json" and two module caches per bar in "endpoints",
// all in the application's folder, and is the only way to secrets: every read goes
// through a cache, every write through one write queue (see SecretCache). Creating a store
// may run the one-time secret migration, before the bar file is read.
//
// Any thread may call it; each change of the bar list is one locked read-modify-write
// that ends with the file rewritten.
class Store : public QObject
{
    Q_OBJECT
public:
    // One paired bar as "divevezs.json" keeps it.
    struct PairedDiveVez {
        QString serialNo;
        QString name;
        QString lastIp;
        std::optional<QString> certSHA256;       // 64 upper-case hexadecimal digits
        std::optional<QString> hotspotSSID;
        std::optional<QString> hotspotPassword;  // older versions only; moved out by the migration
        std::optional<QMap<QString, QString>> savedNetworks; // older versions only; carried along
        std::optional<QStringList> savedSSIDs;   // networks whose passwords are secrets

        const QString &id() const { return serialNo; }
        // Empty when a required key is missing or any known key has the wrong type.
        static std::optional<PairedDiveVez> fromJson(const QJsonObject &object);
        QJsonObject toJson() const;
        friend bool operator==(const PairedDiveVez &, const PairedDiveVez &) = default;
    };

    struct Hotspot {
        QString ssid;
        QString password;
        friend bool operator==(const Hotspot &, const Hotspot &) = default;
    };

    struct SavedNetwork {
        QString ssid;
        QString password;
        friend bool operator==(const SavedNetwork &, const SavedNetwork &) = default;
    };

    // The process-wide store over defaultFolder(), with the backend SecretStores picks.
    static Store &shared();
    // "KavriWorkspaceMac" in the user's data folder (~/.local/share).
    static QString defaultFolder();
    // The application's user defaults (organisation "tavelmoor", "KavriWorkspaceMac").
    static QSettings &standardDefaults();
    // Only the application itself migrates secrets, not tools that use the kit.
    static bool wantsMigration(const QString &bundleIdentifier, const QString &processName);

    // `secrets` absent means files in `directory`; `migrate` absent means no migration.
    // When `migrate` is standardDefaults(), the migration's outcome goes to the wire log.
    explicit Store(const QString &directory, std::shared_ptr<SecretStore> secrets = {}, QSettings *migrate = nullptr,
                   QObject *parent = nullptr);
    ~Store() override;

    const QString &directory() const { return m_directory; }
    const QString &fileURL() const { return m_fileURL; }

    // Paired bars, in file order.
    QList<PairedDiveVez> pairedDiveVezs() const;
    std::optional<QString> certPin(const QString &serial) const;
    // Adds the bar or updates its name and address; an absent pin keeps the stored one.
    void upsert(const QString &serial, const QString &name, const QString &ip,
                const std::optional<QString> &certSHA256 = std::nullopt);

    // Module caches: the endpoints document as the bar sent it, and every module the bar
    // has reported, keyed by its serial ("serialNumber", else "serialNo").
    void saveEndpoints(const QByteArray &bytes, const QString &serial);
    std::optional<QByteArray> loadEndpoints(const QString &serial) const;
    void rememberModules(const QList<QJsonObject> &modules, const QString &divevez);
    QMap<QString, QJsonObject> knownModules(const QString &divevez) const;
    QString endpointsPath(const QString &serial) const;
    QString knownModulesPath(const QString &serial) const;
    // The text with everything but letters and numbers removed: the stem of a bar's files.
    static QString fileStem(const QString &text);

    // Secrets.
    SecretStore &secrets() const;
    const std::optional<SecretMigration::Report> &migrationReport() const { return m_migrationReport; }
    std::optional<QString> secret(const SecretAccount &slot);
    // An empty value deletes the slot. With debounce the write waits 0.8 s for further
    // changes and 0 is returned; its failure is reported through secretNotSaved().
    int setSecret(std::optional<QString> value, const SecretAccount &slot, bool debounce);
    // Runs the debounced writes still waiting; the application calls it before it quits.
    void flushPendingSecrets();
    // The slot of a named secret: "strava-tokens" and "schiphol-key" are special.
    static SecretAccount account(const QString &name);
    std::optional<QString> loadSecret(const QString &name); // trimmed
    void saveSecret(const std::optional<QString> &value, const QString &name, bool debounce);
    // The bar's data key (64 lower-case hexadecimal digits), made on first use; empty when
    // no key can be made or the backend has not answered yet.
    QString barKey(const QString &serial);
    void saveToken(const QString &token, const QString &serial);
    std::optional<QString> loadToken(const QString &serial);
    void deleteToken(const QString &serial);
    // Stores nothing for a bar that is not paired.
    void setHotspot(const QString &serial, const QString &ssid, const QString &password);
    std::optional<Hotspot> hotspot(const QString &serial);
    void rememberNetwork(const QString &serial, const QString &ssid, const QString &password);
    void forgetNetwork(const QString &serial, const QString &ssid);
    // Sorted by network name; networks without a stored password are left out.
    QList<SavedNetwork> savedNetworks(const QString &serial);
    // Forgets the bar with its secrets and module caches.
    void remove(const QString &serial);

    // The one atomic owner-only write: a hidden temporary file beside the target, created
    // exclusively with mode 0600, written whole, synced, then renamed over the target.
    // The target is either the old file or the complete new one; false on any failure,
    // and no temporary file is left behind. The folder must exist.
    static bool writePrivate(const QByteArray &bytes, const QString &targetPath);

    // "divevezs.json" as found at creation when it could not be read or decoded: where a
    // copy of it was kept (empty when no copy could be made; it is tried again before the
    // file is next written). None when the file was fine or missing.
    struct SetAside {
        QString file;
        QString keptAs;
        friend bool operator==(const SetAside &, const SetAside &) = default;
    };
    const std::optional<SetAside> &unreadableAtCreation() const { return m_unreadableAtCreation; }

    // Copies the file at `path`, which could not be decoded, to "<path>.unreadable-<stamp>"
    // (owner only) before anything overwrites it; the file itself stays. Returns where the
    // copy went, the empty text when there is no file, none when no copy could be made.
    // Either outcome is one warning of `category` naming both files: every file the program
    // sets aside says so in the same words.
    static std::optional<QString> setAside(const QString &path, const QLoggingCategory &category);

Q_SIGNALS:
    // A secret write nobody waited for failed (a debounced one, or one the main thread
    // stopped waiting for). `description` names the slot, never the secret. Emitted from
    // the store's write thread.
    void secretNotSaved(const QString &description, int status);

private:
    void runMigration(QSettings &defaults);
    void load();
    void writeFile();              // m_mutex held
    QList<SecretAccount> knownSlots() const;
    QString moduleCachePath(const QString &serial, const QString &suffix) const;

    const QString m_directory;
    const QString m_fileURL;
    std::optional<SecretMigration::Report> m_migrationReport;
    std::optional<SetAside> m_unreadableAtCreation;

    mutable QMutex m_mutex; // guards the two fields below
    QList<PairedDiveVez> m_diveVezs;
    bool m_unreadableOnDisk = false; // "divevezs.json" could not be decoded and is not set aside yet

    std::unique_ptr<SecretCache> m_secretCache;
};
