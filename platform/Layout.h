#pragma once
#include <QRect>
#include <QString>

class QWidget;

// Dialog layouts are given in twips (1/1440 inch) as the classic forms laid
// them out; Qt scales logical pixels for high-DPI screens itself, so a twip
// is always a fifteenth of a logical pixel here.
namespace platform {

constexpr int kTwipsPerLogicalPixel = 15;

constexpr int px(int twips)
{
    return twips / kTwipsPerLogicalPixel;
}

inline QRect twipRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Names a control, gives it its place and, if there is one, its tool tip.
void placeControl(QWidget *control, const char *name, const QRect &geometry, const QString &toolTip = QString());

template <class Control>
Control *placed(Control *control, const char *name, const QRect &geometry, const QString &toolTip = QString())
{
    placeControl(control, name, geometry, toolTip);
    return control;
}

// Moves a window to the middle of the primary screen.
void centreOnScreen(QWidget *window);

}  // namespace platform
