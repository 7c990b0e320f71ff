#pragma once

#include "core/AppSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// "settings.json" as stored: one JSON object whose keys are the settings' names, plus
// seven legacy keys that are read (two as fallbacks) and never written. Both directions
// follow the rows of AppSettingsKeys.h.
namespace AppSettingsDocument {

struct Decoded {
    AppSettings::Values values; // load rules applied: fallbacks, clamps, accepted lists
    QString accuWeatherKey;     // as stored; empty when absent
};

// Decodes the whole document or nothing: a required key missing or null, a value of the
// wrong JSON type (legacy keys included), an unknown case name or malformed JSON gives
// the sentence saying so. The AccuWeather key in `values` stays at its default.
std::variant<Decoded, QString> decode(const QByteArray &bytes);

// Compact JSON of every setting; the AccuWeather key only when given. Never a null.
QByteArray encode(const AppSettings::Values &values, const std::optional<QString> &accuWeatherKey);

QString caseName(AppSettings::LocationMode value);
QString caseName(AppSettings::Units value);
QString caseName(AppSettings::SwitchMode value);
QString caseName(AppSettings::DateStyle value);
QString caseName(AppSettings::ClaudePlan value);

} // namespace AppSettingsDocument
