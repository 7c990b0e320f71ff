#pragma once

#include <QString>

// The member names of the JSON the bar's core service reads and writes, spelled once. They
// are wire names: the bar matches them exactly, so none of them is ever renamed.
namespace Proto::Key {

// Every control-channel frame: {"act", "id", "data"}; replies add "code".
inline constexpr QLatin1StringView act("act");
inline constexpr QLatin1StringView id("id");
inline constexpr QLatin1StringView data("data");
inline constexpr QLatin1StringView code("code");

// A push from the bar: "data" holds {"type", "payload"}.
inline constexpr QLatin1StringView type("type");
inline constexpr QLatin1StringView payload("payload");

// Pairing and authentication.
inline constexpr QLatin1StringView token("token");

// A bar as discovery reports it and as it is kept.
inline constexpr QLatin1StringView serialNo("serialNo");
inline constexpr QLatin1StringView name("name");
inline constexpr QLatin1StringView ip("ip");
inline constexpr QLatin1StringView tcpPort("tcpPort");
inline constexpr QLatin1StringView ver("ver");
inline constexpr QLatin1StringView version("version");

// Modules and their properties.
inline constexpr QLatin1StringView uid("uid");
inline constexpr QLatin1StringView deviceId("deviceId");
inline constexpr QLatin1StringView propertyId("propertyId");
inline constexpr QLatin1StringView productId("productId");
inline constexpr QLatin1StringView value("value");
inline constexpr QLatin1StringView result("result");

// Apps, the launcher and the screensaver setting.
inline constexpr QLatin1StringView packageName("packageName");
inline constexpr QLatin1StringView versionName("versionName");
inline constexpr QLatin1StringView config("config");
inline constexpr QLatin1StringView port("port");
inline constexpr QLatin1StringView sessionToken("sessionToken");
inline constexpr QLatin1StringView featureEnabled("featureEnabled");
inline constexpr QLatin1StringView lockTime("lockTime");
inline constexpr QLatin1StringView uri("uri");

} // namespace Proto::Key
