#pragma once

class QWidget;

// Linux has no activation policy: showing a window gives the application its taskbar entry,
// so "make the application regular and activate it" becomes showing, raising and
// activating the window.
namespace WindowActivation {
void bringForward(QWidget *window);
}
