#pragma once
#include <QFont>

// The classic dialog face "MS Sans Serif" is not on a Linux desktop; fonts
// with Arial's metrics are the closest in width, so they are asked for
// first, and fontconfig's usual sans serif comes last.
namespace platform {

void registerFontSubstitutes();
QFont dialogFont(double pointSize = 8.25, bool bold = false);

}  // namespace platform
