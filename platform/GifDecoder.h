#pragma once
#include <QImage>
#include <QIODevice>
#include <atomic>

// The still picture of a GIF, read with giflib: its first frame, as the
// format lays it out on the logical screen.
namespace platform {

struct GifLoad {
    QImage image;            // premultiplied ARGB32 at the screen's size; transparent where no image drew
    int error = 0;           // run-time error number, 0 on success
    bool cancelled = false;  // stopped on request
};

// Reads `file` from its start. The first frame is every image up to the
// first one that is shown for a while (a delay before the next), each laid
// over the ones before as their disposal says, and cut to the logical
// screen; parts no image covers stay transparent. A file that declares an
// animation without any delay is played image by image by the common
// viewers, so there the first image alone is its frame. A cut-off or
// damaged file keeps the rows that decoded; one with none is refused.
//
// The canvas is `screen`, the logical screen's size, or the first image's
// when the screen is given as empty (the caller has checked it against the
// load budget); beyond it the decoder takes a row of the widest
// image, and a copy of the area that an image asks to be restored, which
// must fit in `spareBytes` or the load fails with error 7.
GifLoad readGifFirstFrame(QIODevice *file, QSize screen, qint64 spareBytes, const std::atomic<bool> *cancel = nullptr);

}  // namespace platform
