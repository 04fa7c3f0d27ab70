/*
 * Runs one worker thread that decodes the requested picture away from the caller's thread. request
 * and abandon raise m_lastId and set the running job's cancel flag. A waiting job sits in one
 * slot, so a newer request replaces one not yet taken. The worker loads without m_mutex and keeps
 * the result only if its id is still the latest and it was not cancelled. That result is then
 * taken either by wait() or by a queued deliver(), which emits decoded.
 */
#include "show/PictureDecoder.h"

#include <QMetaObject>

namespace {
// The test hold is shared by every decoder, so one switch holds all answers.
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
bool g_hold = false;
}  // namespace

void PictureDecoder::holdAnswersForTesting(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_hold = hold;
    }
    g_holdChanged.notify_all();
}

void PictureDecoder::stopRunning()
{
    // m_cancel is set only while the worker runs a job, so with nothing running this does nothing.
    if (!m_cancel)
        return;
    m_cancel->store(true);
    // A held answer waits on the hold's lock: taking it once makes sure the
    // waiter sees the stop.
    { std::lock_guard<std::mutex> hold(g_holdMutex); }
    g_holdChanged.notify_all();
}

PictureDecoder::PictureDecoder(QObject *parent) : QObject(parent)
{
    m_thread = std::thread([this] { run(); });
}

PictureDecoder::~PictureDecoder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_hasJob = false;
        stopRunning();
    }
    m_wake.notify_all();
    m_thread.join();
}

quint64 PictureDecoder::request(const QString &path, platform::ShownSizeFn shownSize, double dpr)
{
    quint64 id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids start at 1, so a Result still carrying id 0 means no answer.
        id = ++m_lastId;
        stopRunning();  // the one running is no longer wanted
        m_job = Job{id, path, std::move(shownSize), dpr};
        m_hasJob = true;
        m_hasResult = false;
        m_busy = true;
    }
    m_wake.notify_all();
    return id;
}

PictureDecoder::Result PictureDecoder::wait(quint64 id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns once its own answer is there, once the id is no longer the latest, or at the end; in
    // the last two cases the Result has id 0 and no picture.
    m_done.wait(lock, [&] { return (m_hasResult && m_result.id == id) || id != m_lastId || m_quit; });
    Result r;
    if (m_hasResult && m_result.id == id) {
        r = std::move(m_result);
        m_hasResult = false;
    }
    return r;
}

void PictureDecoder::abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_lastId;  // no answer matches any more
    m_hasJob = false;
    m_hasResult = false;
    // A job the thread has not taken yet is simply dropped, and nothing runs
    // any more; one that runs is stopped, and the thread says when it ends.
    if (!m_cancel)
        m_busy = false;
    stopRunning();
}

void PictureDecoder::run()
{
    for (;;) {
        Job job;
        // A fresh flag for each job, shared so that it stays valid for loadPicture after m_cancel
        // is reset.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_hasJob || m_quit; });
            if (m_quit)
                return;
            job = std::move(m_job);
            m_hasJob = false;
            m_cancel = cancel;
        }
        platform::LoadedPicture picture = platform::loadPicture(job.path, job.shownSize, job.dpr, cancel.get());
        {
            std::unique_lock<std::mutex> hold(g_holdMutex);
            // Held answers wait here, outside m_mutex, so that requests still get through; a
            // cancel ends the wait.
            g_holdChanged.wait(hold, [&] { return !g_hold || cancel->load(); });
        }
        bool wanted;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancel.reset();
            wanted = job.id == m_lastId && !cancel->load() && !m_quit;
            if (wanted) {
                m_result = Result{job.id, std::move(picture)};
                m_hasResult = true;
            }
            // If request queued a new job during this one, the decoder stays busy.
            if (!m_hasJob)
                m_busy = false;
        }
        if (wanted) {
            m_done.notify_all();
            const quint64 id = job.id;
            // deliver runs later on the thread that owns the decoder, and by then wait() may
            // already have taken the result.
            QMetaObject::invokeMethod(this, [this, id] { deliver(id); }, Qt::QueuedConnection);
        }
    }
}

void PictureDecoder::deliver(quint64 id)
{
    Result r;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hasResult || m_result.id != id)
            return;  // taken by wait(), or superseded meanwhile
        r = std::move(m_result);
        m_hasResult = false;
    }
    emit decoded(r);
}
