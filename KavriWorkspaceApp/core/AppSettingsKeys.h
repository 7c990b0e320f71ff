#pragma once

// Every key of settings.json, one row each, in the order of the document's fields. The rows
// make the settings' fields, properties, getters, setters and change signals (AppSettings.h)
// and how each is read from and written to the file (AppSettingsDocument.cpp): a new
// setting is one new row here and nothing else.
//
// QUILLMOR_SETTINGS_KEYS(KEY, SECRET, LEGACY) calls, row by row:
//
// KEY(Type, name, setter, default, rule) for a setting. `name` is its JSON key, property and
//   getter; `name`Changed is its change signal. `default` is its value when the file does
//   not set it (an expression inside AppSettings). `rule` says how a value read from the
//   file is taken:
//     required          must be there with a valid value, or the whole file is discarded
//     asRead            as read; absent (missing or null): the default
//     orLegacy("key")   as read; absent: the value of the older key, then the default
//     oneOf(a, ...)     kept when it equals one of the values; otherwise, or absent: the default
//     oneOfList(list)   the same with a list kept elsewhere
//     within(lo, hi)    kept when lo <= value <= hi; otherwise, or absent: the default
//     clamped(lo, hi)   moved into lo ... hi; absent: the default
//     atLeast(lo)       raised to lo; absent: the default
//     firstOnly(n)      the first n entries; absent: the default
//     sanitizedBy(f)    always f(the value read, or none)
//   Rules hold only for loading: a value assigned at run time is stored as given.
// SECRET(Type, name, setter) for the AccuWeather key: the secret store keeps it, the file
//   only while nothing else can (AppSettings::setAccuWeatherKey).
// LEGACY(Type, name) for a key of older versions: read (a value of the wrong type discards
//   the file, as for every row), used only as a fallback, never written.
//
// A value of the wrong JSON type in any row discards the whole file.
//
// QUILLMOR_SETTINGS_SKIP stands for a kind of row a use has nothing to make of.
#define QUILLMOR_SETTINGS_SKIP(...)

