/*
 * Reads the chosen monitor's ICC profile from a root-window property over the X connection Qt
 * already uses, and passes it to setScreenProfile. The profile passed on is empty when there is no
 * X connection or no usable property. watchScreenProfile keeps one watcher for the whole process.
 * follow interns the property's atom, adds property-change events to the root's event mask,
 * installs the watcher as a native event filter only once, and reads the profile at once. After
 * that, each change notification for that atom on the root triggers another read.
 */
#include "platform/ScreenProfile.h"

#include "platform/ColourConvert.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {
namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

class ProfileWatcher : public QAbstractNativeEventFilter {
public:
    void follow(int monitor)
    {
        m_conn = x11Connection();
        if (!m_conn) {
            setScreenProfile({});
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const QByteArray name = screenProfileProperty(monitor);
        // Reset first, so that a failed intern leaves no atom from a monitor followed before;
        // reread then passes on an empty profile.
        m_atom = XCB_ATOM_NONE;
        if (auto *r = xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.constData()),
                                            nullptr)) {
            m_atom = r->atom;
            std::free(r);
        }
        // Property changes on the root, on top of whatever Qt listens to
        // there already.
        if (auto *a = xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, m_root), nullptr)) {
            const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            std::free(a);
            xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        }
        if (!m_installed) {
            qGuiApp->installNativeEventFilter(this);
            m_installed = true;
        }
        reread();
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_conn)
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        // The high bit marks events sent by another client, so it is masked off before the type is
        // compared.
        if ((ev->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            auto *pn = reinterpret_cast<xcb_property_notify_event_t *>(ev);
            if (pn->window == m_root && pn->atom == m_atom)
                reread();
        }
        // Returning false lets Qt handle every event as well.
        return false;
    }

private:
    void reread()
    {
        QByteArray icc;
        if (m_atom != XCB_ATOM_NONE) {
            // One more word than the bound: a longer profile is not taken.
            const uint32_t words = uint32_t(kMaxProfileBytes / 4 + 1);
            const auto cookie = xcb_get_property(m_conn, 0, m_root, m_atom, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
            if (auto *r = xcb_get_property_reply(m_conn, cookie, nullptr)) {
                const int length = xcb_get_property_value_length(r);
                // Only 8-bit data read completely within the bound is taken; anything else is
                // passed on as an empty profile.
                if (r->format == 8 && r->bytes_after == 0 && length <= kMaxProfileBytes)
                    icc = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), length);
                std::free(r);
            }
        }
        setScreenProfile(icc);
    }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
    bool m_installed = false;
};

}  // namespace

void watchScreenProfile(QScreen *screen)
{
    static ProfileWatcher watcher;
    // A screen missing from Qt's list (index -1) falls back to monitor 0.
    const int monitor = screen ? int(QGuiApplication::screens().indexOf(screen)) : 0;
    watcher.follow(monitor < 0 ? 0 : monitor);
}

}  // namespace platform
