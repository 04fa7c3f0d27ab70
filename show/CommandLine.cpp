/*
 * Turns the program's arguments into one answer: run the show, print a text, or refuse.
 * parseCommandLine lets QCommandLineParser handle the options and the single path, then checks
 * that path on disk. A file counts as a picture only if its first bytes are a JPEG, BMP or GIF.
 * answerCommandLine writes a Print or Refuse text and picks the exit status. refusalWantsBox and
 * showRefusal let the caller show the refusal's reason in a message box instead.
 */
#include "show/CommandLine.h"

#include "pictures/DirectoryLists.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Session.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: lumivane [FOLDER | PICTURE]\n"
    "Shows the JPEG, BMP and GIF pictures of a folder full-screen, one after another.\n"
    "\n"
    "With no argument the show goes on where it ended last time.\n"
    "  FOLDER    show the pictures of this folder (and of its subfolders when the\n"
    "            setup says so), from its first picture\n"
    "  PICTURE   show the pictures of its folder, starting at this one\n"
    "Escape keeps the folder for the next start. While a show runs, a second\n"
    "start ends at once, whatever it is given.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and quit\n"
    "  --version    show the version and quit\n";

// Builds a Refuse answer: `text` adds the program prefix and a pointer to the help for standard
// error, while `reason` keeps only the bare sentence for a message box.
CommandLine refusal(const QString &why)
{
    CommandLine out;
    out.action = CommandLine::Action::Refuse;
    out.text = QStringLiteral("lumivane: %1\nTry 'lumivane --help' for more information.\n").arg(why);
    out.reason = why;
    return out;
}

// A picture the user names is one the show can load: a readable file whose
// first bytes are a JPEG, BMP or GIF, whatever its name ends in (the
// desktop hands over a ".jpeg" or ".jpe" as readily as a ".jpg").
bool isPictureFile(const QFileInfo &info)
{
    // Only the first 64 bytes are read; a file that cannot be opened, for example for lack of read
    // permission, counts as no picture.
    QFile f(info.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return platform::sniffPictureFormat(f.read(64)) != platform::PictureFormat::Unknown;
}

}  // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-abc" is three short options, so a stray single-dash word is refused.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("path"), QString());

    CommandLine out;
    if (!parser.parse(arguments))
        return refusal(parser.errorText());
    // Help is checked before version, so a command line with both prints the usage.
    if (parser.isSet(help)) {
        out.action = CommandLine::Action::Print;
        out.text = QString::fromLatin1(kUsage);
        return out;
    }
    if (parser.isSet(version)) {
        out.action = CommandLine::Action::Print;
        out.text = QStringLiteral("lumivane 1.0.35\n");
        return out;
    }
    const QStringList paths = parser.positionalArguments();
    // With no path the answer is Run with an empty folder and picture, so the saved folder is
    // used.
    if (paths.isEmpty())
        return out;
    if (paths.size() > 1)
        return refusal(QStringLiteral("one folder or picture at most"));
    const QString &path = paths.first();
    const QFileInfo info(path);
    // An empty argument gets the same refusal as a path that does not exist.
    if (path.isEmpty() || !info.exists()) {
        return refusal(QStringLiteral("%1: no such folder or picture").arg(path));
    } else if (info.isDir()) {
        out.folder = normalFolder(info.absoluteFilePath());
    } else if (isPictureFile(info)) {
        // For a picture, its folder is shown, starting at the picture itself, given as an absolute
        // path.
        out.folder = normalFolder(info.absolutePath());
        out.picture = info.absoluteFilePath();
    } else {
        return refusal(QStringLiteral("%1: not a JPEG, BMP or GIF picture").arg(path));
    }
    return out;
}

QStringList argumentsOf(int argc, char **argv)
{
    QStringList out;
    // argv[0] is kept, because parseCommandLine expects the program name as its first entry.
    for (int i = 0; i < argc; ++i)
        out.append(QFile::decodeName(argv[i]));
    return out;
}

int answerCommandLine(const CommandLine &command)
{
    const bool refused = command.action == CommandLine::Action::Refuse;
    std::FILE *stream = refused ? stderr : stdout;
    // The write counts as done only if fputs, the flush and the stream's error flag all agree, so
    // an error that appears only at flush time, such as a closed pipe, is caught.
    const bool written = std::fputs(command.text.toLocal8Bit().constData(), stream) >= 0
                      && std::fflush(stream) == 0 && !std::ferror(stream);
    // A refusal ends with status 2 whether or not its text got out.
    if (refused)
        return kUsageExitStatus;
    if (!written) {
        // errno is saved before fprintf can overwrite it.
        const int error = errno;
        std::fprintf(stderr, "lumivane: write error: %s\n", std::strerror(error));
        return kWriteErrorExitStatus;
    }
    return 0;
}

bool refusalWantsBox()
{
    // A message box is wanted only when standard error is not a terminal and
    // platform::xDisplayAnswers reports true.
    return !platform::standardErrorIsTerminal() && platform::xDisplayAnswers();
}

void showRefusal(const QString &reason)
{
    platform::MsgBox(reason, platform::MsgIcon::Exclamation);
}
