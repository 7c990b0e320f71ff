#include "foundation/LineSplitter.h"

void LineSplitter::hold(QByteArrayView bytes)
{
    if (m_dropping)
        return;
    if (m_pending.size() + bytes.size() > maxLineBytes) {
        m_pending.clear();
        m_pending.squeeze();
        m_dropping = true;
        return;
    }
    m_pending.append(bytes);
}
