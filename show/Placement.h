#pragma once
#include <QRect>
#include <QRectF>
#include <QSize>

// Where the picture goes on the screen: centred, shrunk to fit when it is
// larger than the screen, and enlarged to fit when zoom is on. Computed in
// twips, as the picture buffer measures its picture, and returned in pixels.
struct ScreenMetrics {
    double widthTwips = 0;   // SW
    double heightTwips = 0;  // SH
    int twipsX = 15;
    int twipsY = 15;
};

// left, top, width, height in the show window's pixels, unrounded.
QRectF placePicture(double picWidthTwips, double picHeightTwips, const ScreenMetrics &screen, bool zoom);

// The same for a picture of a natural size in pixels.
QRectF placePicturePixels(QSize naturalPixels, const ScreenMetrics &screen, bool zoom);

// The rectangle in whole pixels that a widget can take: edges rounded to the
// nearest pixel, so that neighbouring edges never leave a gap.
QRect toPixelRect(const QRectF &r);
