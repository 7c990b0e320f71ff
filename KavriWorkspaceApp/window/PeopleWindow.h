#pragma once

#include "window/PlaceholderWindow.h"

// The People window ("People"): one window, opened again rather than twice. Its list of
// people is not built yet; until then it says so.
class PeopleWindow : public PlaceholderWindow
{
    Q_OBJECT
public:
    static constexpr QSize defaultSize{520, 480};

    // Opens the window through the application's window opener; while it has no action for
    // People (the windows are not declared yet), brings the main window forward instead.
    static void open();
    // Shows the one window, creating it when none is open, and raises it.
    static void showWindow();
    // The open window; null while none is open.
    static PeopleWindow *instance();

private:
    explicit PeopleWindow(QWidget *parent = nullptr);
};
