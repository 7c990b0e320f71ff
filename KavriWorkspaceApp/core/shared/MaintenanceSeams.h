#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What tests replace in the maintenance area; empty members take the real thing.
struct MaintenanceSeams {
    // Where the adb tool is looked for, in order; empty: AdbBridge::standardLocations().
    QStringList adbCandidates;
    // This computer's address toward the bar's address; empty: LocalIP::address.
    std::function<std::optional<QString>(const QString &barAddress)> localAddress;
    // Seconds between the firewall's re-applications; 0: the ordinary 120.
    double firewallReapplySeconds = 0;
};
