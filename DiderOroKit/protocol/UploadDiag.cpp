/*
 * Keeps one process-wide upload summary and its time behind a mutex.
 */
#include "protocol/UploadDiag.h"

#include "foundation/Timing.h"

UploadDiag &UploadDiag::shared()
{
    static UploadDiag diag;
    return diag;
}

QString UploadDiag::last() const
{
    QMutexLocker lock(&m_lock);
    return m_last;
}

void UploadDiag::setLast(const QString &text)
{
    // The time is read before locking, which keeps the clock call out of the locked section.
    const QDateTime now = Timing::now();
    QMutexLocker lock(&m_lock);
    m_last = text;
    m_at = now;
}

std::optional<QDateTime> UploadDiag::at() const
{
    QMutexLocker lock(&m_lock);
    return m_at;
}
