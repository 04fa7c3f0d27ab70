/*
 * Runs the walk that fills the shared picture list. start empties the list and begins a
 * PictureWalk whose callback, on the walk's thread, queues a call on the window's thread that runs
 * take and then emits progressed. stop, take and waitFor move what was found into the list on the
 * calling thread, and takeOver moves another search's list and walk in.
 */
#include "pictures/PictureSearch.h"

#include "pictures/PictureWalk.h"
#include "settings/Module1.h"

#include <QMetaObject>

namespace pictures {

namespace {

void tellWindowThread()
{
    // Called on the walk's thread: the list is only touched on the
    // window's.
    QMetaObject::invokeMethod(
        SearchProgress::instance(),
        [] {
            currentSearch().take();
            emit SearchProgress::instance()->progressed();
        },
        Qt::QueuedConnection);
}

}  // namespace

Search::~Search() = default;

void Search::start(const QString &folder, bool subfolders)
{
    // The old walk is stopped before the list is emptied.
    m_walk.reset();
    m_list.clear();
    ++m_generation;
    // Made before the walk can call tellWindowThread, so the object belongs to the window's thread
    // and the queued call runs there.
    SearchProgress::instance();  // made here, on the window's thread
    m_walk = std::make_unique<PictureWalk>(folder, subfolders, tellWindowThread);
}

void Search::stop()
{
    if (!m_walk)
        return;
    m_walk->takeFound(m_list);
    m_walk.reset();
}

bool Search::running() const
{
    return m_walk && !m_walk->finished();
}

bool Search::take()
{
    return m_walk && m_walk->takeFound(m_list);
}

void Search::waitFor(int64_t count)
{
    if (!m_walk)
        return;
    for (;;) {
        m_walk->takeFound(m_list);
        if (m_walk->taken() >= count || m_walk->finished())
            return;
        m_walk->waitForFound();
    }
}

int64_t Search::found() const
{
    return m_walk ? m_walk->taken() : 0;
}

void Search::takeOver(Search &other)
{
    m_walk.reset();
    m_list = std::move(other.m_list);
    other.m_list.clear();
    m_walk = std::move(other.m_walk);
    ++m_generation;
}

Search &currentSearch()
{
    static Search search(Module1::PicList);
    return search;
}

SearchProgress *SearchProgress::instance()
{
    // Lives as long as the program.
    static SearchProgress *progress = new SearchProgress;
    return progress;
}

void SearchFolder(const QString &folder)
{
    currentSearch().start(folder, true);
}

void ListFolder()
{
    currentSearch().start(Module1::PicFolder, false);
}

}  // namespace pictures
