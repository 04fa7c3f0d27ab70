#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace platform {

namespace {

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
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_delete_property(conn, id, XCB_ATOM_WM_NAME);
    xcb_delete_property(conn, id, XCB_ATOM_WM_ICON_NAME);
    for (const char *name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, 1, uint16_t(qstrlen(name)), name);
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookie, nullptr)) {
            if (reply->atom != XCB_ATOM_NONE)
                xcb_delete_property(conn, id, reply->atom);
            free(reply);
        }
    }
    xcb_flush(conn);
}

}  // namespace platform
