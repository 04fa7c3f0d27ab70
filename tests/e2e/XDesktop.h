#pragma once
// What the X11 end-to-end tests share: an X server of the test's own
// (Xvfb), openbox on it when the cases run under a window manager, the X
// tools that find the program's windows, press keys, move the pointer and
// take screenshots, and a case's own folders with the program copied into
// them.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace e2e {

struct Window {
    QString id;
    QString name;
    QRect geometry;
    QString type;  // the first _NET_WM_WINDOW_TYPE, without its prefix: NORMAL, SPLASH, DIALOG
};

// Children die with the test, so a killed test leaves no X server or show
// behind to hold the display or the one-show-per-user lock.
void dieWithParent();

// A settings file as the program writes it: eight lines ended by CR LF;
// folder order.
QByteArray settingsBytes(int nextPic, int zoom, int seconds, const QString &folder, int runCount,
                         bool subfolders = false);

// The first of `programs` that is not installed, or nothing.
QString missingProgram(const QStringList &programs);

class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // Xvfb of that size on the first free display from :90 on.
    bool start(QSize screen);
    // openbox with its own defaults and these lines of configuration (a
    // configuration of its own, so the machine's user's cannot interfere).
    bool startOpenbox(const QByteArray &configBody = {});
    void stop();
    // An X server that runs already, such as the user's own display.
    void useDisplay(const QString &display) { m_display = display; }

    QString display() const { return m_display; }
    // The environment for anything started on this display: Qt's X11
    // platform, none of the scaling or session variables of the machine.
    QProcessEnvironment environment() const;
    // Runs an X tool to its end (15 s at most); its standard output.
    QByteArray tool(const QString &program, const QStringList &args, int *exitCode = nullptr);

    // The viewable top-level windows for which `ours(name, class)` holds,
    // with their places on the screen (under a window manager each sits in
    // a frame of the manager's; the tree gives the place all the same).
    QList<Window> windows(const std::function<bool(const QString &name, const QString &windowClass)> &ours);

    // Real key events (XTEST) go to the window with the input focus, so the
    // target gets the focus first.
    [[nodiscard]] bool sendKey(const QString &windowId, const QString &key);
    // A key held down until keyUp, as a finger holds it: the X server
    // repeats it meanwhile.
    [[nodiscard]] bool keyDown(const QString &windowId, const QString &key);
    [[nodiscard]] bool keyUp(const QString &key);
    [[nodiscard]] bool movePointer(QPoint to);
    [[nodiscard]] bool click(QPoint at, int button = 1);
    // The whole screen, by way of `file`; a null image when it failed.
    QImage screenshot(const QString &file);

private:
    QProcess m_xvfb;
    QProcess m_wm;
    QTemporaryDir m_wmDir;
    QString m_display;
    QProcessEnvironment m_base;
};

// One case: a temporary folder with prog/ (the program, copied, so its
// Lumivane.ini lies beside it), pics/, a home and a private runtime folder,
// and the programs the case started, killed at its end.
class Case {
public:
    bool make();
    bool isValid() const { return m_dir && m_dir->isValid(); }
    QString filePath(const QString &relative) const { return m_dir->filePath(relative); }
    QString path() const { return m_dir->path(); }
    QString iniPath() const { return filePath(QStringLiteral("prog/Lumivane.ini")); }
    [[nodiscard]] bool writeIni(const QByteArray &bytes) const;
    QByteArray readIni() const;
    // `display`'s environment with the case's home and runtime folder.
    QProcessEnvironment environment(const QProcessEnvironment &display) const;
    // The program, on `display`'s environment, with the case's home.
    QProcess *startProgram(const QProcessEnvironment &display, const QStringList &args = {},
                           bool separateOutput = false);
    // Kills what still runs, shows the programs' output if the test
    // failed, and removes the folder.
    void end(bool failed);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

}  // namespace e2e
