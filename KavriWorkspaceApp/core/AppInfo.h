#pragma once

#include <QString>

// Names the application is known by on this machine.
namespace AppInfo {
inline QString displayName() { return QStringLiteral("Quillmor"); }
} // namespace AppInfo
