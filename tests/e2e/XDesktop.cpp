/*
 * Runs a private X desktop and the case folders that the program under test runs in. XDesktop
 * starts Xvfb on a free display number and, optionally, openbox. Every query and input goes
 * through a short-lived command-line tool (xwininfo, xprop, xdotool, import) started by tool()
 * with the display in its environment; environment() carries m_display, so start() must succeed
 * before anything else. Case makes a temporary folder holding a copy of the program, a home and a
 * private runtime folder, and starts programs there. It owns those programs until end() kills them
 * and removes the folder. Each child process gets dieWithParent, so it does not outlive the test
 * process.
 */
#include "XDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

#include <sys/prctl.h>

namespace e2e {

// Run in the child before exec: the kernel sends it SIGKILL when its parent goes away.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Eight CRLF-ended lines: nextPic, a 0, the subfolder flag, zoom, seconds, the quoted folder, an
// empty quoted string, runCount. E.g. (3, 1, 5, "/p", 2, false) gives "3", "0", "0", "1", "5",
// "\"/p\"", "\"\"", "2".
QByteArray settingsBytes(int nextPic, int zoom, int seconds, const QString &folder, int runCount, bool subfolders)
{
    QByteArray b;
    for (const QByteArray &line : {QByteArray::number(nextPic), QByteArray("0"), QByteArray(subfolders ? "1" : "0"),
                                   QByteArray::number(zoom), QByteArray::number(seconds),
                                   '"' + QFile::encodeName(folder) + '"', QByteArray("\"\""),
                                   QByteArray::number(runCount)}) {
        b += line;
        b += "\r\n";
    }
    return b;
}

// Returns the first program not found on PATH, or an empty string when every one is found.
QString missingProgram(const QStringList &programs)
{
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return program;
    }
    return {};
}

// ---------------------------------------------------------------- the X server

XDesktop::XDesktop()
{
    // Variables that would send Qt to Wayland, change scaling or DPI, or tie the program to a
    // session manager are removed; xcb is then forced so the program draws 1:1 on the Xvfb
    // display.
    m_base = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                            "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "SESSION_MANAGER"})
        m_base.remove(QLatin1String(var));
    m_base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

XDesktop::~XDesktop()
{
    stop();
}

bool XDesktop::start(QSize screen)
{
    const QString xdpyinfo = QStandardPaths::findExecutable(QStringLiteral("xdpyinfo"));
    // Display numbers 90 to 199 are tried; a number with a socket or lock file already present is
    // taken and skipped.
    for (int n = 90; n < 200; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        const QString display = QStringLiteral(":%1").arg(n);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // -noreset: what a case sets on the server (RandR monitors) must
        // outlive the client that set it.
        m_xvfb.setArguments({display, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
        m_xvfb.setChildProcessModifier(dieWithParent);
        m_xvfb.start();
        // If Xvfb cannot be launched at all, the search ends instead of moving to the next number.
        if (!m_xvfb.waitForStarted(5000))
            return false;
        m_display = display;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000 && m_xvfb.state() == QProcess::Running) {
            // Another server may have taken the number between the check
            // and the start; then this one ends, and the next number is tried.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                // Without xdpyinfo, the socket appearing counts as the server being ready.
                int code = -1;
                if (xdpyinfo.isEmpty())
                    code = 0;
                else
                    tool(xdpyinfo, {QStringLiteral("-display"), display}, &code);
                if (code == 0)
                    return true;
            }
            QTest::qWait(100);
        }
        // The server ended or did not answer within 15 s: it is killed and the next number is
        // tried.
        m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
        m_display.clear();
    }
    return false;
}

bool XDesktop::startOpenbox(const QByteArray &configBody)
{
    // environment() supplies DISPLAY, so start() must have succeeded first.
    m_wm.setProcessEnvironment(environment());
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    m_wm.setChildProcessModifier(dieWithParent);
    // An unreadable configuration would bring up an error window in the
    // middle of the screen, so the file is checked as it is written.
    const QString config = m_wmDir.filePath(QStringLiteral("rc.xml"));
    QFile rc(config);
    // Any failure here (no folder, no file, a failed write) returns false before openbox is
    // launched.
    if (!m_wmDir.isValid() || !rc.open(QIODevice::WriteOnly)
        || rc.write("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n" + configBody
                    + "</openbox_config>\n")
               < 0)
        return false;
    rc.close();
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config});
    if (!m_wm.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && m_wm.state() == QProcess::Running) {
        // A manager that runs announces itself on the root window.
        if (tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id"))
            return true;
        QTest::qWait(100);
    }
    return false;
}

