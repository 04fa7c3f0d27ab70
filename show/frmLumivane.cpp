#include "show/frmLumivane.h"

#include "pictures/LiveFolder.h"
#include "pictures/PictureSearch.h"
#include "platform/Cursor.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/X11Window.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "show/ImageView.h"
#include "show/PictureDecoder.h"
#include "show/Placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

using namespace Module1;
using showcommands::Action;
using showcommands::Command;
using showcommands::Waiting;

int frmLumivane::splashMs = 3000;

ScreenMetrics frmLumivane::screenMetrics()
{
    // The screen as it is now, and the twips the show was started with.
    ScreenMetrics m;
    m.widthTwips = platform::screenWidthTwips();
    m.heightTwips = platform::screenHeightTwips();
    m.twipsX = TwipsX > 0 ? TwipsX : platform::twipsPerPixelX();
    m.twipsY = TwipsY > 0 ? TwipsY : platform::twipsPerPixelY();
    return m;
}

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
    connect(pictures::LiveFolder::instance(), &pictures::LiveFolder::changed, this, [this] { folderChanged(); });
    followScreens();
}

frmLumivane::~frmLumivane()
{
    pictures::LiveFolder::instance()->stop();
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
    return m_decoder->idle() && refitDecoderIdle();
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
    const ScreenMetrics screen = screenMetrics();
    const double W = double(Picture1.natural.width()) * screen.twipsX;
    const double H = double(Picture1.natural.height()) * screen.twipsY;
    Paused = false;
    const QRectF place = placePicture(W, H, screen, ZoomPics == 1);
    Image1->setPicture(Picture1.image);
    Image1->setGeometry(toPixelRect(place));
    ShownPic = NextPic;
    m_shownAt = ShownPic;
    m_shownGone = false;
    m_hasShown = true;
    pictures::LiveFolder::instance()->pictureShown(PicCount());
    noteShownPicture();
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

void frmLumivane::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void frmLumivane::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    Form_MouseUp(buttonNumber(e->button()));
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
    savePlace();
    unloadShow();
}

void frmLumivane::closeEvent(QCloseEvent *e)
{
    e->accept();
    // Closed from outside (the window manager's close box, Alt+F4, the
    // taskbar): the place is kept as Escape keeps it. The program's own
    // ends have saved or chosen not to by now.
    if (!m_ending) {
        savePlace();
        m_ending = true;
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
        // What changed in the folder under the window is taken in now.
        if (!m_blocked)
            QTimer::singleShot(0, this, [this] { folderChanged(); });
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
