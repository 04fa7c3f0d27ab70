// The show window's side that faces its screen: it covers the screen it is
// on, goes to the one that remains when that one goes away (a monitor
// unplugged, a TV switched off), and fits the picture on the screen and the
// one decoded ahead to the new size.

#include "show/frmLumivane.h"

#include "platform/PictureLoader.h"
#include "platform/Screen.h"
#include "platform/ScreenProfile.h"
#include "settings/Module1.h"
#include "show/ImageView.h"
#include "show/PictureDecoder.h"
#include "show/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace Module1;

namespace {

// A change of monitors comes as several signals within moments (a screen
// added, the primary one changed, a screen removed, the window moved to
// another): the show waits this long after the last of them and then
// fits itself once.
constexpr int kSettleMs = 200;

// Calls `created` for each native window the show is given, which is when
// that window's own screen can be followed.
class NativeWindowWatch : public QObject {
public:
    NativeWindowWatch(QWidget *widget, std::function<void(QWindow *)> created)
        : QObject(widget), m_widget(widget), m_created(std::move(created))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) {
            QWindow *window = m_widget->windowHandle();
            if (window && window != m_window) {
                m_window = window;
                m_created(window);
            }
        }
        return false;
    }

private:
    QWidget *m_widget;
    QPointer<QWindow> m_window;
    std::function<void(QWindow *)> m_created;
};

platform::ShownSizeFn shownSizeOn(const ScreenMetrics &screen, bool zoom)
{
    return [screen, zoom](QSize natural) {
        return QSizeF(toPixelRect(placePicturePixels(natural, screen, zoom)).size());
    };
}

}  // namespace

void frmLumivane::followScreens()
{
    m_refitTimer = new QTimer(this);
    m_refitTimer->setSingleShot(true);
    m_refitTimer->setInterval(kSettleMs);
    connect(m_refitTimer, &QTimer::timeout, this, [this] { refitToScreen(); });

    // A resolution changed, on any screen: only the show's own leads to a
    // refit, but which one that is may change with the same signals.
    const auto watch = [this](QScreen *s) {
        connect(s, &QScreen::geometryChanged, this, [this] { scheduleRefit(); });
    };
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *s) {
        watch(s);
        scheduleRefit();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { scheduleRefit(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { scheduleRefit(); });
    // A window manager may move the show to another monitor.
    new NativeWindowWatch(this, [this](QWindow *window) {
        connect(window, &QWindow::screenChanged, this, [this] { scheduleRefit(); });
    });
}

void frmLumivane::scheduleRefit()
{
    if (!m_ending)
        m_refitTimer->start();
}

QScreen *frmLumivane::screenToCover() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The screen the window is on now: where a window manager has moved it,
    // or where Qt has put it when its own screen went away (the primary
    // one). Before the window is up, the screen covered so far, while it
    // lasts.
    if (QWindow *w = windowHandle(); w && isVisible() && screens.contains(w->screen()))
        return w->screen();
    if (m_screen && screens.contains(m_screen.data()))
        return m_screen;
    return QGuiApplication::primaryScreen();
}

void frmLumivane::refitToScreen()
{
    if (m_ending)
        return;
    QScreen *target = screenToCover();
    platform::setShowScreen(target);
    // Pictures are decoded into the colours of the screen they are shown
    // on; a monitor's profile is found by its place among the monitors,
    // which a removed one changes even when the show stays.
    platform::watchScreenProfile(target);
    const QRect area = platform::screenGeometry();
    const double dpr = platform::screenDevicePixelRatio();
    const bool newScreen = target != m_screen;
    const bool changed = newScreen || area != m_coveredArea || dpr != m_coveredDpr;
    m_screen = target;
    m_coveredArea = area;
    m_coveredDpr = dpr;
    if (geometry() != area) {
        if (QWindow *w = windowHandle())
            w->setScreen(target);
        setGeometry(area);
    }
    if (!changed)
        return;
    TwipsX = platform::twipsPerPixelX();
    TwipsY = platform::twipsPerPixelY();
    const ScreenMetrics screen = screenMetrics();
    refitShownPicture(screen, newScreen);
    // The picture decoded ahead was decoded for the old size. The same
    // picture is decoded again for the new one, and the buffer waits for it
    // as after NewCounter: a switch asked for meanwhile waits for that
    // decode. A buffer that still waits for the walk to find its picture
    // (or for the OK of a load error) is decoded later, at the new size.
    if (!m_awaitingWalk && (m_bufferReady || m_wanted != 0) && NextPic >= 0 && NextPic < PicCount())
        loadIntoBuffer(NextPic, 0);
}

void frmLumivane::noteShownPicture()
{
    m_shownPath = ShownPic >= 0 && ShownPic < PicCount() ? PicList.path(ShownPic) : QString();
    m_shownNatural = Picture1.natural;
    // A decode of the picture before this one is of no use any more.
    m_shownWanted = 0;
    if (m_shownDecoder)
        m_shownDecoder->abandon();
}

void frmLumivane::refitShownPicture(const ScreenMetrics &screen, bool newScreen)
{
    if (m_shownPath.isEmpty())
        return;
    // Placed by the same rule as at its switch, on the new screen.
    const QRect place = toPixelRect(placePicturePixels(m_shownNatural, screen, ZoomPics == 1));
    Image1->setGeometry(place);
    // A picture decoded for a smaller screen would be blurred when stretched
    // over a larger one, and another screen has colours of its own: it is
    // decoded once more, and shown stretched until then. One decoded for a
    // larger screen is shrunk as it is painted.
    const QImage &image = Image1->picture();
    if (image.isNull())
        return;
    const double dpr = platform::screenDevicePixelRatio();
    const QSize needed = (QSizeF(place.size()) * dpr).toSize();
    if (!newScreen && needed.width() <= image.width() && needed.height() <= image.height())
        return;
    if (!m_shownDecoder) {
        m_shownDecoder = new PictureDecoder(this);
        connect(m_shownDecoder, &PictureDecoder::decoded, this,
                [this](const PictureDecoder::Result &r) { takeRefitted(r.id, r.picture); });
    }
    m_shownWanted = m_shownDecoder->request(m_shownPath, shownSizeOn(screen, ZoomPics == 1), dpr);
}

void frmLumivane::takeRefitted(quint64 id, const platform::LoadedPicture &picture)
{
    if (m_ending || id == 0 || id != m_shownWanted)
        return;
    m_shownWanted = 0;
    // A picture that cannot be read again (gone since it went up) stays as
    // it is: it was shown once, and it is not reported twice.
    if (picture.error != 0 || picture.image.isNull())
        return;
    Image1->setPicture(picture.image);
}

bool frmLumivane::refitDecoderIdle() const
{
    return !m_shownDecoder || m_shownDecoder->idle();
}
