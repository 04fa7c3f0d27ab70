#pragma once
#include <QSize>
#include <QString>

// Process and screen facts: the screen's size and twips per pixel, the
// program's own folder, and a clock for short waits.
namespace platform {

// Twips per pixel of the primary screen: round(1440 / logical DPI), so 15
// at 96 DPI. X and Y may differ on an odd monitor.
int twipsPerPixelX();
int twipsPerPixelY();

// The primary screen in logical pixels, and in twips.
QSize screenSizePixels();
double screenWidthTwips();
double screenHeightTwips();

// Device pixels per logical pixel of the primary screen (1 on a plain
// monitor); pictures are decoded at the device resolution.
double screenDevicePixelRatio();

// The folder that holds the program file, without a trailing separator
// (unless it is the root). Tests point it at a folder of their own.
QString programFolder();
void setProgramFolderForTesting(const QString &folder);

// The folder and a name joined with the native separator.
QString joinPath(const QString &folder, const QString &name);

// Milliseconds on a monotonic clock (immune to midnight and clock changes).
qint64 monotonicMs();

}  // namespace platform
