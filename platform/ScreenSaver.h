#pragma once
#include <QObject>
#include <QString>
#include <memory>

// Holds off the desktop's screen saver and display power saving while a
// show runs: through org.freedesktop.ScreenSaver on the session bus, which
// the desktops provide, and on X11 also through the screen saver
// extension's suspend, so that the X server's own blanking stays off too.
// Without a session bus or without the service it does nothing and says
// nothing. No call waits on the desktop while the program runs.
namespace platform {

class ScreenSaverHold : public QObject {
    Q_OBJECT
public:
    // Speaks to the session bus, connected at the first hold.
    explicit ScreenSaverHold(QObject *parent = nullptr);
    // Speaks to the named connection instead (tests use a private bus).
    ScreenSaverHold(const QString &busConnectionName, QObject *parent);
    // Lets go, and waits briefly so that the desktop hears of it before the
    // program is gone.
    ~ScreenSaverHold() override;

    // Holds or lets go; asking for what already stands costs nothing.
    void setHeld(bool held);
    bool isHeld() const { return m_wanted; }

private:
    struct Bus;
    void settle();
    void askToInhibit();
    void askToUnInhibit();
    void suspendX11(bool suspend);

    std::unique_ptr<Bus> m_bus;
    bool m_wanted = false;
    bool m_x11Suspended = false;
};

}  // namespace platform
