#include "platform/SchemeHandlers.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

bool SchemeHandlers::handles(const QString &scheme) const
{
    if (scheme.isEmpty())
        return false;
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

const SchemeHandlers &SchemeHandlers::system()
{
    static const SchemeHandlers desktop;
    return desktop;
}
