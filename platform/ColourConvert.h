#pragma once
#include "platform/ColourProfile.h"

#include <QByteArray>
#include <QImage>

// Pictures in the screen's colours. The screen may have a profile of its
// own; like a picture's (see ColourProfile.h) it is carried as ICC bytes,
// empty for sRGB. A picture is converted after it has been scaled to the
// screen, so the cost follows the screen's size, and only when its colour
// space and the screen's differ. Conversions are made with littleCMS 2 and
// kept, one per (picture profile, screen profile) pair.
namespace platform {

// The X11 root window property that holds monitor `n`'s profile.
QByteArray screenProfileProperty(int monitor);

// The profile of the screen the show is on (empty: sRGB). Set from the
// window system's thread, read on the decoding thread.
void setScreenProfile(const QByteArray &icc);
QByteArray screenProfile();

// Converts `image` (RGB32, or an image whose profile is grey, holding the
// grey in every channel) from `source` to `screen`, in place. An image whose
// source and screen are the same colour space is left untouched. A profile
// that is too large or that littleCMS rejects is taken as sRGB.
void convertToScreen(QImage &image, const QByteArray &source, const QByteArray &screen);

// How a picture in `source` is brought to `screen`: not at all (the same
// colours), by tables between two matrix profiles, or by littleCMS.
enum class ConvertPath { None, Tables, LittleCms };
ConvertPath convertPathOf(const QByteArray &source, const QByteArray &screen);

// Converts Adobe-style (inverted) CMYK pixels, four bytes each, to the
// screen's RGB32 in place. False when `source` is not a usable CMYK
// profile; the pixels are then untouched.
bool convertCmykRowToScreen(uchar *row, int width, const QByteArray &source, const QByteArray &screen);

}  // namespace platform
