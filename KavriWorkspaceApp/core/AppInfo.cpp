#include "core/AppInfo.h"

#ifndef QUILLMOR_VERSION
#define QUILLMOR_VERSION ""
#endif

// The icon lives in a static library: its resource must be registered by hand.
static void registerAppIcon()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(appicon);
        return true;
    }();
    Q_UNUSED(once);
}

namespace AppInfo {

QString version()
{
    const QString built = QStringLiteral(QUILLMOR_VERSION);
    return built.isEmpty() ? QStringLiteral("dev") : built;
}

QString iconName()
{
    return QStringLiteral("com.tavelmoor.kavriworkspacemac");
}

QIcon icon()
{
    registerAppIcon();
    return QIcon::fromTheme(iconName(), QIcon(QStringLiteral(":/appicon/quillmor.svg")));
}

} // namespace AppInfo
