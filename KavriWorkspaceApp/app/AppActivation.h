#pragma once

#include <QList>

class QWidget;

// The windows a person works with, as opposed to dialogs, popups and tool windows.
//
// Linux has no activation policy: a window on screen gives the application its taskbar
// entry and the entry goes with the last window, so nothing has to follow the windows to
// add or remove it. What remains is closing them all ("Close to Tray").
namespace AppActivation {
// A top-level window with a title bar: the main, settings, help and people windows.
bool isUserWindow(const QWidget *widget);
// The user windows that are shown or minimised.
QList<QWidget *> openUserWindows();
void closeAllWindows();
} // namespace AppActivation
