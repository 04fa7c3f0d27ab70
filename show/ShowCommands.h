#pragma once

// What each key and button means to the show, and what a command does when
// it comes while a picture switch waits for its picture to be decoded. The
// show behaves as if each handler ran to its end before the next began,
// except that the window answers while a picture decodes; this is the whole
// rule, so the window only looks it up.
namespace showcommands {

// The show's commands, named after what they do.
enum class Command {
    Tick,    // Timer1: the next picture, in its time
    Next,    // Space, a left click: the next picture now
    Pause,   // P, Pause: pause or resume
    Setup,   // S, a right click: the setup dialog, then a fresh picture
    Delete,  // D, Delete: the picture on the screen to the trash
    Help,    // H, F1: the help screen
    First,   // L: the list's first picture
    Escape,  // save and end
    Halt,    // any other mouse button: the show stands still
    Other,   // any other key: the show goes on
};

// What waits when a command comes.
enum class Waiting {
    Nothing,      // no switch waits (the next picture may still be decoding)
    TimerSwitch,  // the timer's switch waits for its picture
    PressSwitch,  // a command's switch (Space, a click, S, D, L) waits for its picture
};

// What the window does with the command.
enum class Action {
    Run,        // at once, on the picture on the screen
    DropRun,    // the timer's waiting switch is given up, then Run: the user
                // acts on what is on the screen, not on what was about to come
    TakeOver,   // the timer's waiting switch becomes this press's: one step
    Hold,       // after the waiting switch and whatever was held before it,
                // in order: a press that follows a press is one more step
    Ignore,     // a tick while a switch waits: that switch is the tick's work
};

// The key form: by virtual-key number (platform/KeyCodes.h).
Command commandOfKey(int keyCode);
// The mouse form: button 1 is left, 2 is right.
Command commandOfButton(int button);

// Escape is never held: it ends the program at once, whatever waits.
constexpr Action actionFor(Waiting waiting, Command command)
{
    if (command == Command::Escape || waiting == Waiting::Nothing)
        return Action::Run;
    if (command == Command::Tick)
        return Action::Ignore;
    if (waiting == Waiting::TimerSwitch)
        return command == Command::Next ? Action::TakeOver : Action::DropRun;
    return Action::Hold;
}

}  // namespace showcommands
