#include "show/SpaceRepeatFilter.h"

bool SpaceRepeatFilter::accept(bool autoRepeat, quint64 stamp) const
{
    if (!autoRepeat || !m_valid || stamp == 0)
        return true;
    // Window-system timestamps are 32-bit milliseconds that wrap around.
    return qint32(quint32(stamp) - quint32(m_doneStamp)) >= 0;
}

void SpaceRepeatFilter::started(quint64 stamp, qint64 nowMs)
{
    m_startStamp = stamp;
    m_startMs = nowMs;
}

void SpaceRepeatFilter::finished(qint64 nowMs)
{
    if (m_startStamp == 0) {
        m_valid = false;
        return;
    }
    m_doneStamp = m_startStamp + quint64(nowMs - m_startMs);
    m_valid = true;
}
