// A small stand-in for the desktop's screen saver service: it owns
// org.freedesktop.ScreenSaver on the session bus it is started on, hands
// out a token for each Inhibit, and prints every call on its own line, as
//   INHIBIT <token> <application> <reason>
//   UNINHIBIT <token>
//   GONE <token>        (the holder left the bus without letting go)
// so that a test can follow what a program asked of the desktop. Like the
// desktops' own services, it forgets the holds of a client that leaves.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMap>
#include <cstdio>

class ScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    ScreenSaverService(const QDBusConnection &bus, uint firstToken)
        : m_watcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration), m_last(firstToken)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
            for (auto it = m_holder.begin(); it != m_holder.end();) {
                if (it.value() == client) {
                    say(QStringLiteral("GONE %1").arg(it.key()));
                    it = m_holder.erase(it);
                } else {
                    ++it;
                }
            }
            m_watcher.removeWatchedService(client);
        });
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        const uint token = ++m_last;
        m_holder.insert(token, message().service());
        m_watcher.addWatchedService(message().service());
        say(QStringLiteral("INHIBIT %1 %2 %3").arg(token).arg(application, reason));
        return token;
    }

    void UnInhibit(uint token)
    {
        if (!m_holder.remove(token)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such hold"));
            say(QStringLiteral("UNKNOWN %1").arg(token));
            return;
        }
        say(QStringLiteral("UNINHIBIT %1").arg(token));
    }

private:
    static void say(const QString &line)
    {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    QDBusServiceWatcher m_watcher;
    QMap<uint, QString> m_holder;
    uint m_last;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // The first token after the one given (0 without one).
    const uint firstToken = argc > 1 ? QByteArray(argv[1]).toUInt() : 0;
    ScreenSaverService service(bus, firstToken);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "could not take org.freedesktop.ScreenSaver: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

#include "ScreenSaverService.moc"
