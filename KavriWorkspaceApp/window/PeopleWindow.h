#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

class ContactStore;

// The People window ("People"): one window, opened again rather than twice, showing the
// application's people list.
class PeopleWindow : public QWidget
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
    // Where the window finds the application's list; without it (the screenshot mode), a
    // window keeps a store of its own.
    static void setContacts(std::function<ContactStore &()> contacts);

private:
    explicit PeopleWindow(QWidget *parent = nullptr);
};
