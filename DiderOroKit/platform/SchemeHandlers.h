#pragma once

#include <QString>

// Which kinds of address this computer can open: whether the desktop has a default
// application for a URL scheme ("msteams", "tel"), asked of GIO's table of handlers. Tests
// give a fake of their own.
class SchemeHandlers
{
public:
    virtual ~SchemeHandlers() = default;
    // Whether some application opens addresses of `scheme` (without the colon).
    virtual bool handles(const QString &scheme) const;
    // The desktop's own table.
    static const SchemeHandlers &system();
};