void XDesktop::stop()
{
    // The window manager goes first because it is a client of the server. Each process gets 5 s to
    // end on SIGTERM before it is killed.
    for (QProcess *p : {&m_wm, &m_xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

QProcessEnvironment XDesktop::environment() const
{
    // Before start() succeeds, or after it fails, m_display is empty and so is DISPLAY.
    QProcessEnvironment env = m_base;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return env;
}

QByteArray XDesktop::tool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setChildProcessModifier(dieWithParent);
    p.start(program, args);
    // The tool gets 5 s to start and 15 s to finish. On timeout it is killed, and the exit code
    // reported is -1, as it is for a crash; whatever it printed is still returned.
    const bool done = p.waitForStarted(5000) && p.waitForFinished(15000);
    if (!done) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------- windows and input

QList<Window> XDesktop::windows(const std::function<bool(const QString &, const QString &)> &ours)
{
    // The whole tree: closed windows may linger unmapped, so the map state
    // counts.
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))re"));
    // The splash, the show and the dialogs share the program's name; the
    // type that Qt gives each tells one from another.
    static const QRegularExpression typeAtom(QStringLiteral("(?:= |, )_NET_WM_WINDOW_TYPE_([A-Z_]+)"));
    // Groups of the tree line: 1 id, 2 name (empty for "has no name"), 3 class, 4 and 5 size, 6
    // and 7 position relative to the parent, 8 and 9 absolute position. Each window that passes
    // the filter costs two more tool runs.
    QList<Window> out;
    const QByteArray tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QByteArray &raw : tree.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch() || !ours(m.captured(2), m.captured(3)))
            continue;
        const QByteArray info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)});
        if (!info.contains("Map State: IsViewable"))
            continue;
        const QString types = QString::fromUtf8(
            tool(QStringLiteral("xprop"), {QStringLiteral("-id"), m.captured(1), QStringLiteral("_NET_WM_WINDOW_TYPE")}));
        // The rectangle uses the absolute position (groups 8 and 9). The type is the first atom's
        // suffix, e.g. "SPLASH" from _NET_WM_WINDOW_TYPE_SPLASH, or empty when the window has
        // none.
        out.append({m.captured(1), m.captured(2),
                    QRect(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(4).toInt(), m.captured(5).toInt()),
                    typeAtom.match(types).captured(1)});
    }
    return out;
}

bool XDesktop::sendKey(const QString &windowId, const QString &key)
{
    // windowfocus --sync waits until the window has the focus, and --clearmodifiers keeps keys
    // that are held down from changing the key sent; -1 stays if the tool did not run to a normal
    // exit.
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId, QStringLiteral("key"),
          QStringLiteral("--clearmodifiers"), key},
         &code);
    if (code != 0)
        qWarning("xdotool could not press %s in window %s", qPrintable(key), qPrintable(windowId));
    return code == 0;
}

bool XDesktop::keyDown(const QString &windowId, const QString &key)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId, QStringLiteral("keydown"), key}, &code);
    if (code != 0)
        qWarning("xdotool could not hold %s down in window %s", qPrintable(key), qPrintable(windowId));
    return code == 0;
}

bool XDesktop::keyUp(const QString &key)
{
    int code = -1;
    // No window is named, so the release goes to whichever window has the focus.
    tool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key}, &code);
    if (code != 0)
        qWarning("xdotool could not let %s go", qPrintable(key));
    return code == 0;
}

bool XDesktop::movePointer(QPoint to)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}, &code);
    return code == 0;
}

bool XDesktop::click(QPoint at, int button)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
          QString::number(button)},
         &code);
    if (code != 0)
        qWarning("xdotool could not click button %d at %d,%d", button, at.x(), at.y());
    return code == 0;
}

QImage XDesktop::screenshot(const QString &file)
{
    // The old file is removed first, so a failed import yields a null image instead of a stale
    // one.
    QFile::remove(file);
    tool(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                    QStringLiteral("root"), file});
    return QImage(file);
}

// ---------------------------------------------------------------- a case

bool Case::make()
{
    // A new temporary folder replaces any earlier one held by this case.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;
    for (const char *sub : {"prog", "pics", "home/.local/share", "home/.config", "home/.cache", "run"}) {
        if (!QDir().mkpath(filePath(QLatin1String(sub))))
            return false;
    }
    // A runtime folder as the session gives one: the user's alone.
    QFile::setPermissions(filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program runs from its own copy inside the case folder.
    return QFile::copy(QStringLiteral(LUMIVANE_BIN), filePath(QStringLiteral("prog/lumivane")));
}

bool Case::writeIni(const QByteArray &bytes) const
{
    QFile f(iniPath());
    // True only when every byte was written over a truncated file.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Case::readIni() const
{
    QFile f(iniPath());
    // The placeholder text stands in the failure messages when there is no file to show.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no settings file>");
}

QProcessEnvironment Case::environment(const QProcessEnvironment &display) const
{
    QProcessEnvironment env = display;
    const QString home = filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // The private run folder becomes the runtime folder; Show::waitForLockFree looks for the
    // program's lock in it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("run")));
    return env;
}

QProcess *Case::startProgram(const QProcessEnvironment &display, const QStringList &args, bool separateOutput)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment(display));
    p->setWorkingDirectory(path());
    p->setProcessChannelMode(separateOutput ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p->setChildProcessModifier(dieWithParent);
    p->start(filePath(QStringLiteral("prog/lumivane")), args);
    // On failure the unique_ptr deletes the process, and null is returned.
    if (!p->waitForStarted(10000))
        return nullptr;
    // The case owns the process; the returned pointer stays valid until end().
    m_programs.push_back(std::move(p));
    return m_programs.back().get();
}

void Case::end(bool failed)
{
    // Programs are killed without a terminate step. Their output is read afterwards and printed
    // only for a failed case.
    for (auto &p : m_programs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        const QByteArray output = p->readAll();
        if (failed && !output.isEmpty())
            qInfo("program output:\n%s", output.constData());
    }
    m_programs.clear();
    // Removing the temporary folder deletes every file the case made.
    m_dir.reset();
}

}  // namespace e2e
