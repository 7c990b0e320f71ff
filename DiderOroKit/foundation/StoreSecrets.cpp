/*
 * Gathers Store's secret handling: thin forwards to the SecretCache, the mapping of feed names to
 * accounts, and per-device tokens, keys, hotspot and Wi-Fi passwords. Device records in m_diveVezs
 * are changed under m_mutex and saved with writeFile, while passwords go to the secret cache after
 * the lock is released. remove clears a device's records, secrets and cache files together.
 * knownSlots lists every account these methods can touch.
 */
#include "foundation/Store.h"

#include "foundation/SecretCache.h"
#include "foundation/SecureRandom.h"

#include <QFile>

#include <algorithm>

namespace {
// 32 random bytes give 64 hex characters, the length barKey accepts as stored.
constexpr qsizetype kBarKeyBytes = 32;

// The names the feeds keep secrets under, read ahead when the backend is slow to answer.
const QStringList kNamesInUse = {
    QStringLiteral("github-actions-token"), QStringLiteral("jira-email"),          QStringLiteral("jira-token"),
    QStringLiteral("linear"),               QStringLiteral("google-client-id"),    QStringLiteral("google-client-secret"),
    QStringLiteral("google-tokens"),        QStringLiteral("pagespeed-key"),       QStringLiteral("asus-user"),
    QStringLiteral("asus-password"),        QStringLiteral("tado-tokens"),         QStringLiteral("netatmo-client-id"),
    QStringLiteral("netatmo-client-secret"), QStringLiteral("netatmo-tokens"),     QStringLiteral("aisstream"),
    QStringLiteral("schiphol-id"),          QStringLiteral("schiphol-key"),        QStringLiteral("eboekhouden-token"),
    QStringLiteral("kraken-key"),           QStringLiteral("kraken-secret"),       QStringLiteral("whiskystats"),
    QStringLiteral("strava-client-id"),     QStringLiteral("strava-client-secret"), QStringLiteral("strava-tokens"),
};

// Returns the first record whose serialNo matches; passing the list through std::as_const yields
// const iterators for read-only lookups.
template<class List>
auto findBar(List &bars, const QString &serial)
{
    return std::find_if(bars.begin(), bars.end(), [&](const auto &bar) { return bar.serialNo == serial; });
}
} // namespace

SecretStore &Store::secrets() const
{
    return m_secretCache->backend();
}

std::optional<QString> Store::secret(const SecretAccount &slot)
{
    return m_secretCache->secret(slot);
}

int Store::setSecret(std::optional<QString> value, const SecretAccount &slot, bool debounce)
{
    return m_secretCache->setSecret(std::move(value), slot, debounce);
}

void Store::flushPendingSecrets()
{
    m_secretCache->flushPendingSecrets();
}

// Two names are redirected to accounts under other names, one of them an OAuth account; every
// other name maps to the API account of the same name.
SecretAccount Store::account(const QString &name)
{
    if (name == QLatin1String("strava-tokens"))
        return SecretAccount::oauth(QStringLiteral("strava"));
    if (name == QLatin1String("schiphol-key"))
        return SecretAccount::api(QStringLiteral("schiphol-secret"));
    return SecretAccount::api(name);
}

std::optional<QString> Store::loadSecret(const QString &name)
{
    const auto value = secret(account(name));
    if (!value)
        return std::nullopt;
    // Surrounding whitespace is dropped from the result only, e.g. " abc\n" gives "abc"; the
    // stored value is unchanged.
    return value->trimmed();
}

void Store::saveSecret(const std::optional<QString> &value, const QString &name, bool debounce)
{
    setSecret(value, account(name), debounce);
}

QString Store::barKey(const QString &serial)
{
    const SecretAccount slot = SecretAccount::barKey(serial);
    const SecretCache::Lookup stored = m_secretCache->lookup(slot);
    if (!stored.settled)
        return QString(); // a key may exist; making a new one now would replace it
    // A stored value of any other length is replaced by a new key below.
    if (stored.value && stored.value->size() == 64)
        return *stored.value;
    const auto bytes = SecureRandom::bytes(kBarKeyBytes);
    // If randomness is unavailable, nothing is stored and the caller gets an empty key.
    if (!bytes)
        return QString();
    // toHex turns the 32 bytes into 64 lowercase hex characters.
    const QString key = QString::fromLatin1(bytes->toHex());
    setSecret(key, slot, false);
    return key;
}

void Store::saveToken(const QString &token, const QString &serial)
{
    setSecret(token, SecretAccount::barToken(serial), false);
}

std::optional<QString> Store::loadToken(const QString &serial)
{
    return secret(SecretAccount::barToken(serial));
}

void Store::deleteToken(const QString &serial)
{
    setSecret(std::nullopt, SecretAccount::barToken(serial), false);
}

