#pragma once
// The show of one case on the X server: its windows, the screen it draws,
// and the start that nearly every case begins with (pictures, settings
// file, the one-show lock let go, the program, its window up with the
// first picture in the middle). Shared by the end-to-end tests and the
// soak benchmark, which drive the real program the same way.

#include "XDesktop.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace e2e {

// From the end of the splash to the first picture on the screen; generous,
// as a loaded machine may be slow to start a Qt program.
constexpr int kStartTimeoutMs = 20000;

// A flat picture; the name's ending picks the format (".bmp" or JPEG).
struct Picture {
    QString name;
    QColor colour;
    QSize size = QSize(400, 300);
};
[[nodiscard]] bool writePicture(const QString &path, QSize size, const QColor &colour);

// Keeps `shot` in `dir`, named after the running test, its data row and `label`.
void keepShot(const QImage &shot, const QString &dir, const QString &label);

// What a start gave: the program and its show window, or why not.
struct Started {
    QProcess *process = nullptr;
    Window window;
    QString why;
    explicit operator bool() const { return process != nullptr; }
};

class Show {
public:
    // The screen is `screen` pixels, the size the X server was started at.
    Show(XDesktop &x, Case &c, QSize screen);

    // The program's viewable windows: named Lumivane..., or the splash,
    // which has no name and is known by its class.
    QList<Window> viewableWindows();
    // The full-screen show window.
    std::optional<Window> showWindow();
    std::optional<Window> splashWindow();
    std::optional<Window> windowOfType(const QString &name, const QString &type);

    // The whole screen, kept as lastShot(); the last good one when taking
    // it failed.
    QImage screenshot();
    const QImage &lastShot() const { return m_lastShot; }
    void forgetShot() { m_lastShot = QImage(); }
    QPoint centre() const { return m_centre; }
    // The colour at the middle of the screen, where every picture lies.
    QRgb centreOf(const QImage &shot) const;

    // The lock is an flock() on a file in the case's own runtime folder;
    // a show of an earlier start that still ends must have let it go.
    bool waitForLockFree(int timeoutMs);
    // The show window up, the splash gone, and `centre` in the middle (an
    // invalid colour takes any picture).
    bool waitForShow(const QColor &centre, QString *why, int timeoutMs = kStartTimeoutMs);
    bool waitForCentre(const QColor &colour, int timeoutMs, QString *why);
    static bool waitForFinished(QProcess *p, int timeoutMs);

    // The start most cases share: `pictures` written into `folder`, `ini`
    // beside the program, the lock free, the program started with `args`
    // and its show up with `first` in the middle.
    Started start(const QString &folder, const QList<Picture> &pictures, const QByteArray &ini, const QColor &first,
                  const QStringList &args = {}, bool separateOutput = false);

private:
    XDesktop &m_x;
    Case &m_case;
    QPoint m_centre;
    QImage m_lastShot;
};

}  // namespace e2e
