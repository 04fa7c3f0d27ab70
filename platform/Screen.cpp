#include "platform/Screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform {
namespace {

QString g_programFolder;

QScreen *primary()
{
    return qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
}

int twipsFor(double dpi)
{
    if (dpi <= 0)
        return 15;
    const int t = static_cast<int>(std::lround(1440.0 / dpi));
    return t > 0 ? t : 1;
}

}  // namespace

int twipsPerPixelX()
{
    QScreen *s = primary();
    return twipsFor(s ? s->logicalDotsPerInchX() : 96.0);
}

int twipsPerPixelY()
{
    QScreen *s = primary();
    return twipsFor(s ? s->logicalDotsPerInchY() : 96.0);
}

QSize screenSizePixels()
{
    QScreen *s = primary();
    return s ? s->geometry().size() : QSize(1024, 768);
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
    QScreen *s = primary();
    return s ? s->devicePixelRatio() : 1.0;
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
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}  // namespace platform
