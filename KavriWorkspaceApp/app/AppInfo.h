#pragma once

#include <QString>

// Names the application is known by on this machine.
namespace AppInfo {
inline QString displayName() { return QStringLiteral("Quillmor"); }
// The project's public source repository and its contact address (the About panel).
inline QString repositoryAddress() { return QStringLiteral("https://github.com/tavelmoor/quillmor"); }
inline QString contactAddress() { return QStringLiteral("quillmor@tavelmoor.nl"); }
} // namespace AppInfo
