/*
 * Fits a picture to the screen in twips and converts the result to pixels, keeping the aspect
 * ratio and centring the picture. It shrinks a picture when either side is larger than the screen
 * and enlarges it when zoom is on.
 */
#include "show/Placement.h"

#include <cmath>

QRectF placePicture(double W, double H, const ScreenMetrics &screen, bool zoom)
{
    const double SW = screen.widthTwips;
    const double SH = screen.heightTwips;
    if (SW <= 0 || SH <= 0)
        return {};
    const double RW = W / SW;
    const double RH = H / SH;
    // Strict comparisons: a picture exactly as wide as the screen is shown
    // 1:1 unless zoom asks for more.
    if ((RW > 1 || RH > 1 || zoom) && W > 0 && H > 0) {
        // The side with the larger ratio is fitted. An 800x1200 pixel picture on a 1280x720 screen
        // at 15 twips gives RW 0.625 and RH 1.67, so it becomes 7200 by 10800 twips: 480x720
        // pixels at left 400.
        if (RW > RH) {
            H = H * (SW / W);
            W = SW;
        } else if (RH > RW) {
            W = W * (SH / H);
            H = SH;
        } else {
            W = SW;
            H = SH;
        }
    }
    const double tx = screen.twipsX > 0 ? screen.twipsX : 15;
    const double ty = screen.twipsY > 0 ? screen.twipsY : 15;
    return QRectF((SW - W) / (2 * tx), (SH - H) / (2 * ty), W / tx, H / ty);
}

QRectF placePicturePixels(QSize natural, const ScreenMetrics &screen, bool zoom)
{
    return placePicture(double(natural.width()) * screen.twipsX, double(natural.height()) * screen.twipsY,
                        screen, zoom);
}

QRect toPixelRect(const QRectF &r)
{
    // Each edge is rounded rather than the width, so two rectangles sharing an edge round it to
    // the same pixel.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    const int right = int(std::lround(r.left() + r.width()));
    const int bottom = int(std::lround(r.top() + r.height()));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}
