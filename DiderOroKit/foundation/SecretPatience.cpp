/*
 * Decides per call how long the caller may wait, from whether it runs on the application's thread
 * and whether a main-thread wait has already run out without an answer.
 */
#include "foundation/SecretPatience.h"

#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QThread>

bool SecretPatience::onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::chrono::milliseconds SecretPatience::allowance() const
{
    if (!onMainThread())
        return Timing::duration(otherThreadSeconds);
    return m_stalled.load() ? std::chrono::milliseconds(0) : Timing::duration(mainThreadSeconds);
}

void SecretPatience::gaveUp()
{
    if (onMainThread())
        m_stalled.store(true);
}