void Store::setHotspot(const QString &serial, const QString &ssid, const QString &password)
{
    {
        // The braces end the lock before setSecret, so the secret cache is called without m_mutex
        // held.
        QMutexLocker lock(&m_mutex);
        const auto bar = findBar(m_diveVezs, serial);
        // An unknown serial saves nothing, not even the password.
        if (bar == m_diveVezs.end())
            return;
        bar->hotspotSSID = ssid;
        // The password moves out of the record, so the written file holds only the SSID.
        bar->hotspotPassword.reset();
        writeFile();
    }
    setSecret(password, SecretAccount::hotspot(serial), false);
}

std::optional<Store::Hotspot> Store::hotspot(const QString &serial)
{
    std::optional<QString> ssid;
    {
        QMutexLocker lock(&m_mutex);
        const auto bar = findBar(std::as_const(m_diveVezs), serial);
        if (bar != m_diveVezs.cend())
            ssid = bar->hotspotSSID;
    }
    // An empty SSID counts as no hotspot, matching knownSlots.
    if (!ssid || ssid->isEmpty())
        return std::nullopt;
    const auto password = secret(SecretAccount::hotspot(serial));
    if (!password)
        return std::nullopt;
    return Hotspot{*ssid, *password};
}

void Store::rememberNetwork(const QString &serial, const QString &ssid, const QString &password)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto bar = findBar(m_diveVezs, serial);
        // An empty SSID or an unknown serial changes nothing.
        if (bar == m_diveVezs.end() || ssid.isEmpty())
            return;
        QStringList names = bar->savedSSIDs.value_or(QStringList());
        names.append(ssid);
        // Deduplicated and sorted, e.g. ["b", "a"] plus "a" gives ["a", "b"].
        names.removeDuplicates();
        names.sort();
        bar->savedSSIDs = names;
        writeFile();
    }
    setSecret(password, SecretAccount::wifi(serial, ssid), false);
}

void Store::forgetNetwork(const QString &serial, const QString &ssid)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto bar = findBar(m_diveVezs, serial);
        if (bar != m_diveVezs.end()) {
            if (bar->savedSSIDs)
                bar->savedSSIDs->removeAll(ssid);
            // The file is rewritten even when the SSID was not listed, and the password is deleted
            // below even for an unknown serial.
            writeFile();
        }
    }
    setSecret(std::nullopt, SecretAccount::wifi(serial, ssid), false);
}

QList<Store::SavedNetwork> Store::savedNetworks(const QString &serial)
{
    QStringList names;
    {
        QMutexLocker lock(&m_mutex);
        const auto bar = findBar(std::as_const(m_diveVezs), serial);
        if (bar != m_diveVezs.cend())
            names = bar->savedSSIDs.value_or(QStringList());
    }
    names.sort();
    QList<SavedNetwork> networks;
    for (const QString &name : std::as_const(names)) {
        // Names with no stored password are left out of the result.
        if (const auto password = secret(SecretAccount::wifi(serial, name)))
            networks.append({name, *password});
    }
    return networks;
}

void Store::remove(const QString &serial)
{
    QStringList names;
    {
        QMutexLocker lock(&m_mutex);
        // The SSIDs are captured before the record goes, so their Wi-Fi passwords can still be
        // deleted below.
        const auto bar = findBar(std::as_const(m_diveVezs), serial);
        if (bar != m_diveVezs.cend())
            names = bar->savedSSIDs.value_or(QStringList());
        m_diveVezs.removeIf([&](const PairedDiveVez &b) { return b.serialNo == serial; });
        writeFile();
    }
    for (const SecretAccount &slot : {SecretAccount::barToken(serial), SecretAccount::barKey(serial), SecretAccount::hotspot(serial)})
        setSecret(std::nullopt, slot, false);
    for (const QString &name : std::as_const(names))
        setSecret(std::nullopt, SecretAccount::wifi(serial, name), false);
    // QFile::remove's results are ignored; either cache file may not exist.
    QFile::remove(endpointsPath(serial));
    QFile::remove(knownModulesPath(serial));
}

QList<SecretAccount> Store::knownSlots() const
{
    QList<SecretAccount> accounts;
    {
        QMutexLocker lock(&m_mutex);
        for (const PairedDiveVez &bar : m_diveVezs) {
            accounts << SecretAccount::barToken(bar.serialNo) << SecretAccount::barKey(bar.serialNo);
            // A hotspot account is listed only for a non-empty SSID, as hotspot() requires.
            if (bar.hotspotSSID && !bar.hotspotSSID->isEmpty())
                accounts << SecretAccount::hotspot(bar.serialNo);
            for (const QString &name : bar.savedSSIDs.value_or(QStringList()))
                accounts << SecretAccount::wifi(bar.serialNo, name);
        }
    }
    for (const QString &name : kNamesInUse)
        accounts << account(name);
    // One account outside the name list is added by hand.
    accounts << SecretAccount::api(QStringLiteral("accuweather"));
    return accounts;
}
