// The built-in cards of the app's own launcher page.
#include "core/AppSettings.h"

namespace {
// The id and icon are taken as Latin-1 and the title as UTF-8; no card gets an image URL, and the
// note stays empty when not given, as for the four system cards.
AppSettings::CoreCard card(const char *id, const char *title, bool needsMac, const char *icon, const QString &note = {})
{
    return {QLatin1String(id), QString::fromUtf8(title), needsMac, QLatin1String(icon), note, std::nullopt};
}

// Shared by the temperature and humidity cards.
const QString kFromSenseCube = QStringLiteral("From the RuvuzIvod.");
} // namespace

const QList<AppSettings::CoreCard> &AppSettings::allCoreCards()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The ids are the ones coreCards stores, such as its defaults TIME, WORLD_TIME,
    // CPU and MEMORY.
    static const QList<CoreCard> cards{
        card("TIME", "Clock", false, "clock",
             QStringLiteral("The bar's clock card with Quillmor's picture (weather & date, free, updated hourly while Quillmor runs).")),
        card("WEATHER", "Weather (bar's own)", false, "cloud.sun",
             QStringLiteral("Drawn by the bar from AccuWeather \u2014 needs a key (14-day trial, paid afterwards).")),
        card("WORLD_TIME", "World clock", false, "globe",
             QStringLiteral("The bar's own world-clock card, set to this computer's time zone.")),
        card("SENSE_TEMP", "Temperature", false, "thermometer.medium", kFromSenseCube),
        card("SENSE_HUM", "Humidity", false, "humidity", kFromSenseCube),
        card("SENSE_LUX", "Light", false, "sun.max", QStringLiteral("From the RuvuzIvod (illuminance in lux).")),
        card("SENSE_PRESENCE", "Presence", false, "person.wave.2",
             QStringLiteral("From the RuvuzIvod's radar \u2014 only the bar can show it; this computer cannot read it.")),
        card("SENSE_SOUND", "Sound level", false, "waveform",
             QStringLiteral("From the RuvuzIvod's microphone (dB) \u2014 only the bar can show it; this computer cannot read it.")),
        card("CPU", "Linux CPU", true, "cpu"),
        card("MEMORY", "Linux memory", true, "memorychip"),
        card("STORAGE", "Linux storage", true, "internaldrive"),
        card("NETWORK", "Linux network", true, "network"),
        card("NEXT_LAYER", "Button: next cube card", true, "forward.end",
             QStringLiteral("Tapping it on the bar tells Quillmor to show the cube's next card.")),
        card("MUSIC", "Button: play / pause", true, "playpause", QStringLiteral("Controls Music on this computer.")),
    };
    return cards;
}

// A linear scan over the fourteen rows with a case-sensitive comparison, so "time" finds nothing;
// the match is returned as a copy.
std::optional<AppSettings::CoreCard> AppSettings::coreCard(const QString &id)
{
    for (const CoreCard &c : allCoreCards()) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}
