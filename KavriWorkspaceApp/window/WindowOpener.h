#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

// The actions that open Quillmor's windows from anywhere: a new main window, the Help window,
// the People window and the Settings window. The application owns the one opener and fills
// it as it declares its windows; a main window fills what is still missing when it comes on
// screen. Code outside the views never calls an action itself: MainWindow::bringForward,
// HelpWindow::open, PeopleWindow::open and SettingsWindow::open do, and each falls back on its
// own way while there is no opener or no action for its window. The actions end with the
// opener, so none outlives what it opens windows over. Main thread only.
class WindowOpener : public QObject
{
    Q_OBJECT
public:
    enum class Window {
        main,
        help,
        people,
        settings,
    };

    // The new opener is the one in force until it goes; then the one before it is again.
    explicit WindowOpener(QObject *parent = nullptr);
    ~WindowOpener() override;

    // The opener in force; null while there is none.
    static WindowOpener *current();

    // Replaces the action of `window`; an empty function removes it.
    void setOpenAction(Window window, std::function<void()> action);
    bool hasOpenAction(Window window) const;

    // Runs the action of `window` of the opener in force. False when there is no opener or no
    // action for the window: the caller then takes its fallback.
    static bool open(Window window);

private:
    static constexpr std::size_t kWindows = 4;

    std::array<std::function<void()>, kWindows> m_actions;
    QPointer<WindowOpener> m_previous;
};
