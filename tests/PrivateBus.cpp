#include "PrivateBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

// Helpers die with the test, so a killed test leaves no bus behind.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Asks the process to stop first, then kills it after 3 s; a process that is not running is left
// alone.
void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

}  // namespace

PrivateBus::~PrivateBus()
{
    stop(m_service);
    stop(m_daemon);
}

// why must not be null, since every failure writes into it. The listen address is escaped for
// D-Bus, then for XML. --nofork keeps the daemon as this QProcess's child so that stop() reaches
// it. The address used is the first line the daemon prints, read within about 10 s.
bool PrivateBus::start(const QString &folder, QString *why)
{
    QDir().mkpath(folder);
    m_socketDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/lumivane-bus-XXXXXX"));
    if (!m_socketDir->isValid()) {
        *why = QStringLiteral("no folder for the bus's socket: ") + m_socketDir->errorString();
        return false;
    }
    const QString config = folder + QStringLiteral("/session.conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    f.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>%1</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                .arg(unixPathAddress(m_socketDir->filePath(QStringLiteral("bus"))).toHtmlEscaped())
                .toUtf8());
    f.close();
    m_daemon.setChildProcessModifier(dieWithParent);
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000)) {
        *why = QStringLiteral("dbus-daemon did not start (package dbus-daemon): ") + m_daemon.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (!m_daemon.canReadLine() && t.elapsed() < 10000)
        m_daemon.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateBus::startScreenSaver(const QString &program, QString *why)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_service.setProcessEnvironment(env);
    m_service.setChildProcessModifier(dieWithParent);
    stopScreenSaver();
    // Tokens from a thousand on per start: a hold left over from an earlier
    // stand-in can never let go of a new one's.
    m_service.start(program, {QString::number(1000 * ++m_starts)});
    QElapsedTimer t;
    t.start();
    while (!m_service.canReadLine() && m_service.state() != QProcess::NotRunning && t.elapsed() < 10000)
        m_service.waitForReadyRead(200);
    const QByteArray first = m_service.readLine().trimmed();
    if (first != "READY") {
        *why = QStringLiteral("the screen saver stand-in did not come up: ")
             + QString::fromUtf8(first + m_service.readAllStandardError());
        return false;
    }
    return true;
}

void PrivateBus::stopScreenSaver()
{
    stop(m_service);
    m_calls.clear();
}

// Keeps ASCII letters, digits and the listed bytes of the path's local 8-bit encoding, and writes
// any other byte as % and two lowercase hex digits: "/tmp/a b" gives "unix:path=/tmp/a%20b".
QString PrivateBus::unixPathAddress(const QString &path)
{
    // Bytes other than these are written as %XX.
    static const QByteArray plain("-_/.\\*");
    QString out = QStringLiteral("unix:path=");
    for (const char c : QFile::encodeName(path)) {
        const uchar u = uchar(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || plain.contains(c))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Only complete lines are taken; a partial line waits for a later call.
QStringList PrivateBus::calls()
{
    while (m_service.canReadLine())
        m_calls << QString::fromUtf8(m_service.readLine()).trimmed();
    return m_calls;
}

// The prefix must be followed by a space, so "GONE" counts "GONE 1001" but not "GONEX 1".
int PrivateBus::countOf(const QString &prefix)
{
    int n = 0;
    for (const QString &line : calls())
        n += line.startsWith(prefix + QLatin1Char(' '));
    return n;
}

// Polls every 10 ms through QTest::qWait, which keeps events running, until the count is reached
// or the time is up.
bool PrivateBus::waitForCalls(const QString &prefix, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (countOf(prefix) < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Replays the lines in order: INHIBIT adds its token, UNINHIBIT or GONE removes it, and other
// lines are skipped. INHIBIT 1001, INHIBIT 1002, UNINHIBIT 1001 leave 1.
int PrivateBus::activeHolds()
{
    QSet<QString> held;
    for (const QString &line : calls()) {
        const QStringList w = line.split(QLatin1Char(' '));
        if (w.size() < 2)
            continue;
        if (w[0] == QLatin1String("INHIBIT"))
            held.insert(w[1]);
        else if (w[0] == QLatin1String("UNINHIBIT") || w[0] == QLatin1String("GONE"))
            held.remove(w[1]);
    }
    return int(held.size());
}
