#include "foundation/CancelToken.h"

#include <QMutex>

#include <map>

struct CancelToken::State {
    QMutex mutex;
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> wakes;
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

bool CancelToken::isCancelled() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cancelled;
}

void CancelToken::cancel() const
{
    std::map<quint64, std::function<void()>> wakes;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        wakes.swap(m_state->wakes);
    }
    for (auto &[id, wake] : wakes)
        wake();
}

quint64 CancelToken::subscribe(std::function<void()> wake) const
{
    QMutexLocker lock(&m_state->mutex);
    if (m_state->cancelled)
        return 0;
    const quint64 id = m_state->nextId++;
    m_state->wakes.emplace(id, std::move(wake));
    return id;
}

void CancelToken::unsubscribe(quint64 id) const
{
    QMutexLocker lock(&m_state->mutex);
    m_state->wakes.erase(id);
}

CancelToken LoopHandle::restart()
{
    m_token.cancel();
    m_token = CancelToken();
    m_running = true;
    return m_token;
}

void LoopHandle::cancel()
{
    m_token.cancel();
    m_running = false;
}
