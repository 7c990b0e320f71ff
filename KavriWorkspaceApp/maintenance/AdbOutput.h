#pragma once

#include "maintenance/NamedVersion.h"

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

} // namespace AdbOutput
