#pragma once
#include <QRect>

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

}  // namespace platform
