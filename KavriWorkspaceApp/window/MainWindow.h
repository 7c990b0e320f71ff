#pragma once

class QWidget;

// The main window as the rest of the application sees it: whether it can be seen (views
// poll only then) and the one way to bring it forward. Its identifier, the object name of
// every main window, begins with "main".
namespace MainWindow {
// The first main window, visible or not; null when none exists.
QWidget *find();
// A main window is shown, not minimised, and exposed on screen.
bool isOnScreen();
// Raises the main window (restoring it when minimised), or opens one through the
// application's window opener.
void bringForward();
} // namespace MainWindow
