#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

// The mouse wheel scrolls what the pointer is over; it changes a drop-down, a spin box or a
// slider only while that control has keyboard focus (given by a click or Tab). Qt's own
// controls take every tick that passes over them, so scrolling a pane would change, and
// store, each setting that slides under the pointer without a word.
//
// Installed once on the application, the guard holds in every window: a control without
// focus passes the tick on to what it sits in (the pane's scroll area scrolls), and the
// wheel no longer gives these controls focus, so a scroll never turns into a change.
class WheelFocusGuard : public QObject
{
public:
    // Guards every control of the application from now on, and those already made. Call
    // after the application object exists; later calls do nothing.
    static void install();

    // Whether the guard holds `widget` to its focus: a drop-down, a spin box (a date or time
    // field too) or a slider; never a scroll bar, whose wheel is the scrolling itself.
    static bool guards(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    // Hands `tick`, which `control` does not take, to its parents one after the other until
    // one takes it.
    static void passToParents(const QWidget *control, const QWheelEvent *tick);
    // Qt gives a control whose policy is Qt::WheelFocus (the drop-downs' and spin boxes'
    // default) focus before the tick reaches it, which would let every tick through;
    // Qt::StrongFocus keeps click and Tab.
    static void takeNoFocusFromWheel(QWidget *control);
};
