/*
 * Redraws a pane when it shows and then on each tick while it stays shown, by filtering the pane's
 * own events; as the pane's child it goes when the pane goes.
 */
#include "feeds/StatusTick.h"

#include "foundation/Timing.h"

#include <QEvent>

StatusTick::StatusTick(QObject *pane, std::function<void()> redraw, double seconds)
    : QObject(pane)
    , m_redraw(std::move(redraw))
{
    m_timer.setInterval(Timing::msecs(seconds));
    connect(&m_timer, &QTimer::timeout, this, [this] { m_redraw(); });
    pane->installEventFilter(this);
}

bool StatusTick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Show) {
            m_redraw();
            m_timer.start();
        } else if (event->type() == QEvent::Hide) {
            m_timer.stop();
        }
    }
    // False lets every event reach the pane as usual.
    return false;
}
