#pragma once

#include "core/StateTypes.h"
#include "protocol/DiveVezSession.h"

#include <QMap>
#include <QStringList>

#include <optional>

// The picture cube's last known condition as the cube area holds it: what the maintenance
// area and the diagnosis read of the cube without reaching into it. The model fills it
// from the cube area when asked; a value, so a reader keeps what it was given.
struct CubeCondition {
    // By cube serial: the network the cube was given or read to be on (none: read, none).
    using ModuleWiFiMap = QMap<QString, std::optional<DiveVezSession::ModuleWiFi>>;

    ModuleWiFiMap wifi;
    OptionalInt wifiState;
    OptionalBool screenOn;
    OptionalInt layerShowing; // 1-based card the cube points at
    QStringList layerNames;   // the cards of the last package, in order
    OptionalTime lastSentAt;
    bool offline = false;     // the last known Wi-Fi state says it is not on line
    bool themeRunning = false;
};
