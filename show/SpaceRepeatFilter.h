#pragma once
#include <QtGlobal>

// Holding Space down must not leave a backlog of key repeats: repeats that
// the keyboard produced while a picture was being switched and preloaded
// are stale by the time they are read, and are dropped. The test is by the
// events' own timestamps (the window system's milliseconds), mapped to the
// moment the switch finished.
class SpaceRepeatFilter {
public:
    // Whether a key press should be acted on.
    bool accept(bool autoRepeat, quint64 eventTimestamp) const;
    // Around the work that a Space press triggers; nowMs is a monotonic clock.
    void started(quint64 eventTimestamp, qint64 nowMs);
    void finished(qint64 nowMs);

private:
    bool m_valid = false;
    quint64 m_startStamp = 0;
    qint64 m_startMs = 0;
    quint64 m_doneStamp = 0;
};
