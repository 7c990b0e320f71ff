#include "app/XServer.h"

#include <xcb/xcb.h>

namespace XServer {

bool answers(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    // A failed connection is an object of its own that must be freed as well.
    xcb_disconnect(connection);
    return opened;
}

} // namespace XServer
