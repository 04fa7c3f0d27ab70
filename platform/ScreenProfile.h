#pragma once
class QScreen;

// Keeps the screen's colour profile (see ColourProfile.h) up to date. On
// X11 colour daemons put it on the root window, as `_ICC_PROFILE` for the
// first monitor and `_ICC_PROFILE_n` for the n-th; it is read when the show
// starts and again whenever the property changes. Elsewhere (Wayland, no X
// server) the screen is taken as sRGB.
namespace platform {

// Starts following the profile of `screen` (on the user-interface thread).
// Calling it again follows another screen instead.
void watchScreenProfile(QScreen *screen);

}  // namespace platform
