#include "show/frmLumivane.h"

#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/Cursor.h"
#include "platform/ErrorTable.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/X11Window.h"
#include "screens/frmHelp.h"
#include "settings/Deletion.h"
#include "settings/Module1.h"
#include "settings/frmSetup.h"
#include "settings/Settings.h"
#include "show/ImageView.h"
#include "show/NextIndex.h"
#include "show/PictureDecoder.h"
#include "show/Placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <limits>

using namespace Module1;
using showcommands::Action;
using showcommands::Command;
using showcommands::Waiting;

int frmLumivane::splashMs = 3000;

namespace {

ScreenMetrics currentScreen()
{
    ScreenMetrics m;
    m.widthTwips = platform::screenWidthTwips();
    m.heightTwips = platform::screenHeightTwips();
    m.twipsX = TwipsX > 0 ? TwipsX : platform::twipsPerPixelX();
    m.twipsY = TwipsY > 0 ? TwipsY : platform::twipsPerPixelY();
    return m;
}

QString loadErrorText(int number)
{
    // One blank before a number that is not negative, as the classic
    // run-time error messages print it ("  53:File not found").
    const QString num = number >= 0 ? QLatin1Char(' ') + QString::number(number) : QString::number(number);
    return QStringLiteral("The following error occurred: ") + num + QLatin1Char(':')
         + platform::errorDescription(number);
}

}  // namespace

frmLumivane::frmLumivane() : QWidget(nullptr, Qt::FramelessWindowHint)
{
    platform::initResources();
    setObjectName(QStringLiteral("frmLumivane"));
    // Message boxes of the show open over it, on its screen.
    platform::setShowWindow(this);
    setWindowTitle(platform::kAppTitle);
    // The show is not a task to switch to: task bars leave it out.
    platform::keepOffTaskBar(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    Image1 = new ImageView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 0, 0);
    Image1->onMouseUp = [this](int button) { Image1_MouseUp(button); };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] { SwitchPic(); });

    m_decoder = new PictureDecoder(this);
    connect(m_decoder, &PictureDecoder::decoded, this,
            [this](const PictureDecoder::Result &r) { takeDecoded(r.id, r.picture); });
    connect(pictures::SearchProgress::instance(), &pictures::SearchProgress::progressed, this,
            [this] { walkProgressed(); });
}

frmLumivane::~frmLumivane() = default;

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
    const ScreenMetrics screen = currentScreen();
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

void frmLumivane::runHeldCommands()
{
    // A held command may open a dialog, whose event loop may see another
    // switch made: the outer loop goes on with the rest, in order.
    if (m_runningHeld)
        return;
    m_runningHeld = true;
    while (!m_ending && m_waiting == Waiting::Nothing && !m_held.empty()) {
        const std::function<void()> command = std::move(m_held.front());
        m_held.erase(m_held.begin());
        command();
    }
    m_runningHeld = false;
}

bool frmLumivane::decoderIdle() const
{
    return m_decoder->idle();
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
            // Every entry has failed in turn (the folder's disk went away):
            // nothing is left to show. The place and settings are kept, as
            // Escape keeps them.
            Settings::SaveSettings();
            unloadShow();
            return counter;
        }
    }
    return loadIntoBuffer(next.index, next.error);
}

void frmLumivane::SwitchPic()
{
    if (showcommands::actionFor(m_waiting, Command::Tick) == Action::Run)
        switchPicture(Waiting::TimerSwitch);
}

void frmLumivane::switchPicture(Waiting asWhat)
{
    if (m_ending)
        return;
    if (!m_bufferReady) {
        // The next picture is not decoded yet: the switch is made when it
        // is, and the picture on the screen stays until then. The timer
        // rests meanwhile and counts its interval from the new picture.
        if (asWhat == Waiting::TimerSwitch) {
            m_timerAfterSwitch = m_timerAfterSwitch || Timer1->isActive();
            Timer1->stop();
        }
        m_waiting = asWhat;
        return;
    }
    while (platform::ShowCursor(false) >= 0) {
    }
    const ScreenMetrics screen = currentScreen();
    const double W = double(Picture1.natural.width()) * screen.twipsX;
    const double H = double(Picture1.natural.height()) * screen.twipsY;
    Paused = false;
    const QRectF place = placePicture(W, H, screen, ZoomPics == 1);
    Image1->setPicture(Picture1.image);
    Image1->setGeometry(toPixelRect(place));
    ShownPic = NextPic;
    // On the screen now, before the next picture is decoded.
    if (isVisible())
        repaint();
    NextPic = NewCounter(NextPic);
}

