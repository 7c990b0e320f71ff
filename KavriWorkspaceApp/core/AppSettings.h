#pragma once

#include "foundation/CloudStatus.h"
#include "foundation/TeamsContact.h"
#include "core/AppSettingsKeys.h"
#include "core/SettingsSecrets.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <type_traits>

class Theme;

// What one row of AppSettingsKeys.h makes in AppSettings; moc expands these too.
#define QUILLMOR_SETTING_FIELD(Type, name, setter, defaultValue, rule) Type name = defaultValue;
#define QUILLMOR_SETTING_SECRET_FIELD(Type, name, setter) Type name{};
#define QUILLMOR_SETTING_PROPERTY(Type, name, setter, ...) \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)
#define QUILLMOR_SETTING_ACCESSORS(Type, name, setter, ...) \
    Type name() const { return m_v.name; } \
    void setter(SettingArgument<Type> value);
#define QUILLMOR_SETTING_SIGNAL(Type, name, ...) void name##Changed();

// The user's choices for every area of the application, kept in "settings.json" in the
// application's folder. Read once at creation; every assignment rewrites the whole file.
// Values from the file are clamped and checked against their accepted lists when read;
// assignments at run time are stored as given (loops bound intervals where they use them,
// see SettingIntervals). Each key is one row of AppSettingsKeys.h, which makes its
// property `name` (getter `name()`, the setter named in its row, signal `nameChanged()`).
// Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    QUILLMOR_SETTINGS_KEYS(QUILLMOR_SETTING_PROPERTY, QUILLMOR_SETTING_PROPERTY, QUILLMOR_SETTINGS_SKIP)
    Q_PROPERTY(QString accuWeatherKeyNote READ accuWeatherKeyNote NOTIFY accuWeatherKeyNoteChanged)

public:
    // Stored as their names; the three that are C++ keywords carry a trailing underscore.
    enum class LocationMode { auto_, manual };
    Q_ENUM(LocationMode)
    enum class Units { metric, imperial };
    Q_ENUM(Units)
    enum class SwitchMode { stay, timed, button };
    Q_ENUM(SwitchMode)
    enum class DateStyle { long_, short_, numeric };
    Q_ENUM(DateStyle)
    enum class ClaudePlan { pro, max5, max20, api };
    Q_ENUM(ClaudePlan)

    // How a setter takes its value: numbers, flags and cases by value, the rest by reference.
    template<typename T>
    using SettingArgument = std::conditional_t<std::is_scalar_v<T>, T, const T &>;

    // Every setting with its default, in the order of the file's keys.
    struct Values {
        QUILLMOR_SETTINGS_KEYS(QUILLMOR_SETTING_FIELD, QUILLMOR_SETTING_SECRET_FIELD, QUILLMOR_SETTINGS_SKIP)

        friend bool operator==(const Values &, const Values &) = default;
    };

    // One built-in card of the app's own launcher page.
    struct CoreCard {
        QString id; // as stored in coreCards
        QString title;
        bool needsMac = false; // its figures or action come from this computer
        QString icon;          // symbol name
        QString note;
        std::optional<QUrl> imageURL;
    };
    // The fourteen built-in cards, in editor order.
    static const QList<CoreCard> &allCoreCards();
    // The row whose id equals `id` exactly.
    static std::optional<CoreCard> coreCard(const QString &id);

    static constexpr const char *fileName = "settings.json";
    // "KavriWorkspaceMac" in the user's data folder.
    static QString defaultFolder();

    // Reads `folder`/settings.json; never fails, every problem ends in defaults.
    explicit AppSettings(SettingsSecrets secrets = SettingsSecrets::fromStore(),
                         const QString &folder = defaultFolder(), QObject *parent = nullptr);
    ~AppSettings() override;

    const Values &values() const { return m_v; }
    QString url() const { return m_url; }
    // The folder of the settings file, where the application keeps its other files too.
    QString folder() const { return m_folder; }
    // Rewrites the whole file now.
    void save();

    // Each setter stores the value, signals and rewrites the file, also when the value is
    // the same; setAccuWeatherKey does nothing for the same key and writes the file only
    // when it holds the key.
    QUILLMOR_SETTINGS_KEYS(QUILLMOR_SETTING_ACCESSORS, QUILLMOR_SETTING_ACCESSORS, QUILLMOR_SETTINGS_SKIP)

    // A sentence for the settings pane when the AccuWeather key could not go to the
    // keyring; empty while it is there.
    QString accuWeatherKeyNote() const { return m_accuWeatherKeyNote; }

    // The plan as people read it: "Pro", "Max 5×", "Max 20×", "API / Console".
    static QString claudePlanLabel(ClaudePlan plan);
    // The picture-cube cards the user chose that this computer draws, in order.
    QList<Theme> vivoCards() const;
    // The coin ids filled in, trimmed, in order; slot k of the coin cards shows entry k.
    QStringList cryptoCoinsConfigured() const;
    // The cards of one cube package: "crypto" expands to one card per configured coin
    // (at least one, at most five); at most six cards.
    QList<Theme> cubePackageCards() const;
    QString cardTitle(Theme card) const;
    // Appends the card unless it is listed already or the package is full.
    void addVivoCard(Theme card);
    // Removes every entry of the card and saves, also when none was there.
    void removeVivoCard(Theme card);

Q_SIGNALS:
    QUILLMOR_SETTINGS_KEYS(QUILLMOR_SETTING_SIGNAL, QUILLMOR_SETTING_SIGNAL, QUILLMOR_SETTINGS_SKIP)
    void accuWeatherKeyNoteChanged();

private:
    void load();
    template<typename T>
    void assign(T &field, const T &value, void (AppSettings::*changed)());
    // Stores the trimmed key in the secret store; returns where it went.
    SettingsSecrets::Kept storeAccuWeatherKey(const QString &key);
    void setAccuWeatherKeyNote(const QString &note);
    bool setAsideUnreadableFile();

    Values m_v;
    // True only while the key read from an old file could be kept nowhere else; the
    // file then goes on holding it.
    bool m_accuKeyInFile = false;
    QString m_accuWeatherKeyNote;
    SettingsSecrets m_secrets;
    QString m_folder;
    QString m_url;
    bool m_loading = false;
    // The file could not be decoded and is not copied aside yet: done before the first save.
    bool m_unreadable = false;
};

#undef QUILLMOR_SETTING_FIELD
#undef QUILLMOR_SETTING_SECRET_FIELD
#undef QUILLMOR_SETTING_PROPERTY
#undef QUILLMOR_SETTING_ACCESSORS
#undef QUILLMOR_SETTING_SIGNAL
