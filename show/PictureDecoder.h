#pragma once
#include "platform/PictureLoader.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Decodes the next picture on a thread of its own, so that the window goes
// on answering keys, clicks, repaints and ticks while a large file decodes.
// Each request gets a number, and the answer carries it: the caller takes
// an answer only when it is the one it still waits for, so a result that
// the show no longer wants (the list changed, another picture was asked
// for, the program is ending) is dropped. A new request stops the one
// before it. Only one decode runs at a time.
class PictureDecoder : public QObject {
    Q_OBJECT
public:
    explicit PictureDecoder(QObject *parent = nullptr);
    // Stops what is running and waits for the thread (a JPEG stops within
    // a few rows; a BMP or GIF finishes its bounded decode first).
    ~PictureDecoder() override;

    struct Result {
        quint64 id = 0;
        platform::LoadedPicture picture;
    };

    // Starts decoding `path` for the shown size `shownSize` gives (called on
    // the decoding thread: it must only use what it captured). Returns the
    // request's number; the answer comes through `decoded`.
    quint64 request(const QString &path, platform::ShownSizeFn shownSize, double devicePixelRatio);
    // Waits, blocking, for the answer to request `id`, and returns it (the
    // signal for it is then not sent).
    Result wait(quint64 id);
    // Stops whatever runs and forgets what is waiting; no answer follows.
    void abandon();
    // True while nothing is being decoded.
    bool idle() const { return !m_busy.load(); }

    // Tests hold every decoder's answers back until they let go, so that
    // "while the next picture decodes" lasts as long as a test needs it to,
    // however fast or busy the machine is. A stopped decode is not held.
    static void holdAnswersForTesting(bool hold);

signals:
    // On the thread that owns the decoder.
    void decoded(const PictureDecoder::Result &result);

private:
    struct Job {
        quint64 id = 0;
        QString path;
        platform::ShownSizeFn shownSize;
        double dpr = 1.0;
    };
    void run();
    void deliver(quint64 id);
    void stopRunning();  // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_wake;   // a job came, or the end
    std::condition_variable m_done;   // a result came
    bool m_hasJob = false;
    Job m_job;
    bool m_hasResult = false;
    Result m_result;
    bool m_quit = false;
    quint64 m_lastId = 0;
    std::atomic<quint64> m_runningId{0};
    std::shared_ptr<std::atomic<bool>> m_cancel;  // of the running job
    std::atomic<bool> m_busy{false};
    std::thread m_thread;
};
