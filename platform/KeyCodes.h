#pragma once

class QKeyEvent;

// The show's key handler works with classic virtual-key numbers, so the
// commands read as a table of numbers (P 80, Escape 27 ...).
namespace platform {

enum KeyCode : int {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyShift = 16,
    vbKeyControl = 17,
    vbKeyMenu = 18,
    vbKeyPause = 19,
    vbKeyCapital = 20,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyPageUp = 33,
    vbKeyPageDown = 34,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyInsert = 45,
    vbKeyDelete = 46,
    vbKeyD = 68,
    vbKeyH = 72,
    vbKeyL = 76,
    vbKeyP = 80,
    vbKeyS = 83,
    vbKeyF1 = 112,
};

// The virtual-key number of a Qt key (Qt::Key); 0 for a key without one.
int keyCodeFromQtKey(int qtKey);
int keyCodeOf(const QKeyEvent *event);

}  // namespace platform
