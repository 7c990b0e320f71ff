#pragma once

#include <QIcon>
#include <QString>

// Names the application is known by on this machine.
namespace AppInfo {
inline QString displayName() { return QStringLiteral("Quillmor"); }
// The project's public source repository and its contact address (the About panel).
inline QString repositoryAddress() { return QStringLiteral("https://github.com/tavelmoor/quillmor"); }
inline QString contactAddress() { return QStringLiteral("quillmor@tavelmoor.nl"); }
// The version the build was made as; "dev" for a build given none.
QString version();
// The application's icon: the installed theme icon, else the one built in. The same name
// is the desktop entry's, so the desktop pairs windows and tray with the entry.
QString iconName();
QIcon icon();
} // namespace AppInfo
