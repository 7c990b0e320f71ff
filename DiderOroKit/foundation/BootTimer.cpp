#include "foundation/BootTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

BootTimer::BootTimer(QObject *parent)
    : QObject(parent)
{
    m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            [[maybe_unused]] const auto n = ::read(m_fd, &expirations, sizeof expirations);
            fire();
        });
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &BootTimer::fire);
    }
}

BootTimer::~BootTimer()
{
    if (m_fd >= 0) {
        delete m_notifier;
        ::close(m_fd);
    }
}

void BootTimer::start(std::chrono::milliseconds interval)
{
    m_active = true;
    if (m_fallback) {
        m_fallback->start(interval);
        return;
    }
    // A zero it_value disarms a timerfd, so a zero wait is armed for one nanosecond.
    const qint64 ms = std::max<qint64>(0, interval.count());
    itimerspec spec{};
    spec.it_value.tv_sec = ms / 1000;
    spec.it_value.tv_nsec = (ms % 1000) * 1000000;
    if (ms == 0)
        spec.it_value.tv_nsec = 1;
    timerfd_settime(m_fd, 0, &spec, nullptr);
    m_notifier->setEnabled(true);
}

void BootTimer::stop()
{
    m_active = false;
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
    itimerspec spec{};
    timerfd_settime(m_fd, 0, &spec, nullptr);
    m_notifier->setEnabled(false);
}

void BootTimer::fire()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT timeout();
}
