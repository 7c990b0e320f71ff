#pragma once

#include "core/shared/NamedVersion.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Readers of what the adb tool and the bar's shell print. Pure; the tool's own words and
// every format not read here are left alone.
namespace AdbOutput {

// "adb devices": the serials of devices on USB that are ready, in the tool's order.
QStringList usbSerials(QStringView text);
// "getprop persist.adb.tcp.port; settings get global adb_enabled": "5555" then "1".
bool isPersistent(QStringView text);
// "dumpsys package …" filtered to its version lines: the first name and the first code.
std::optional<NamedVersion> packageVersion(QStringView text);
// "iptables -S quillmor_in": the address of the first rule that lets a source through.
std::optional<QString> firewallAllowing(QStringView text);
// "cmd package resolve-activity --brief …": the last line naming a component, or none.
std::optional<QString> resolvedHome(QStringView text);
// Tool output quoted in a sentence for people: trimmed and cut to quoteLimit characters.
QString quoted(QStringView text);
inline constexpr qsizetype quoteLimit = 500;
// A number as the bar's shell prints it ("1718000000", "1718000000.123"), read in the C
// locale; none unless it is a finite number.
std::optional<double> number(QStringView text);

} // namespace AdbOutput
