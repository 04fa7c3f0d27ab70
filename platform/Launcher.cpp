#include "platform/Launcher.h"

#include <QProcess>

namespace platform {
namespace {
LaunchHook g_hook;
}

void setLaunchHook(LaunchHook hook)
{
    g_hook = std::move(hook);
}

void openAddress(const QUrl &address)
{
    if (g_hook) {
        g_hook(address);
        return;
    }
    // Only the two schemes the about box uses; the result is of no interest.
    if (address.scheme() != QLatin1String("mailto") && address.scheme() != QLatin1String("https"))
        return;
    // The desktop's own opener, started on its own. Without a browser or a
    // mail program it writes its complaints by the dozen to whatever
    // terminal started the show; they go nowhere, and a failure to start it
    // at all is as silent.
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({address.toString(QUrl::FullyEncoded)});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    opener.startDetached();
}

}  // namespace platform
