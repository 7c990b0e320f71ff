#pragma once

#include <QString>
#include <QtGlobal>

// The vocabulary every layer that talks to the bar's core service shares: ports, the TLS
// server name, the act codes of the control channel and the module property ids.
namespace Proto {

// UDP port of discovery requests and replies.
inline constexpr quint16 discoveryPort = 5319;
// TCP port of the TLS control channel; also the default port of a found bar.
inline constexpr quint16 controlPort = 7431;
// Plain-HTTP port of uploads to the bar.
inline constexpr quint16 uploadPort = 8080;
// The server name the client presents to every bar, whatever address it dials. The bar is
// trusted by its pinned certificate fingerprint alone, never by this name.
inline constexpr QLatin1StringView tlsHost("divevez.local");

inline constexpr qint64 actAuth = 100;
inline constexpr qint64 actPair = 101;
inline constexpr qint64 actGetDevice = 1300;
inline constexpr qint64 actTriggerProfileChange = 1103;
inline constexpr qint64 actBatchSaveProfile = 1108;
inline constexpr qint64 actIntegratedConfigSet = 1010;
inline constexpr qint64 actSceneDependsProfile = 30710;
inline constexpr qint64 actPreviewScreensaver = 30742;
inline constexpr qint64 actPushMessage = 1000000;
inline constexpr qint64 actModuleStartDiscovery = 30100;
inline constexpr qint64 actModuleDiscoveryReplay = 30102;
inline constexpr qint64 actSetGatewayConfig = 30300;
inline constexpr qint64 actReadProp = 30200;
inline constexpr qint64 actWriteProp = 30201;
inline constexpr qint64 actGetDiveVezConfig = 30740;
// Not an act code: the "deviceId" of property reads and writes on the module itself.
inline constexpr qint64 deviceMain = 256;

// Module property ids ("propertyId"); there is no id 8.
namespace Property {
inline constexpr qint64 runTime = 3;
inline constexpr qint64 screen = 4;
inline constexpr qint64 reboot = 5;
inline constexpr qint64 wifi = 6;
inline constexpr qint64 wifiConfig = 7;
inline constexpr qint64 layerWidget = 9;
} // namespace Property

} // namespace Proto
