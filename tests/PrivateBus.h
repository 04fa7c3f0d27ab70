#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A session bus of a test's own (dbus-daemon with a configuration written
// by the test), optionally with the screen saver stand-in on it, so that
// nothing reaches the desktop of the machine the tests run on.
class PrivateBus {
public:
    ~PrivateBus();

    // Starts the bus; its address is then address().
    bool start(const QString &folder, QString *why);
    QString address() const { return m_address; }

    // Starts the screen saver stand-in (`program`) on the bus and waits
    // until it owns its name. Each start is a fresh stand-in, with no holds
    // and no calls, whose tokens do not repeat those of an earlier one.
    bool startScreenSaver(const QString &program, QString *why);
    // Stops the stand-in; its calls are forgotten.
    void stopScreenSaver();

    // A D-Bus address for the socket at `path`, escaped as addresses must be
    // (a blank or a non-ASCII letter in the path would otherwise end it).
    static QString unixPathAddress(const QString &path);

    // The lines the stand-in has printed so far ("INHIBIT 1 ...", ...).
    QStringList calls();
    // Waits, with the event loop running, until `count` lines start with
    // `prefix`.
    bool waitForCalls(const QString &prefix, int count, int timeoutMs);
    int countOf(const QString &prefix);
    // Holds granted and not yet let go or dropped.
    int activeHolds();

private:
    // The socket's folder: a socket's path may be at most 107 bytes long,
    // and the test's own folder may lie deeper than that.
    std::unique_ptr<QTemporaryDir> m_socketDir;
    QProcess m_daemon;
    QProcess m_service;
    int m_starts = 0;
    QString m_address;
    QStringList m_calls;
};
