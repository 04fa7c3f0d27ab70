/*
 * Drives one end-to-end case on the X desktop: pictures are written as files, the program's
 * windows are found through XDesktop's window list with a name-and-class filter, and the screen is
 * judged by the colour of its centre pixel. Show holds references to an XDesktop and a Case plus
 * the screen's centre. screenshot() refreshes m_lastShot, which the wait methods read back to
 * explain a failure. start() runs its steps in a fixed order (pictures, settings file, free lock,
 * program, show window with the first colour) and stops at the first that fails, leaving
 * Started::why set and no process.
 */
#include "E2eShow.h"

#include "ScreenCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace e2e {

// No format is passed, so Qt picks it from the path's suffix; quality 95 keeps JPEG's drift on
// flat colours small.
bool writePicture(const QString &path, QSize size, const QColor &colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(path, nullptr, 95);
}

void keepShot(const QImage &shot, const QString &dir, const QString &label)
{
    // For test "placement", row "wide bmp" and label "end", this builds "placement-wide
    // bmp-end.png", and the replace below turns it into "placement-wide_bmp-end.png".
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(QTest::currentDataTag());
    name += QLatin1Char('-') + label + QStringLiteral(".png");
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    shot.save(dir + QLatin1Char('/') + name);
}

// The centre is half the screen in whole pixels, e.g. 1024 x 768 gives (512, 384).
Show::Show(XDesktop &x, Case &c, QSize screen) : m_x(x), m_case(c), m_centre(screen.width() / 2, screen.height() / 2)
{
}

QList<Window> Show::viewableWindows()
{
    // The splash has no name, so it is matched by a class string that contains the quoted
    // "lumivane".
    return m_x.windows([](const QString &name, const QString &windowClass) {
        return name.contains(QLatin1String("Lumivane"))
            || (name.isEmpty() && windowClass.contains(QLatin1String("\"lumivane\"")));
    });
}

std::optional<Window> Show::showWindow()
{
    // Only a NORMAL window named exactly Lumivane that covers the whole screen counts, e.g.
    // QRect(0, 0, 1024, 768).
    const QRect screen(QPoint(0, 0), QSize(m_centre.x() * 2, m_centre.y() * 2));
    for (const Window &w : viewableWindows()) {
        if (w.name == QLatin1String("Lumivane") && w.type == QLatin1String("NORMAL") && w.geometry == screen)
            return w;
    }
    return std::nullopt;
}

std::optional<Window> Show::splashWindow()
{
    for (const Window &w : viewableWindows()) {
        if (w.type == QLatin1String("SPLASH"))
            return w;
    }
    return std::nullopt;
}

std::optional<Window> Show::windowOfType(const QString &name, const QString &type)
{
    for (const Window &w : viewableWindows()) {
        if (w.name == name && w.type == type)
            return w;
    }
    return std::nullopt;
}

QImage Show::screenshot()
{
    // A failed screenshot comes back null and leaves the previous shot in place, so failure
    // messages still have a picture to report.
    const QImage shot = m_x.screenshot(m_case.filePath(QStringLiteral("screen.png")));
    if (!shot.isNull())
        m_lastShot = shot.convertToFormat(QImage::Format_RGB32);
    return m_lastShot;
}

QRgb Show::centreOf(const QImage &shot) const
{
    // When there is no pixel at the centre (a null image, say), mid grey is returned; it lies more
    // than kTolerance from every colour the tests use, so it never matches.
    return shot.valid(m_centre) ? shot.pixel(m_centre) : qRgb(128, 128, 128);
}

bool Show::waitForLockFree(int timeoutMs)
{
    const QByteArray path = QFile::encodeName(m_case.filePath(QStringLiteral("run/lumivane.lock")));
    QElapsedTimer t;
    t.start();
    for (;;) {
        // No lock file means no show has taken the lock yet.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        // A non-blocking exclusive lock succeeds only when no other process holds it; closing the
        // descriptor releases it at once.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free)
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(200);
    }
}

bool Show::waitForShow(const QColor &centre, QString *why, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The splash stands over the show for its 3 seconds.
        if (showWindow() && !splashWindow()) {
            // An invalid colour accepts whatever picture is in the middle.
            if (!centre.isValid() || screencheck::near(centreOf(screenshot()), centre))
                return true;
        }
        QTest::qWait(200);
    }
    *why = showWindow() ? QStringLiteral("the show window is up, but the centre is %1 instead of %2")
                              .arg(screencheck::rgbText(centreOf(m_lastShot)), screencheck::rgbText(centre))
                        : QStringLiteral("no full-screen window named Lumivane within %1 ms").arg(timeoutMs);
    return false;
}

bool Show::waitForCentre(const QColor &colour, int timeoutMs, QString *why)
{
    QElapsedTimer t;
    t.start();
    // The loop body runs at least once, so a zero timeout still checks the screen once.
    do {
        if (screencheck::near(centreOf(screenshot()), colour))
            return true;
        QTest::qWait(50);
    } while (t.elapsed() < timeoutMs);
    *why = QStringLiteral("after %1 ms the centre is %2, not %3")
               .arg(t.elapsed())
               .arg(screencheck::rgbText(centreOf(m_lastShot)), screencheck::rgbText(colour));
    return false;
}

bool Show::waitForFinished(QProcess *p, int timeoutMs)
{
    // A process that has already ended returns true without waiting.
    return p->state() == QProcess::NotRunning || p->waitForFinished(timeoutMs);
}

Started Show::start(const QString &folder, const QList<Picture> &pictures, const QByteArray &ini, const QColor &first,
                    const QStringList &args, bool separateOutput)
{
    Started s;
    for (const Picture &pic : pictures) {
        if (!writePicture(QDir(folder).filePath(pic.name), pic.size, pic.colour)) {
            s.why = QStringLiteral("could not write %1").arg(pic.name);
            return s;
        }
    }
    if (!m_case.writeIni(ini)) {
        s.why = QStringLiteral("could not write %1").arg(m_case.iniPath());
        return s;
    }
    // An earlier show that is still shutting down may hold the lock for a while.
    if (!waitForLockFree(30000)) {
        s.why = QStringLiteral("an earlier show still holds the lock after 30 s");
        return s;
    }
    QProcess *p = m_case.startProgram(m_x.environment(), args, separateOutput);
    if (!p) {
        s.why = QStringLiteral("the program did not start");
        return s;
    }
    if (!waitForShow(first, &s.why))
        return s;
    // waitForShow() does not return the window it found, so it is looked up again and could be
    // gone by now.
    const std::optional<Window> w = showWindow();
    if (!w) {
        s.why = QStringLiteral("the show window went away as it came up");
        return s;
    }
    s.process = p;
    s.window = *w;
    return s;
}

}  // namespace e2e
