#pragma once
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;

// Process and screen facts: the show's screen, its size and twips per
// pixel, the program's own folder, and a clock for short waits.
namespace platform {

// The screen the show is on, which the screen facts below describe: the
// primary screen until the show names one, and again once the named one
// has gone (a monitor unplugged or switched off).
void setShowScreen(QScreen *screen);
QScreen *showScreen();

// Twips per pixel of the show's screen: round(1440 / logical DPI), so 15
// at 96 DPI. X and Y may differ on an odd monitor.
int twipsPerPixelX();
int twipsPerPixelY();

// The show's screen on the desktop in logical pixels; its size, and its
// size in twips.
QRect screenGeometry();
QSize screenSizePixels();
double screenWidthTwips();
double screenHeightTwips();

// Device pixels per logical pixel of the show's screen (1 on a plain
// monitor); pictures are decoded at the device resolution.
double screenDevicePixelRatio();

// Tests give the show's screen a geometry of their own, as a resolution
// change would; a null rectangle gives the real one back.
void setScreenGeometryForTesting(const QRect &geometry);

// The folder that holds the program file, without a trailing separator
// (unless it is the root). Tests point it at a folder of their own.
QString programFolder();
void setProgramFolderForTesting(const QString &folder);

// The folder and a name joined with the native separator.
QString joinPath(const QString &folder, const QString &name);

// Milliseconds on a monotonic clock (immune to midnight and clock changes).
qint64 monotonicMs();

}  // namespace platform
