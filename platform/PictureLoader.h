#pragma once
#include "platform/LoadBudget.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>

// Loading a picture file into the show's preload buffer. The format is told
// by the file's first bytes and only the JPEG, BMP and GIF readers ever see a
// file. The picture is decoded no larger than it will be shown, so a huge
// photo costs no more than a screen's worth of pixels, and a load that would
// take more than the load budget (see LoadBudget.h) is refused with error 7.
namespace platform {

PictureFormat sniffPictureFormat(const QByteArray &head);

struct LoadedPicture {
    QImage image;       // what will be painted; null for an empty picture
    QSize natural;      // the picture's natural size in pixels, upright
    int error = 0;      // run-time error number, 0 on success
    bool cancelled = false;  // stopped on request; neither picture nor failure
};

// Given the natural size, the size (in logical pixels) at which the picture
// will be shown; the loader decodes to that size (times the device pixel
// ratio). Without it the picture is decoded at its natural size.
using ShownSizeFn = std::function<QSizeF(QSize natural)>;

// An empty path gives an empty picture and no error. Setting `*cancel`
// (from any thread) makes a running load give up early.
LoadedPicture loadPicture(const QString &path, const ShownSizeFn &shownSize = {},
                          double devicePixelRatio = 1.0, const std::atomic<bool> *cancel = nullptr);

}  // namespace platform
