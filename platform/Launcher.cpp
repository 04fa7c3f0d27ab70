#include "platform/Launcher.h"

#include <QDesktopServices>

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
    QDesktopServices::openUrl(address);
}

}  // namespace platform
