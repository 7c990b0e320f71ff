#include "design/WheelFocusGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

void WheelFocusGuard::install()
{
    Q_ASSERT(qApp);
    static QPointer<WheelFocusGuard> guard;
    if (guard)
        return;
    guard = new WheelFocusGuard(qApp);
    // Widgets made from now on pass their polish through the filter; those made before it
    // (none in the application, which installs it first) are set here.
    const QList<QWidget *> existing = QApplication::allWidgets();
    for (QWidget *widget : existing) {
        if (guards(widget))
            takeNoFocusFromWheel(widget);
    }
    qApp->installEventFilter(guard);
}

bool WheelFocusGuard::guards(const QWidget *widget)
{
    if (!widget || qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget);
}

bool WheelFocusGuard::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the application: the type is asked first.
    switch (event->type()) {
    case QEvent::Polish:
        if (watched->isWidgetType() && guards(static_cast<QWidget *>(watched)))
            takeNoFocusFromWheel(static_cast<QWidget *>(watched));
        break;
    case QEvent::Wheel:
        if (watched->isWidgetType()) {
            auto *control = static_cast<QWidget *>(watched);
            if (guards(control) && !control->hasFocus()) {
                // Spent on what the control sits in (the pane's scroll area). Left ignored,
                // the tick would reach the parents only when it comes from the device: Qt
                // keeps a tick that code sends to the widget it was sent to.
                passToParents(control, static_cast<QWheelEvent *>(event));
                event->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void WheelFocusGuard::passToParents(const QWidget *control, const QWheelEvent *tick)
{
    // As Qt propagates: parent after parent until one takes the tick; a window, or a widget
    // that keeps the mouse to itself, is the last one asked.
    QPointF at = tick->position();
    for (const QWidget *from = control; !from->isWindow() && !from->testAttribute(Qt::WA_NoMousePropagation);) {
        QWidget *parent = from->parentWidget();
        if (!parent)
            return;
        at = from->mapToParent(at);
        QWheelEvent passed(at, tick->globalPosition(), tick->pixelDelta(), tick->angleDelta(), tick->buttons(),
                           tick->modifiers(), tick->phase(), tick->inverted(), tick->source(), tick->pointingDevice());
        passed.setTimestamp(tick->timestamp());
        if (QCoreApplication::sendEvent(parent, &passed) && passed.isAccepted())
            return;
        from = parent;
    }
}

void WheelFocusGuard::takeNoFocusFromWheel(QWidget *control)
{
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
}
