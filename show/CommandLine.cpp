#include "show/CommandLine.h"

#include "pictures/DirectoryLists.h"
#include "pictures/Lister.h"
#include "platform/PictureLoader.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

QString refusal(const QString &why)
{
    return QStringLiteral("lumivane: %1\nTry 'lumivane --help' for more information.\n").arg(why);
}

// A picture is what the show would list and could load: a readable file
// with a picture's name whose first bytes are a JPEG, BMP or GIF.
bool isPictureFile(const QFileInfo &info)
{
    if (!pictures::isPictureName(info.fileName()))
        return false;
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
    if (!parser.parse(arguments)) {
        out.action = CommandLine::Action::Refuse;
        out.text = refusal(parser.errorText());
        return out;
    }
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
    if (paths.isEmpty())
        return out;
    if (paths.size() > 1) {
        out.action = CommandLine::Action::Refuse;
        out.text = refusal(QStringLiteral("one folder or picture at most"));
        return out;
    }
    const QString &path = paths.first();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        out.action = CommandLine::Action::Refuse;
        out.text = refusal(QStringLiteral("%1: no such folder or picture").arg(path));
    } else if (info.isDir()) {
        out.folder = normalFolder(info.absoluteFilePath());
    } else if (isPictureFile(info)) {
        out.folder = normalFolder(info.absolutePath());
        out.picture = info.absoluteFilePath();
    } else {
        out.action = CommandLine::Action::Refuse;
        out.text = refusal(QStringLiteral("%1: not a JPEG, BMP or GIF picture").arg(path));
    }
    return out;
}

QStringList argumentsOf(int argc, char **argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out.append(QFile::decodeName(argv[i]));
    return out;
}

int answerCommandLine(const CommandLine &command)
{
    const bool refused = command.action == CommandLine::Action::Refuse;
    std::FILE *stream = refused ? stderr : stdout;
    std::fputs(command.text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
    return refused ? kUsageExitStatus : 0;
}
