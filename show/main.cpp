#include "platform/EndSignals.h"
#include "platform/Fonts.h"
#include "platform/Resources.h"
#include "show/CommandLine.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QIcon>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Lumivane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.35"));
    // Ties the windows to the installed menu entry (Wayland's app id).
    QApplication::setDesktopFileName(QStringLiteral(LUMIVANE_APP_ID));
    platform::initResources();
    QIcon icon(QStringLiteral(":/lumivane.png"));
    icon.addFile(QStringLiteral(":/lumivane-256.png"));
    QApplication::setWindowIcon(icon);
    platform::registerFontSubstitutes();
}

}  // namespace

int main(int argc, char *argv[])
{
    // Help, the version and a wrong command line are answered before Qt
    // looks for a display, the lock or the settings.
    const CommandLine command = parseCommandLine(argumentsOf(argc, argv));
    if (command.action != CommandLine::Action::Run) {
        const int status = answerCommandLine(command);
        // Started from the desktop, the refusal would go unseen on
        // standard error: a picture "opened with" the show that it cannot
        // show must not end in silence.
        if (command.action == CommandLine::Action::Refuse && refusalWantsBox()) {
            QApplication app(argc, argv);
            setUpApplication();
            showRefusal(command.reason);
        }
        return status;
    }

    QApplication app(argc, argv);
    setUpApplication();
    // The program ends when the show window is unloaded, not when the last
    // window of the moment (the splash, a start-up dialog) closes.
    QApplication::setQuitOnLastWindowClosed(false);

    frmLumivane show;
    show.startFrom(command.folder, command.picture);
    if (!show.Form_Load())
        return show.exitStatus();
    show.showFullScreen();
    show.raise();
    show.activateWindow();
    show.setFocus();
    // A logout, a shutdown or Ctrl+C ends the show as Escape does.
    platform::onEndSignals(&show, [&show](int) { show.saveAndEnd(); });
    const int code = app.exec();
    // The settings are written by now. A picture still being decoded is not
    // waited for: a JPEG stops within moments, a BMP or GIF would finish its
    // decode first, so after a short grace the process simply ends.
    for (int i = 0; i < 10 && !show.decoderIdle(); ++i)
        QThread::msleep(5);
    if (!show.decoderIdle()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
