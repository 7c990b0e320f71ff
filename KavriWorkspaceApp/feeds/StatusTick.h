#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Redraws a pane's status while the pane is shown, so the times it tells ("Updated
// 2 minutes ago") stay true: at once when the pane shows, then every `seconds`; a hidden
// pane is not redrawn. It watches the pane's show and hide and lives as the pane's child.
class StatusTick : public QObject
{
    Q_OBJECT
public:
    static constexpr double everyFiveSeconds = 5;

    StatusTick(QObject *pane, std::function<void()> redraw, double seconds = everyFiveSeconds);

    bool isActive() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_redraw;
    QTimer m_timer;
};
