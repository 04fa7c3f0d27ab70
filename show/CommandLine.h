#pragma once
#include <QString>
#include <QStringList>

// What the command line asks for, worked out before any window or file of
// the program's is touched: `lumivane [FOLDER | PICTURE]`, -h/--help and
// --version.
struct CommandLine {
    enum class Action {
        Run,     // start the show (with `folder`, when one was given)
        Print,   // write `text` to standard output and end with status 0
        Refuse,  // write `text` to standard error and end with status 2
    };
    Action action = Action::Run;
    QString text;
    // Why a command line is refused, in a sentence for a message box.
    QString reason;
    // The folder to show instead of the saved one (absolute, in the form the
    // folder chooser gives), or empty.
    QString folder;
    // The picture to start at (absolute), or empty for the folder's first.
    QString picture;
};

// Exit status of a refused command line, as other command-line programs
// use it for wrong usage.
constexpr int kUsageExitStatus = 2;
// Exit status when the answer could not be written (a full disk, a closed
// pipe): a script must not take a missing help text for a good one.
constexpr int kWriteErrorExitStatus = 1;

// `arguments` as main() receives them, the program's name first. Relative
// paths are taken from the current folder.
CommandLine parseCommandLine(const QStringList &arguments);

// main()'s arguments, decoded as file names are.
QStringList argumentsOf(int argc, char **argv);

// Writes the answer of a Print or Refuse command line to its stream and
// gives the exit status.
int answerCommandLine(const CommandLine &command);

// True when the user would not see a refusal on standard error (the show
// was started from the desktop: a menu, "Open with") and a message box can
// be shown instead.
bool refusalWantsBox();

// Shows why the command line was refused in a message box; the
// application runs.
void showRefusal(const QString &reason);
