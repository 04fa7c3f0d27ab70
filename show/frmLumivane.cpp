#include "show/frmLumivane.h"

#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/Cursor.h"
#include "platform/ErrorTable.h"
#include "platform/InstanceLock.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/ScreenProfile.h"
#include "screens/frmHelp.h"
#include "screens/frmSplash.h"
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
#include <QFileInfo>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

using namespace Module1;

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
    setWindowTitle(platform::kAppTitle);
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
}

frmLumivane::~frmLumivane() = default;

bool frmLumivane::Form_Load()
{
    // One show per user.
    if (platform::anotherInstanceRunning()) {
        unloadShow();
        return false;
    }
    // Twips per pixel, for placing pictures.
    TwipsX = platform::twipsPerPixelX();
    TwipsY = platform::twipsPerPixelY();
    // The window takes every key, and covers the screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    // Pictures are decoded into the colours of the screen they are shown on.
    platform::watchScreenProfile(QGuiApplication::primaryScreen());

    // From here on a failing step is passed over without a message.
    if (Settings::LoadSettings() == Settings::LoadResult::FirstRun) {
        runFolderChooser();
        runSetupDialog();
        if (ExitRequested) {
            unloadShow();
            return false;
        }
        NextPic = 0;
    } else {
        // The picture folder may have gone since the last run.
        if (PicFolder.isEmpty() || !QFileInfo(PicFolder).isDir()) {
            PicFolder = QStringLiteral("/");
            runSetupDialog();
            if (ExitRequested) {
                unloadShow();
                return false;
            }
            NextPic = 0;
        }
        // The interval; 0 seconds means as fast as pictures load.
        Timer1->setInterval(PicSeconds >= 1 ? PicSeconds * 1000 : 1);
        // The picture list.
        PicCount = 0;
        if (SubFolders == 1)
            pictures::SearchFolder(PicFolder);
        else
            pictures::ListFolder();
    }

    // The splash, shown only once the list is built.
    if (splashMs > 0)
        frmSplash::showFor(splashMs);

    // The first picture, the next one preloaded, the timer started.
    NextPic = NewCounter(NextPic);
    if (m_ending)
        return false;
    // The window is not up yet: the first picture is simply waited for.
    const PictureDecoder::Result first = m_decoder->wait(m_wanted);
    takeDecoded(first.id, first.picture);
    if (m_ending)
        return false;
    SwitchPic();
    if (m_ending)
        return false;
    Timer1->start();
    keepScreenAwake();
    return true;
}

bool frmLumivane::loadIntoBuffer(int index, int error)
{
    if (m_ending)
        return false;
    if (index < 0 || index >= kPicListSlots)
        error = platform::ErrSubscriptOutOfRange;
    if (error != 0) {
        reportLoadError(error);
        return false;
    }
    // Decoded on the decoding thread; the size rule takes the screen and
    // the zoom as they are now.
    const ScreenMetrics screen = currentScreen();
    const bool zoom = ZoomPics == 1;
    m_bufferReady = false;
    m_wanted = m_decoder->request(
        PicList[index],
        [screen, zoom](QSize natural) {
            return QSizeF(toPixelRect(placePicturePixels(natural, screen, zoom)).size());
        },
        platform::screenDevicePixelRatio());
    return true;
}

void frmLumivane::takeDecoded(quint64 id, const platform::LoadedPicture &loaded)
{
    // Only the answer to the latest request fills the buffer.
    if (m_ending || id == 0 || id != m_wanted)
        return;
    m_wanted = 0;
    if (loaded.error != 0) {
        reportLoadError(loaded.error);
        return;
    }
    Picture1.image = loaded.image;
    Picture1.natural = loaded.natural;
    m_bufferReady = true;
    if (m_switchWaiting) {
        m_switchWaiting = false;
        const bool timerAfter = m_timerAfterSwitch;
        m_timerAfterSwitch = false;
        SwitchPic();
        if (timerAfter)
            enableTimer();
        runHeldCommands();
        keepScreenAwake();
    }
    if (m_spaceWorkOpen && !preloadPending()) {
        m_spaceWorkOpen = false;
        m_spaceFilter.finished(platform::monotonicMs());
    }
}