#define QUILLMOR_SETTINGS_KEYS(KEY, SECRET, LEGACY) \
    KEY(LocationMode, locationMode, setLocationMode, LocationMode::auto_, required) \
    KEY(QString, manualCity, setManualCity, {}, required) \
    KEY(QString, manualLat, setManualLat, {}, required) \
    KEY(QString, manualLon, setManualLon, {}, required) \
    KEY(Units, units, setUnits, Units::metric, required) \
    KEY(bool, clock24h, setClock24h, true, required) \
    LEGACY(QStringList, enabledThemes) \
    LEGACY(qint64, rotateSeconds) \
    KEY(QStringList, vivoThemes, setVivoThemes, QStringList{QStringLiteral("weather")}, orLegacy("enabledThemes")) \
    KEY(qint64, vivoSeconds, setVivoSeconds, 30, orLegacy("rotateSeconds")) \
    LEGACY(QStringList, coreThemes) \
    LEGACY(qint64, coreSeconds) \
    KEY(QStringList, coreCards, setCoreCards, \
        (QStringList{QStringLiteral("TIME"), QStringLiteral("WORLD_TIME"), QStringLiteral("CPU"), QStringLiteral("MEMORY")}), asRead) \
    KEY(bool, quillmorPagePublished, setQuillmorPagePublished, false, asRead) \
    SECRET(QString, accuWeatherKey, setAccuWeatherKey) \
    KEY(bool, vivoRotationOn, setVivoRotationOn, false, asRead) \
    KEY(qint64, vivoLayerCount, setVivoLayerCount, 1, asRead) \
    KEY(SwitchMode, vivoSwitchMode, setVivoSwitchMode, SwitchMode::timed, asRead) \
    KEY(QString, vivoPicturePath, setVivoPicturePath, {}, asRead) \
    LEGACY(QStringList, worldClockZones) \
    LEGACY(QString, clockStyle) \
    LEGACY(bool, clockSeconds) \
    KEY(DateStyle, dateStyle, setDateStyle, DateStyle::long_, asRead) \
    KEY(bool, dateShowWeekday, setDateShowWeekday, true, asRead) \
    KEY(bool, dateShowYear, setDateShowYear, true, asRead) \
    KEY(QStringList, cryptoCoins, setCryptoCoins, \
        (QStringList{QStringLiteral("ethereum"), QStringLiteral("ripple"), QString(), QString(), QString()}), asRead) \
    KEY(QString, cryptoCurrency, setCryptoCurrency, QStringLiteral("eur"), asRead) \
    KEY(QStringList, calendarIDs, setCalendarIDs, {}, asRead) \
    KEY(ClaudePlan, claudePlan, setClaudePlan, ClaudePlan::max5, asRead) \
    KEY(qint64, claudeDailyBudget, setClaudeDailyBudget, 0, asRead) \
    KEY(bool, claudeNotifyWaiting, setClaudeNotifyWaiting, true, asRead) \
    KEY(bool, presenceWake, setPresenceWake, false, asRead) \
    KEY(qint64, presenceSleepMinutes, setPresenceSleepMinutes, 10, asRead) \
    KEY(bool, barFirewall, setBarFirewall, false, asRead) \
    KEY(qint64, flightsRadiusKm, setFlightsRadiusKm, 3, asRead) \
    KEY(QString, newsSource, setNewsSource, QStringLiteral("cnn"), asRead) \
    KEY(double, earthMinMag, setEarthMinMag, 2.5, oneOf(4.5)) \
    KEY(QString, earthCenter, setEarthCenter, QStringLiteral("home"), oneOf("turn")) \
    KEY(QString, seoURL, setSeoURL, {}, asRead) \
    KEY(QString, portfolioCurrency, setPortfolioCurrency, QStringLiteral("EUR"), oneOf("EUR", "USD", "GBP", "CHF")) \
    KEY(double, portfolioMinValue, setPortfolioMinValue, 10.0, asRead) \
    KEY(QStringList, statusServices, setStatusServices, CloudStatus::defaults(), sanitizedBy(CloudStatus::sanitize)) \
    KEY(qint64, actionsDays, setActionsDays, 7, oneOf(1, 3, 7, 14)) \
    KEY(bool, actionsForks, setActionsForks, false, asRead) \
    KEY(QString, jiraSite, setJiraSite, {}, asRead) \
    KEY(qint64, jiraBoard, setJiraBoard, 0, atLeast(0)) \
    KEY(bool, jiraOnlyMine, setJiraOnlyMine, false, asRead) \
    KEY(bool, booksHide, setBooksHide, false, asRead) \
    KEY(qint64, trafficWindow, setTrafficWindow, 10, oneOf(1, 10, 60)) \
    KEY(QString, routerAddress, setRouterAddress, {}, asRead) \
    KEY(bool, routerHTTPS, setRouterHTTPS, false, asRead) \
    KEY(QString, chessUser, setChessUser, {}, asRead) \
    KEY(bool, chessPuzzle, setChessPuzzle, true, asRead) \
    KEY(QList<TeamsContact>, teamsContacts, setTeamsContacts, {}, firstOnly(8)) \
    KEY(QStringList, teamsCalendars, setTeamsCalendars, {}, asRead) \
    KEY(bool, teamsAllMeetings, setTeamsAllMeetings, true, asRead) \
    KEY(QString, walkDog, setWalkDog, {}, asRead) \
    KEY(double, walkHours, setWalkHours, 4.0, clamped(1.0, 12.0)) \
    KEY(qint64, walkMinutes, setWalkMinutes, 30, clamped(10, 120)) \
    KEY(qint64, walkFrom, setWalkFrom, 7, within(0, 23)) \
    KEY(qint64, walkTo, setWalkTo, 22, within(0, 24)) \
    KEY(bool, walkWeather, setWalkWeather, true, asRead) \
    KEY(QStringList, walkCalendars, setWalkCalendars, {}, asRead) \
    KEY(bool, barCycle, setBarCycle, false, asRead) \
    KEY(qint64, barCycleMinutes, setBarCycleMinutes, 3, oneOfList(BarCycle::intervals)) \
    KEY(QStringList, barCyclePages, setBarCyclePages, {}, asRead)
