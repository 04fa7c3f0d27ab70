// The show window's side that faces the picture list: which picture comes
// next, its decode into the buffer, and what happens when it cannot be
// loaded or the walk has not reached it yet.

#include "show/frmLumivane.h"

#include "pictures/PictureSearch.h"
#include "platform/ErrorTable.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "show/NextIndex.h"
#include "show/PictureDecoder.h"
#include "show/Placement.h"

#include <QRandomGenerator>
#include <QTimer>
#include <limits>

using namespace Module1;
using showcommands::Waiting;

QString frmLumivane::loadErrorText(int number)
{
    // One blank before a number that is not negative, as the classic
    // run-time error messages print it ("  53:File not found").
    const QString num = number >= 0 ? QLatin1Char(' ') + QString::number(number) : QString::number(number);
    return QStringLiteral("The following error occurred: ") + num + QLatin1Char(':')
         + platform::errorDescription(number);
}

int frmLumivane::loadIntoBuffer(int index, int error)
{
    if (m_ending)
        return index;
    m_awaitingWalk = false;
    // An index past the end names no picture: the screen stays black (an
    // empty list).
    if (index < 0)
        error = platform::ErrSubscriptOutOfRange;
    if (error != 0)
        return reportLoadError(error, index, false);
    // Decoded on the decoding thread; the size rule takes the screen and
    // the zoom as they are now.
    const ScreenMetrics screen = screenMetrics();
    const bool zoom = ZoomPics == 1;
    m_bufferReady = false;
    m_wanted = m_decoder->request(
        PicList.path(index),
        [screen, zoom](QSize natural) {
            return QSizeF(toPixelRect(placePicturePixels(natural, screen, zoom)).size());
        },
        platform::screenDevicePixelRatio());
    return index;
}

void frmLumivane::takeDecoded(quint64 id, const platform::LoadedPicture &loaded)
{
    // Only the answer to the latest request fills the buffer.
    if (m_ending || id == 0 || id != m_wanted)
        return;
    m_wanted = 0;
    if (loaded.error != 0) {
        // A waiting switch goes on waiting, for the picture after this one.
        if (!pictureVanished(NextPic))
            NextPic = reportLoadError(loaded.error, NextPic, true);
        return;
    }
    Picture1.image = loaded.image;
    Picture1.natural = loaded.natural;
    m_bufferReady = true;
    if (m_waiting != Waiting::Nothing) {
        m_waiting = Waiting::Nothing;
        const bool timerAfter = m_timerAfterSwitch;
        m_timerAfterSwitch = false;
        switchPicture(Waiting::PressSwitch);
        if (timerAfter)
            enableTimer();
        runHeldCommands();
        keepScreenAwake();
    }
    if (m_spaceFilter.working() && !preloadPending())
        m_spaceFilter.finished(platform::monotonicMs());
}

int frmLumivane::reportLoadError(int error, int index, bool loadFailed)
{
    // The message comes once: no tick may start another switch meanwhile.
    const bool running = Timer1->isActive() || m_timerAfterSwitch;
    stopTimer();
    platform::MsgBox(loadErrorText(error));
    if (m_ending)
        return index;
    // One picture never ends the show. The entry is left out for the rest
    // of the run (its file and the saved settings stay as they are), and
    // the show goes on with the one after it. An index that names no entry
    // (a hand-edited settings file) starts the list again.
    if (loadFailed && index >= 0 && index < PicCount())
        m_leftOut.insert(PicList.path(index));
    const int following = NewCounter(loadFailed ? index : -1);
    if (m_ending)
        return following;
    // A full interval from here, or from the waiting switch's picture.
    if (running)
        enableTimer();
    keepScreenAwake();
    return following;
}

int frmLumivane::usableFrom(int index) const
{
    if (m_leftOut.isEmpty())
        return index;
    return firstUsableIndex(index, PicCount(), [this](int i) { return m_leftOut.contains(PicList.path(i)); });
}

bool frmLumivane::nextIsKnown(int counter) const
{
    if (!pictures::currentSearch().running())
        return true;
    // In random order any picture found so far will do.
    if (RandomOrder == 1)
        return PicCount() > 0;
    return int64_t(counter) + 1 < PicCount() || int64_t(counter) + 1 < 0;
}

void frmLumivane::walkProgressed()
{
    followFolder();
    if (m_ending || !m_awaitingWalk || !nextIsKnown(m_awaitCounter))
        return;
    m_awaitingWalk = false;
    NextPic = NewCounter(m_awaitCounter);
}

int frmLumivane::NewCounter(int counter)
{
    const bool random = RandomOrder == 1;
    if (!nextIsKnown(counter)) {
        // The walk has not reached the next picture yet: the buffer waits
        // for it, as for a decode, rather than going back to the first.
        m_wanted = 0;  // an answer still on its way is not wanted any more
        m_bufferReady = false;
        m_awaitingWalk = true;
        m_awaitCounter = counter;
        return random ? 0 : counter < std::numeric_limits<int>::max() ? counter + 1 : counter;
    }
    const double r = random ? QRandomGenerator::global()->generateDouble() : 0.0;
    NextIndexResult next = nextIndex(counter, PicCount(), random, r);
    if (next.error == 0 && next.index >= 0) {
        next.index = usableFrom(next.index);
        if (next.index < 0) {
            // Every entry has failed in turn: nothing is left to show. The
            // place and settings are kept, as Escape keeps them; before a
            // picture was shown, the place is the last entry tried (not a
            // wait for the walk that an earlier step may have left).
            NextPic = counter;
            savePlace();
            unloadShow();
            return counter;
        }
    }
    return loadIntoBuffer(next.index, next.error);
}
