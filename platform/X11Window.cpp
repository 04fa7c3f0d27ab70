#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <QEvent>

#include <algorithm>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *conn, const char *name, bool onlyIfExists)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, onlyIfExists, uint16_t(qstrlen(name)), name);
    xcb_atom_t a = XCB_ATOM_NONE;
    if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookie, nullptr)) {
        a = reply->atom;
        free(reply);
    }
    return a;
}

// The Motif hints' words: flags, functions, decorations, input mode,
// status; the bits that matter here.
constexpr uint32_t kMwmHintsFunctions = 1u << 0;
constexpr uint32_t kMwmHintsDecorations = 1u << 1;
constexpr uint32_t kMwmFuncAll = 1u << 0;
constexpr uint32_t kMwmFuncResize = 1u << 1;
constexpr uint32_t kMwmDecorAll = 1u << 0;
constexpr uint32_t kMwmDecorResizeHandle = 1u << 2;

void dropResizeHints(QWidget *window)
{
    xcb_connection_t *conn = x11Connection();
    if (!conn)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t hints = atom(conn, "_MOTIF_WM_HINTS", false);
    if (hints == XCB_ATOM_NONE)
        return;
    uint32_t words[5] = {0, 0, 0, 0, 0};
    const xcb_get_property_cookie_t cookie = xcb_get_property(conn, 0, id, hints, hints, 0, 5);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(conn, cookie, nullptr)) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= int(sizeof words))
            std::memcpy(words, xcb_get_property_value(reply), sizeof words);
        free(reply);
    }
    // Whatever Qt asked for, less resizing; "all" is spelled out first.
    if (!(words[0] & kMwmHintsFunctions) || (words[1] & kMwmFuncAll))
        words[1] = 0x4 | 0x20;  // move, close
    if (!(words[0] & kMwmHintsDecorations) || (words[2] & kMwmDecorAll))
        words[2] = 0x2 | 0x8 | 0x10;  // border, title, window menu
    words[0] |= kMwmHintsFunctions | kMwmHintsDecorations;
    words[1] &= ~kMwmFuncResize;
    words[2] &= ~kMwmDecorResizeHandle;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, hints, hints, 32, 5, words);
    xcb_flush(conn);
}

// Does `act` to a window each time it is shown. The Show event comes
// before the window is mapped, so the manager reads what `act` sets as it
// is meant (a window is withdrawn while hidden, and its manager forgets
// the window's state then).
class BeforeMapping : public QObject {
public:
    BeforeMapping(QWidget *window, void (*act)(QWidget *)) : QObject(window), m_act(act)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            m_act(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void (*m_act)(QWidget *);
};

// Adds _NET_WM_STATE_SKIP_TASKBAR to a window that is not mapped yet: the
// window manager reads the property when the window is mapped, and Qt adds
// its own states (full screen) to what it finds there.
void addSkipTaskBarState(QWidget *window)
{
    xcb_connection_t *conn = x11Connection();
    if (!conn)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(conn, "_NET_WM_STATE", false);
    const xcb_atom_t skip = atom(conn, "_NET_WM_STATE_SKIP_TASKBAR", false);
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    const xcb_get_property_cookie_t cookie = xcb_get_property(conn, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(conn, cookie, nullptr)) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int n = reply->format == 32 ? xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)) : 0;
        const bool present = std::find(atoms, atoms + n, skip) != atoms + n;
        free(reply);
        if (present)
            return;
    }
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
    xcb_flush(conn);
}

// An icon that is there but has no picture in any size: a window given
// it falls back to no icon at all, not to the application's.
class NoPictureIcon : public QIconEngine {
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QIconEngine *clone() const override { return new NoPictureIcon; }
    QPixmap pixmap(const QSize &, QIcon::Mode, QIcon::State) override { return {}; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    bool isNull() override { return false; }  // else Qt would put in the application's
};

}  // namespace

void clearWindowNameAndIcon(QWidget *window)
{
    window->setWindowIcon(QIcon(new NoPictureIcon));
    xcb_connection_t *conn = x11Connection();
    if (!conn)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_delete_property(conn, id, XCB_ATOM_WM_NAME);
    xcb_delete_property(conn, id, XCB_ATOM_WM_ICON_NAME);
    for (const char *name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const xcb_atom_t a = atom(conn, name, true);
        if (a != XCB_ATOM_NONE)
            xcb_delete_property(conn, id, a);
    }
    xcb_flush(conn);
}

void keepFixedSizeHints(QWidget *window)
{
    new BeforeMapping(window, dropResizeHints);
}

void keepOffTaskBar(QWidget *window)
{
    new BeforeMapping(window, addSkipTaskBarState);
}

}  // namespace platform
