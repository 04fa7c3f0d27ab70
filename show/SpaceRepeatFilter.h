#pragma once
#include <QtGlobal>

// Holding Space down must not leave a backlog of key repeats: a repeat is
// acted on only once the work of the press before it is done (its switch
// made and the picture after it decoded), and repeats stamped while that
// work ran are stale by the time they are read, and are dropped. The test
// is by the events' own timestamps (the window system's milliseconds),
// mapped to the moment the work finished.
//
// Which presses are repeats: those Qt marks, and those it cannot. On X11
// the server sends each repeat as a release and a press of the key with
// one timestamp; Qt marks the pair only when the press is already queued
// as it reads the release, so a program that keeps up with its events sees
// most repeats as fresh presses. A press stamped in the very millisecond of
// the key's last release is therefore a repeat: no hand lets a key go and
// presses it again within one millisecond.
class SpaceRepeatFilter {
public:
    // A release of the key.
    void released(quint64 eventTimestamp);
    // Whether a press should be acted on.
    bool accept(bool autoRepeat, quint64 eventTimestamp) const;
    // Around the work that an accepted press triggers; nowMs is a
    // monotonic clock.
    void started(quint64 eventTimestamp, qint64 nowMs);
    void finished(qint64 nowMs);
    bool working() const { return m_working; }

private:
    bool isRepeat(bool autoRepeat, quint64 stamp) const;

    bool m_working = false;
    bool m_valid = false;
    quint64 m_startStamp = 0;
    qint64 m_startMs = 0;
    quint64 m_doneStamp = 0;
    quint64 m_releaseStamp = 0;
};