void frmLumivane::reportLoadError(int error)
{
    // The message comes once: no tick may start another switch meanwhile.
    stopTimer();
    m_switchWaiting = false;
    m_held.clear();
    platform::MsgBox(loadErrorText(error));
    unloadShow();
}

void frmLumivane::runHeldCommands()
{
    while (!m_ending && !m_switchWaiting && !m_held.empty()) {
        const std::function<void()> command = std::move(m_held.front());
        m_held.erase(m_held.begin());
        command();
    }
}

bool frmLumivane::decoderIdle() const
{
    return m_decoder->idle();
}

int16_t frmLumivane::NewCounter(int16_t counter)
{
    const bool random = RandomOrder == 1;
    const double r = random ? QRandomGenerator::global()->generateDouble() : 0.0;
    const NextIndexResult next = nextIndex(counter, PicCount, random, r);
    loadIntoBuffer(next.index, next.error);
    return next.index;
}

void frmLumivane::SwitchPic()
{
    if (m_ending)
        return;
    if (!m_bufferReady) {
        // The next picture is not decoded yet: the switch is made when it
        // is, and the picture on the screen stays until then.
        m_switchWaiting = true;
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
    if (m_switchWaiting)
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
        if (!m_spaceFilter.accept(e->isAutoRepeat(), e->timestamp()) || (e->isAutoRepeat() && m_spaceWorkOpen))
            return;
        m_spaceFilter.started(e->timestamp(), platform::monotonicMs());
        Form_KeyDown(code);
        m_spaceWorkOpen = preloadPending();
        if (!m_spaceWorkOpen)
            m_spaceFilter.finished(platform::monotonicMs());
        return;
    }
    Form_KeyDown(code);
}

void frmLumivane::Form_KeyDown(int keyCode)
{
    using namespace platform;
    stopTimer();
    showPointer();
    if (m_switchWaiting && keyCode != vbKeyEscape) {
        // A switch waits for its picture: Space again joins it (no backlog),
        // any other command follows it, as if the switch had been at once.
        if (keyCode == vbKeySpace)
            enableTimer();
        else
            m_held.push_back([this, keyCode] { Form_KeyDown(keyCode); });
        return;
    }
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
        SwitchPic();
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

bool frmLumivane::mouseWhileSwitchWaits(int button, void (frmLumivane::*handler)(int))
{
    // A left click joins the waiting switch, a right click follows it.
    if (!m_switchWaiting)
        return false;
    if (button == 1)
        enableTimer();
    else if (button == 2)
        m_held.push_back([this, handler] { (this->*handler)(2); });
    return true;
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
    stopTimer();
    if (mouseWhileSwitchWaits(button, &frmLumivane::Form_MouseUp))
        return;
    if (button == 1) {
        SwitchPic();
        enableTimer();
    } else if (button == 2) {
        setupCommand();
    }
    // Any other button leaves the show standing still.
    keepScreenAwake();
}

void frmLumivane::Image1_MouseUp(int button)
{
    stopTimer();
    if (mouseWhileSwitchWaits(button, &frmLumivane::Image1_MouseUp))
        return;
    if (button == 1) {
        SwitchPic();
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
    SwitchPic();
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
    const int16_t formerLast = int16_t(PicCount - 1);
    Deletion::removeEntry(PicList.data(), PicCount, ShownPic);
    if (PicCount == 0) {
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
    SwitchPic();
    enableTimer();
}

void frmLumivane::firstPictureCommand()
{
    // The list's first entry goes on the screen and becomes ShownPic, so a
    // deletion that follows acts on the picture the user sees.
    if (PicCount < 1) {
        enableTimer();
        return;
    }
    if (!loadIntoBuffer(0, 0))
        return;
    NextPic = 0;
    SwitchPic();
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
    m_held.clear();
    stopTimer();
    close();
    Form_QueryUnload();
}

void frmLumivane::closeEvent(QCloseEvent *e)
{
    e->accept();
    m_ending = true;
    m_decoder->abandon();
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