void frmLumivane::enableTimer()
{
    if (m_ending)
        return;
    // After a waiting switch, so that the interval counts from the picture.
    if (m_waiting != Waiting::Nothing)
        m_timerAfterSwitch = true;
    else if (!Timer1->isActive())
        Timer1->start();
}

void frmLumivane::stopTimer()
{
    Timer1->stop();
    m_timerAfterSwitch = false;
}

void frmLumivane::showPointer()
{
    while (platform::ShowCursor(true) < 0) {
    }
}

void frmLumivane::keyPressEvent(QKeyEvent *e)
{
    e->accept();
    const int code = platform::keyCodeOf(e);
    if (code == platform::vbKeySpace) {
        if (!m_spaceFilter.accept(e->isAutoRepeat(), e->timestamp()))
            return;
        m_spaceFilter.started(e->timestamp(), platform::monotonicMs());
        Form_KeyDown(code);
        if (!preloadPending())
            m_spaceFilter.finished(platform::monotonicMs());
        return;
    }
    Form_KeyDown(code);
}

void frmLumivane::keyReleaseEvent(QKeyEvent *e)
{
    e->accept();
    if (platform::keyCodeOf(e) == platform::vbKeySpace)
        m_spaceFilter.released(e->timestamp());
}

void frmLumivane::command(Command c, std::function<void()> handler, bool key)
{
    // The rule of show/ShowCommands.h. A key shows the pointer at once, also
    // when its work waits: the user sees that it was taken.
    switch (showcommands::actionFor(m_waiting, c)) {
    case Action::Run:
        handler();
        return;
    case Action::DropRun:
        // The picture being decoded stays wanted in the buffer.
        m_waiting = Waiting::Nothing;
        handler();
        return;
    case Action::TakeOver:
        if (key)
            showPointer();
        m_waiting = Waiting::PressSwitch;
        enableTimer();
        break;
    case Action::Hold:
        if (key)
            showPointer();
        m_held.push_back(std::move(handler));
        break;
    case Action::Ignore:
        break;
    }
    keepScreenAwake();
}

void frmLumivane::Form_KeyDown(int keyCode)
{
    command(showcommands::commandOfKey(keyCode), [this, keyCode] { keyCommand(keyCode); }, true);
}

void frmLumivane::keyCommand(int keyCode)
{
    using namespace platform;
    stopTimer();
    showPointer();
    switch (keyCode) {
    case vbKeyP:
    case vbKeyPause:
        if (Paused) {
            Paused = false;
            enableTimer();
        } else {
            Paused = true;
        }
        break;
    case vbKeyEscape:
        Settings::SaveSettings();
        unloadShow();
        break;
    case vbKeySpace:
        switchPicture(Waiting::PressSwitch);
        enableTimer();
        break;
    case vbKeyS:
        setupCommand();
        break;
    case vbKeyD:
    case vbKeyDelete:
        deleteCommand();
        break;
    case vbKeyH:
    case vbKeyF1:
        helpCommand();
        break;
    case vbKeyL:
        firstPictureCommand();
        break;
    default:
        enableTimer();
        break;
    }
    keepScreenAwake();
}

void frmLumivane::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void frmLumivane::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    Form_MouseUp(buttonNumber(e->button()));
}

void frmLumivane::Form_MouseUp(int button)
{
    command(showcommands::commandOfButton(button), [this, button] { marginButton(button); }, false);
}

void frmLumivane::Image1_MouseUp(int button)
{
    command(showcommands::commandOfButton(button), [this, button] { pictureButton(button); }, false);
}

void frmLumivane::marginButton(int button)
{
    stopTimer();
    if (button == 1) {
        switchPicture(Waiting::PressSwitch);
        enableTimer();
    } else if (button == 2) {
        setupCommand();
    }
    // Any other button leaves the show standing still.
    keepScreenAwake();
}

void frmLumivane::pictureButton(int button)
{
    stopTimer();
    if (button == 1) {
        switchPicture(Waiting::PressSwitch);
        enableTimer();
    } else if (button == 2) {
        showPointer();
        setupCommand();
    }
    keepScreenAwake();
}

bool frmLumivane::setupThenPreload()
{
    runSetupDialog();
    if (ExitRequested) {
        unloadShow();
        return false;
    }
    NextPic = NewCounter(NextPic);
    return !m_ending;
}

