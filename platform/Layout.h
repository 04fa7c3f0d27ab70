#pragma once
#include <QRect>
#include <QString>

class QFontMetrics;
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

// Moves a window to the middle of the primary screen: its frame, once a
// window manager has given it one, else the window itself. A dialog that
// is shown again stays centred as long as the user does not move it.
void centreOnScreen(QWidget *window);

// Where a frame of `frame`'s size starts when centred on `screen`.
QPoint centredTopLeft(const QRect &screen, const QSize &frame);

// `prefix` + `middle` + `suffix` as at most `maxLines` lines (joined by
// "\n") no wider than `width` pixels in `fm`: a line breaks after the last
// '/' or blank that fits (anywhere when there is none), and when the text
// needs more lines the middle of `middle` gives way to "…", so its start
// and its end stay readable: its last '/' and what follows stay whole as
// far as a dozen characters of its start leave room. Empty when not even
// the prefix and the suffix fit.
QString fitInLines(const QString &prefix, const QString &middle, const QString &suffix, const QFontMetrics &fm,
                   int width, int maxLines);

}  // namespace platform
