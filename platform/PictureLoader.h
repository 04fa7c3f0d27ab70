#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Loading a picture file into the show's preload buffer. The format is told
// by the file's first bytes and only the JPEG, BMP and GIF readers ever see a
// file. The picture is decoded no larger than it will be shown, so a huge
// photo costs no more than a screen's worth of pixels.
namespace platform {

enum class PictureFormat { Unknown, Jpeg, Bmp, Gif };

PictureFormat sniffPictureFormat(const QByteArray &head);

struct LoadedPicture {
    QImage image;       // what will be painted; null for an empty picture
    QSize natural;      // the picture's natural size in pixels, upright
    int error = 0;      // run-time error number, 0 on success
};

// Given the natural size, the size (in logical pixels) at which the picture
// will be shown; the loader decodes to that size (times the device pixel
// ratio). Without it the picture is decoded at its natural size.
using ShownSizeFn = std::function<QSizeF(QSize natural)>;

// An empty path gives an empty picture and no error.
LoadedPicture loadPicture(const QString &path, const ShownSizeFn &shownSize = {},
                          double devicePixelRatio = 1.0);

// The most memory one decoded image may take. Generous enough for every
// camera photo (a 150-megapixel BMP takes 600 MB while it is decoded), small
// enough that no file header can make the program allocate without bound.
constexpr int kAllocationLimitMB = 1024;

}  // namespace platform
