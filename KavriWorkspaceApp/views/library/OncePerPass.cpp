#include "views/library/OncePerPass.h"

OncePerPass::OncePerPass(std::function<void()> run, QObject *parent)
    : QObject(parent)
    , m_run(std::move(run))
{
}

void OncePerPass::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            if (m_run)
                m_run();
        },
        Qt::QueuedConnection);
}
