#pragma once
#include <QUrl>
#include <functional>

// Hands a mailto: or web address to the desktop's default program for it,
// through xdg-open. No shell is involved, nothing waits for the program,
// its output goes to /dev/null, and a desktop with no such program simply
// does nothing.
namespace platform {

void openAddress(const QUrl &address);

// Tests look at the address instead of starting a program.
using LaunchHook = std::function<void(const QUrl &)>;
void setLaunchHook(LaunchHook hook);

}  // namespace platform