void frmLumivane::setupCommand()
{
    // After the dialog the show always moves on to a freshly chosen picture.
    if (!setupThenPreload())
        return;
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

void frmLumivane::helpCommand()
{
    frmHelp::showModal(this);
    enableTimer();
}

void frmLumivane::deleteCommand()
{
    // The picture on the screen goes to the trash and leaves the list. The
    // buffer may hold that very picture (random order can pick the one on
    // the screen), and the last entry moves into the gap: both are put
    // right so that the deleted picture never comes back and ShownPic keeps
    // naming what is on the screen.
    const bool bufferHoldsDeleted = NextPic == ShownPic;
    switch (Deletion::recycleShownPicture()) {
    case Deletion::Outcome::Recycled:
        break;
    case Deletion::Outcome::Declined:
    case Deletion::Outcome::Failed:
    case Deletion::Outcome::NothingToDelete:
        enableTimer();
        return;
    }
    const int formerLast = PicCount() - 1;
    Deletion::removeEntry(PicList, ShownPic);
    if (m_awaitingWalk && RandomOrder != 1) {
        // The walk's next picture will come right after the new last one.
        m_awaitCounter = std::min(m_awaitCounter, PicCount() - 1);
        NextPic = m_awaitCounter + 1;
    } else if (PicCount() == 0 && !pictures::currentSearch().running()) {
        runFolderChooser();
        if (!setupThenPreload())
            return;
    } else if (bufferHoldsDeleted) {
        NextPic = NewCounter(NextPic);
        if (m_ending)
            return;
    } else if (NextPic == formerLast) {
        NextPic = ShownPic;  // the buffered picture now stands in the gap
    }
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

void frmLumivane::firstPictureCommand()
{
    // The list's first entry goes on the screen and becomes ShownPic, so a
    // deletion that follows acts on the picture the user sees.
    if (PicCount() < 1) {
        enableTimer();
        return;
    }
    // The first entry that has not failed in this run.
    NextPic = loadIntoBuffer(std::max(usableFrom(0), 0), 0);
    if (m_ending)
        return;
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

QWidget *frmLumivane::dialogParent()
{
    // At start-up the show window is not on the screen yet.
    return isVisible() ? this : nullptr;
}

void frmLumivane::runFolderChooser()
{
    frmDirectory::showModal(dialogParent());
}

void frmLumivane::runSetupDialog()
{
    frmSetup::showModal(dialogParent(), Timer1);
    // A deletion in the dialog may have taken the last picture: a new
    // folder is needed before the show can go on, as after the key.
    while (!ExitRequested && Deletion::takeDialogEmptiedList()) {
        runFolderChooser();
        frmSetup::showModal(dialogParent(), Timer1);
    }
}

void frmLumivane::unloadShow()
{
    m_ending = true;
    // Whatever is being decoded is of no use any more, and not waited for.
    m_decoder->abandon();
    m_waiting = Waiting::Nothing;
    m_held.clear();
    stopTimer();
    close();
    Form_QueryUnload();
}

void frmLumivane::saveAndEnd()
{
    if (m_ending)
        return;
    Settings::SaveSettings();
    unloadShow();
}

void frmLumivane::closeEvent(QCloseEvent *e)
{
    e->accept();
    // Closed from outside (the window manager's close box, Alt+F4, the
    // taskbar): the place is kept as Escape keeps it. The program's own
    // ends have saved or chosen not to by now.
    if (!m_ending) {
        m_ending = true;
        Settings::SaveSettings();
    }
    m_ending = true;
    m_decoder->abandon();
    m_waiting = Waiting::Nothing;
    m_held.clear();
    stopTimer();
    Form_QueryUnload();
}

bool frmLumivane::event(QEvent *e)
{
    // Every dialog and message box of the program is modal: it blocks the
    // show window while it is open.
    if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked) {
        m_blocked = e->type() == QEvent::WindowBlocked;
        keepScreenAwake();
    }
    return QWidget::event(e);
}

void frmLumivane::keepScreenAwake()
{
    // A switch that waits for its picture with the timer to follow counts
    // as a running show.
    m_screenSaver.setHeld(!m_ending && !m_blocked && (Timer1->isActive() || m_timerAfterSwitch));
}

void frmLumivane::Form_QueryUnload()
{
    keepScreenAwake();
    // Every other window goes too, and with them the program.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    QCoreApplication::exit(0);
}
