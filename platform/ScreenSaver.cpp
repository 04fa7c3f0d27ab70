#include "platform/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QList>
#include <algorithm>
#include <optional>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// A desktop answers at once; one that hangs must not hold up the show for
// more than a moment, nor the program's end.
constexpr int kCallTimeoutMs = 500;

}  // namespace

struct ScreenSaverHold::Bus {
    QString connectionName;  // empty: the session bus
    std::optional<QDBusConnection> connection;
    std::optional<quint32> cookie;         // the desktop's token for our hold
    QDBusPendingCallWatcher *inhibiting = nullptr;
    QList<QDBusPendingCall> lettingGo;     // UnInhibit calls not yet answered

    QDBusConnection *get()
    {
        if (!connection)
            connection = connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                  : QDBusConnection(connectionName);
        return connection->isConnected() ? &*connection : nullptr;
    }
};

ScreenSaverHold::ScreenSaverHold(QObject *parent) : ScreenSaverHold(QString(), parent) {}

ScreenSaverHold::ScreenSaverHold(const QString &busConnectionName, QObject *parent)
    : QObject(parent), m_bus(std::make_unique<Bus>())
{
    m_bus->connectionName = busConnectionName;
}

ScreenSaverHold::~ScreenSaverHold()
{
    m_wanted = false;
    suspendX11(false);
    if (QDBusPendingCallWatcher *w = m_bus->inhibiting) {
        // Its answer carries the token that letting go needs; waiting
        // delivers it, and its handler lets go at once.
        w->waitForFinished();
        if (m_bus->inhibiting == w) {
            QDBusPendingReply<quint32> reply = *w;
            if (reply.isValid())
                m_bus->cookie = reply.value();
            m_bus->inhibiting = nullptr;
        }
    }
    askToUnInhibit();
    for (QDBusPendingCall &call : m_bus->lettingGo)
        call.waitForFinished();
}

void ScreenSaverHold::setHeld(bool held)
{
    if (held == m_wanted)
        return;
    m_wanted = held;
    suspendX11(held);
    settle();
}

// Brings the desktop's state in line with what is wanted. While an Inhibit
// is on its way nothing is sent: its answer calls this again.
void ScreenSaverHold::settle()
{
    if (m_bus->inhibiting)
        return;
    if (m_wanted && !m_bus->cookie)
        askToInhibit();
    else if (!m_wanted && m_bus->cookie)
        askToUnInhibit();
}

void ScreenSaverHold::askToInhibit()
{
    QDBusConnection *bus = m_bus->get();
    if (!bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Lumivane") << QStringLiteral("Slide show running");
    m_bus->inhibiting = new QDBusPendingCallWatcher(bus->asyncCall(call, kCallTimeoutMs), this);
    connect(m_bus->inhibiting, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<quint32> reply = *w;
        // No service, or it failed: the show goes on as it would without one.
        if (reply.isValid())
            m_bus->cookie = reply.value();
        w->deleteLater();
        m_bus->inhibiting = nullptr;
        settle();
    });
}

void ScreenSaverHold::askToUnInhibit()
{
    QDBusConnection *bus = m_bus->get();
    if (!bus || !m_bus->cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << *m_bus->cookie;
    m_bus->cookie.reset();
    m_bus->lettingGo.erase(std::remove_if(m_bus->lettingGo.begin(), m_bus->lettingGo.end(),
                                          [](const QDBusPendingCall &c) { return c.isFinished(); }),
                           m_bus->lettingGo.end());
    m_bus->lettingGo.append(bus->asyncCall(call, kCallTimeoutMs));
}

void ScreenSaverHold::suspendX11(bool suspend)
{
#if QT_CONFIG(xcb)
    if (suspend == m_x11Suspended)
        return;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    int event = 0;
    int error = 0;
    if (!display || !XScreenSaverQueryExtension(display, &event, &error))
        return;
    // The server keeps one count per client and drops it when the client
    // goes, so a program that dies leaves no suspend behind.
    XScreenSaverSuspend(display, suspend ? True : False);
    XFlush(display);
    m_x11Suspended = suspend;
#else
    Q_UNUSED(suspend);
#endif
}

}  // namespace platform
