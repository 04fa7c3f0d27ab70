#include "show/SpaceRepeatFilter.h"

void SpaceRepeatFilter::released(quint64 stamp)
{
    m_releaseStamp = stamp;
}

bool SpaceRepeatFilter::isRepeat(bool autoRepeat, quint64 stamp) const
{
    // A press made up by a program carries no timestamp, and is never paired.
    return autoRepeat || (stamp != 0 && stamp == m_releaseStamp);
}

bool SpaceRepeatFilter::accept(bool autoRepeat, quint64 stamp) const
{
    if (!isRepeat(autoRepeat, stamp))
        return true;
    if (m_working)
        return false;
    if (!m_valid || stamp == 0)
        return true;
    // Window-system timestamps are 32-bit milliseconds that wrap around.
    return qint32(quint32(stamp) - quint32(m_doneStamp)) >= 0;
}

void SpaceRepeatFilter::started(quint64 stamp, qint64 nowMs)
{
    m_working = true;
    m_startStamp = stamp;
    m_startMs = nowMs;
}

void SpaceRepeatFilter::finished(qint64 nowMs)
{
    m_working = false;
    if (m_startStamp == 0) {
        m_valid = false;
        return;
    }
    m_doneStamp = m_startStamp + quint64(nowMs - m_startMs);
    m_valid = true;
}
