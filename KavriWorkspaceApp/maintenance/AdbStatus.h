#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What the last look at the bar's debug bridge found.
struct AdbStatus {
    std::optional<QString> adbPath;   // the adb tool found on this computer
    std::optional<bool> wifi;         // the bar answers the bridge over the network
    std::optional<bool> persistent;   // the bridge stays on over the network after a reboot
    bool unauthorized = false;        // the bar has not accepted this computer's key
    QStringList usbSerials;
    std::optional<QDateTime> checkedAt;
    std::optional<QString> message;

    friend bool operator==(const AdbStatus &, const AdbStatus &) = default;
};
