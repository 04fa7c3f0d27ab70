/*
 * Maps virtual-key codes and mouse button numbers to the show's commands.
 */
#include "show/ShowCommands.h"

#include "platform/KeyCodes.h"

namespace showcommands {

Command commandOfKey(int keyCode)
{
    using namespace platform;
    switch (keyCode) {
    case vbKeySpace:
        return Command::Next;
    case vbKeyP:
    case vbKeyPause:
        return Command::Pause;
    case vbKeyS:
        return Command::Setup;
    case vbKeyD:
    case vbKeyDelete:
        return Command::Delete;
    case vbKeyH:
    case vbKeyF1:
        return Command::Help;
    case vbKeyL:
        return Command::First;
    case vbKeyEscape:
        return Command::Escape;
    default:
        return Command::Other;
    }
}

Command commandOfButton(int button)
{
    if (button == 1)
        return Command::Next;
    if (button == 2)
        return Command::Setup;
    // Every button other than left and right, the middle one included, halts the show.
    return Command::Halt;
}

}  // namespace showcommands
