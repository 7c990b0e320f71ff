#pragma once

#include "window/AppShortcuts.h"
#include "window/WindowActivation.h"

#include <QPointer>

// The one window of a kind (Help, Settings, People): made when first asked for, shown again
// rather than twice, and forgotten when it closes (the windows delete themselves on close).
// Esc and Ctrl+W close it. Main thread only.
template<typename Window>
class SingleWindow
{
public:
    // The open window; null while none is open.
    static Window *instance() { return slot(); }

    // Brings the open window forward, or a new one from `make` when none is open. `wasOpen`
    // runs first on a window that was already open (to show it at the stored place again).
    template<typename Make, typename WasOpen>
    static Window *bringForward(Make make, WasOpen wasOpen)
    {
        QPointer<Window> &window = slot();
        if (window)
            wasOpen(window.data());
        else {
            window = make();
            AppShortcuts::installCloseKeys(window);
        }
        WindowActivation::bringForward(window);
        return window;
    }

    template<typename Make>
    static Window *bringForward(Make make)
    {
        return bringForward(make, [](Window *) {});
    }

private:
    static QPointer<Window> &slot()
    {
        static QPointer<Window> window;
        return window;
    }
};
