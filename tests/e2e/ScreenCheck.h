#pragma once
// How the end-to-end tests judge a screenshot of the whole 1024 x 768
// screen, the same under X11 and under Wayland.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtTest>

#include <functional>

namespace screencheck {

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// The pictures' flat colours, far from each other.
namespace colours {
inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 255, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kYellow(255, 255, 0);
inline const QColor kMagenta(255, 0, 255);
inline const QColor kCyan(0, 255, 255);
inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);
}  // namespace colours

// JPEG moves flat colours by a step or two; the colours used lie far from each other.
constexpr int kTolerance = 48;

inline bool near(QRgb px, const QColor &c)
{
    return qAbs(qRed(px) - c.red()) <= kTolerance && qAbs(qGreen(px) - c.green()) <= kTolerance
        && qAbs(qBlue(px) - c.blue()) <= kTolerance;
}

inline QString rgbText(QRgb px)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(px)).arg(qGreen(px)).arg(qBlue(px));
}

inline QString rgbText(const QColor &c)
{
    return rgbText(c.rgb());
}

// Every pixel of `area` of a screenshot against the colour `expected`
// gives for it. Returns what is wrong, or nothing.
inline QString checkPixels(const QImage &shot, const QRect &area, const std::function<QColor(int x, int y)> &expected)
{
    if (!shot.rect().contains(area))
        return QStringLiteral("screenshot is %1x%2").arg(shot.width()).arg(shot.height());
    int wrong = 0;
    QString first;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor want = expected(x, y);
            const QRgb px = shot.pixel(x, y);
            if (near(px, want))
                continue;
            if (wrong++ == 0)
                first = QStringLiteral("(%1,%2) is %3, expected %4").arg(x).arg(y).arg(rgbText(px), rgbText(want));
        }
    }
    if (wrong == 0)
        return {};
    return QStringLiteral("%1 pixels wrong; first %2").arg(wrong).arg(first);
}

// The picture's colour inside its rectangle and black everywhere else in
// `area`.
inline QString checkArea(const QImage &shot, const QRect &area, const QRect &picture, const QColor &colour)
{
    return checkPixels(shot, area,
                       [&](int x, int y) { return picture.contains(x, y) ? colour : QColor(Qt::black); });
}

// The same over the whole screen (a compositor's panel or background
// included).
inline QString checkLayout(const QImage &shot, const QRect &picture, const QColor &colour)
{
    if (shot.size() != QSize(kScreenW, kScreenH))
        return QStringLiteral("screenshot is %1x%2").arg(shot.width()).arg(shot.height());
    return checkArea(shot, QRect(0, 0, kScreenW, kScreenH), picture, colour);
}

// The first picture's place on the screen, for each kind of picture: the
// columns file, size, zoom and the expected rectangle.
inline void addPlacementRows()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("small jpg stays 1:1") << "pic.jpg" << QSize(640, 480) << 0 << QRect(192, 144, 640, 480);
    QTest::newRow("wide bmp shrinks to the width") << "pic.bmp" << QSize(2000, 1000) << 0 << QRect(0, 128, 1024, 512);
    QTest::newRow("zoom enlarges a wide jpg") << "pic.jpg" << QSize(800, 300) << 1 << QRect(0, 192, 1024, 384);
    QTest::newRow("zoom enlarges a tall bmp") << "pic.bmp" << QSize(300, 600) << 1 << QRect(320, 0, 384, 768);
}

}  // namespace screencheck
