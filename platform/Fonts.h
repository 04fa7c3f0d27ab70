#pragma once
#include <QFont>

// The classic dialog face "MS Sans Serif" is not on a Linux desktop; fonts
// with Arial's metrics are the closest in width, so they are asked for
// first, and fontconfig's usual sans serif comes last.
namespace platform {

void registerFontSubstitutes();
QFont dialogFont(double pointSize = 8.25, bool bold = false);

}  // namespace platform

class QWidget;
namespace platform {

// Fixed layouts keep their boxes; where the substitute face is wider than
// the classic one, the texts of labels, check boxes and buttons are set a
// little smaller (down to 6 pt) until every one fits its box (a word-wrapped
// label: in its lines). The dialog's texts take one size together; a text of
// a larger size of its own shrinks alone. Applies to every such child of
// `dialog` as its text stands.
void fitTexts(QWidget *dialog);

}  // namespace platform
