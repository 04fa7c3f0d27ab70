#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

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
    // until it owns its name.
    bool startScreenSaver(const QString &program, QString *why);

    // The lines the stand-in has printed so far ("INHIBIT 1 ...", ...).
    QStringList calls();
    // Waits, with the event loop running, until `count` lines start with
    // `prefix`.
    bool waitForCalls(const QString &prefix, int count, int timeoutMs);
    int countOf(const QString &prefix);
    // Holds granted and not yet let go or dropped.
    int activeHolds();

private:
    QProcess m_daemon;
    QProcess m_service;
    QString m_address;
    QStringList m_calls;
};
