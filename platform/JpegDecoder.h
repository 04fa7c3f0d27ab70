#pragma once
#include "platform/LoadBudget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <atomic>
#include <functional>

// JPEG pictures are read with libjpeg-turbo itself rather than through Qt's
// reader: only libjpeg knows what its decoder will allocate (a progressive
// file keeps every coefficient of the whole picture, whatever the output
// scale), can be held to a memory limit, and can be stopped part-way.
namespace platform {

struct JpegLoad {
    QImage image;      // upright, at the target size, RGB32
    QSize natural;     // upright natural size
    int error = 0;     // run-time error number, 0 on success
    bool cancelled = false;
};

// Decodes the JPEG file open on `fd` (read from its current position).
// `targetFor` gives, for the picture's upright natural size, the size in
// device pixels it is to have. The load is refused with error 7 when its
// plan does not fit the budget; `cancel` (may be null) stops it early.
JpegLoad loadJpeg(int fd, const std::function<QSize(QSize natural)> &targetFor, const std::atomic<bool> *cancel);

// The EXIF orientation (1 to 8) in the body of an APP1 segment (starting
// with "Exif\0\0"); 1 when there is none or it cannot be read.
int exifOrientation(const QByteArray &app1);

// Turns a picture stored with EXIF orientation `orientation` upright.
QImage uprightByExif(const QImage &stored, int orientation);

}  // namespace platform
