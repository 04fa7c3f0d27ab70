/*
 * Answers screen and process facts from one chosen screen, falling back to the primary screen, and
 * to 96 DPI, 1024×768 and ratio 1 when there is no screen at all. A test geometry and a test
 * folder, held in file-scope globals, override the real values until a null rectangle or an empty
 * string clears them.
 */
#include "platform/Screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace platform {
namespace {

QString g_programFolder;
QPointer<QScreen> g_showScreen;
QRect g_testGeometry;

QScreen *shown()
{
    // Without a GUI application there are no screens, so every caller takes its fallback value.
    if (!qGuiApp)
        return nullptr;
    // A screen that has gone is taken off the list before it is destroyed.
    if (g_showScreen && QGuiApplication::screens().contains(g_showScreen.data()))
        return g_showScreen;
    return QGuiApplication::primaryScreen();
}

// Example: 120 DPI gives round(12) = 12; a DPI above 2880 rounds to 0 and is raised to 1; a
// non-positive DPI gives the 96-DPI value 15.
int twipsFor(double dpi)
{
    if (dpi <= 0)
        return 15;
    const int t = static_cast<int>(std::lround(1440.0 / dpi));
    return t > 0 ? t : 1;
}

}  // namespace

void setShowScreen(QScreen *screen)
{
    g_showScreen = screen;
}

QScreen *showScreen()
{
    return shown();
}

int twipsPerPixelX()
{
    QScreen *s = shown();
    return twipsFor(s ? s->logicalDotsPerInchX() : 96.0);
}

int twipsPerPixelY()
{
    QScreen *s = shown();
    return twipsFor(s ? s->logicalDotsPerInchY() : 96.0);
}

QRect screenGeometry()
{
    if (!g_testGeometry.isNull())
        return g_testGeometry;
    QScreen *s = shown();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QSize screenSizePixels()
{
    return screenGeometry().size();
}

double screenWidthTwips()
{
    return double(screenSizePixels().width()) * twipsPerPixelX();
}

double screenHeightTwips()
{
    return double(screenSizePixels().height()) * twipsPerPixelY();
}

double screenDevicePixelRatio()
{
    QScreen *s = shown();
    return s ? s->devicePixelRatio() : 1.0;
}

void setScreenGeometryForTesting(const QRect &geometry)
{
    g_testGeometry = geometry;
}

QString programFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolderForTesting(const QString &folder)
{
    g_programFolder = folder;
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

qint64 monotonicMs()
{
    // The clock starts at the first call, so only differences between readings mean anything.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}  // namespace platform
