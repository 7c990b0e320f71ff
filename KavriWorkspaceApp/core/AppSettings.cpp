#include "core/AppSettings.h"
#include "core/AppLogging.h"

#include "core/AppSettingsDocument.h"
#include "foundation/Store.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
const QString kNoteInFiles = QStringLiteral(
    "The keyring did not take the AccuWeather key, so Quillmor keeps it in a private file in its folder.");
const QString kNoteNowhere = QStringLiteral(
    "The AccuWeather key could not be saved: neither the keyring nor Quillmor's secret files took it. "
    "It is used until Quillmor quits.");

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

QString AppSettings::defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/KavriWorkspaceMac");
}

AppSettings::AppSettings(SettingsSecrets secrets, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_secrets(std::move(secrets))
    , m_folder(folder)
    , m_url(folder + QLatin1Char('/') + QLatin1String(fileName))
{
    load();
}

AppSettings::~AppSettings() = default;

void AppSettings::load()
{
    QDir().mkpath(m_folder); // a failure shows at the first save
    const std::optional<QString> storedKey = m_secrets.loadAccuWeatherKey();

    m_loading = true;
    bool decoded = false;
    if (const std::optional<QByteArray> bytes = readFile(m_url)) {
        auto result = AppSettingsDocument::decode(*bytes);
        if (auto *error = std::get_if<QString>(&result)) {
            qCWarning(lcSettings).noquote() << QStringLiteral("Quillmor: settings.json could not be read, using defaults: ") + *error;
            m_unreadable = true;
        } else {
            const AppSettingsDocument::Decoded &d = std::get<AppSettingsDocument::Decoded>(result);
            m_v = d.values;
            decoded = true;
            // A key left in the file by an older version moves to the secret store and
            // out of the file; only when nothing else can keep it does the file go on
            // holding it.
            if (!d.accuWeatherKey.isEmpty() && !storedKey) {
                m_v.accuWeatherKey = d.accuWeatherKey;
                m_accuKeyInFile = storeAccuWeatherKey(d.accuWeatherKey) == SettingsSecrets::Kept::nowhere;
            }
        }
    }
    if (storedKey)
        setAccuWeatherKey(*storedKey);
    m_loading = false;

    // The file is written once, in normal form: clamped, legacy keys gone, no stray key.
    if (decoded)
        save();
}

void AppSettings::save()
{
    if (m_loading)
        return;
    const std::optional<QString> key = m_accuKeyInFile ? std::optional<QString>(m_v.accuWeatherKey) : std::nullopt;
    const QByteArray bytes = AppSettingsDocument::encode(m_v, key);
    if (!setAsideUnreadableFile() || bytes.isEmpty() || !Store::writePrivate(bytes, m_url))
        qCWarning(lcSettings) << "Quillmor: settings.json could not be saved";
}

// A file this version could not read may still matter to the user: keep a private copy
// before the first save replaces it.
bool AppSettings::setAsideUnreadableFile()
{
    if (!m_unreadable)
        return true;
    if (!Store::setAside(m_url, lcSettings()))
        return false;
    m_unreadable = false;
    return true;
}

template<typename T>
void AppSettings::assign(T &field, const T &value, void (AppSettings::*changed)())
{
    field = value;
    Q_EMIT(this->*changed)();
    save();
}

void AppSettings::setAccuWeatherKey(const QString &value)
{
    if (value == m_v.accuWeatherKey)
        return;
    m_v.accuWeatherKey = value;
    Q_EMIT accuWeatherKeyChanged();
    storeAccuWeatherKey(value);
    // A key the file held for want of a better place leaves it with the first change.
    if (m_accuKeyInFile) {
        m_accuKeyInFile = false;
        save();
    }
}

SettingsSecrets::Kept AppSettings::storeAccuWeatherKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    const auto kept = m_secrets.saveAccuWeatherKey(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    switch (kept) {
    case SettingsSecrets::Kept::inStore:
        setAccuWeatherKeyNote({});
        break;
    case SettingsSecrets::Kept::inFiles:
        qCWarning(lcSettings) << "Quillmor: the keyring refused the AccuWeather key; it is kept in the secret files";
        setAccuWeatherKeyNote(kNoteInFiles);
        break;
    case SettingsSecrets::Kept::nowhere:
        qCWarning(lcSettings) << "Quillmor: the AccuWeather key could not be stored";
        setAccuWeatherKeyNote(kNoteNowhere);
        break;
    }
    return kept;
}

void AppSettings::setAccuWeatherKeyNote(const QString &note)
{
    if (note == m_accuWeatherKeyNote)
        return;
    m_accuWeatherKeyNote = note;
    Q_EMIT accuWeatherKeyNoteChanged();
}

// Every setter of a key row but the AccuWeather key's (above).
#define QUILLMOR_SETTING_SETTER(Type, name, setter, ...) \
    void AppSettings::setter(SettingArgument<Type> value) { assign(m_v.name, value, &AppSettings::name##Changed); }
QUILLMOR_SETTINGS_KEYS(QUILLMOR_SETTING_SETTER, QUILLMOR_SETTINGS_SKIP, QUILLMOR_SETTINGS_SKIP)
#undef QUILLMOR_SETTING_SETTER
