#include "platform/GifDecoder.h"

#include "platform/ErrorTable.h"

#include <QRect>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform {
namespace {

int readFromDevice(GifFileType *gif, GifByteType *buf, int length)
{
    auto *device = static_cast<QIODevice *>(gif->UserData);
    const qint64 n = device->read(reinterpret_cast<char *>(buf), length);
    return n < 0 ? 0 : int(n);
}

struct GifCloser {
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Passes over the rest of an image's data without decoding it.
bool skipImageData(GifFileType *gif)
{
    GifByteType *block = nullptr;
    do {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    } while (block);
    return true;
}

// The row of the image that the n-th stored row is: interlaced images store
// every 8th row from 0, every 8th from 4, every 4th from 2, then the odd ones.
int rowOf(int n, int height, bool interlaced)
{
    if (!interlaced)
        return n;
    const int pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    if (n < pass1)
        return n * 8;
    n -= pass1;
    if (n < pass2)
        return 4 + n * 8;
    n -= pass2;
    if (n < pass3)
        return 2 + n * 4;
    n -= pass3;
    return 1 + n * 2;
}

enum class Drawn { Whole, Part, Nothing, Cancelled };

// Decodes the image whose descriptor giflib has just read onto `canvas`.
Drawn drawImage(GifFileType *gif, QImage &canvas, int transparent, std::vector<GifPixelType> &line,
                const std::atomic<bool> *cancel)
{
    const GifImageDesc &desc = gif->Image;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // The colours by index; an index past the table is black.
    QRgb colours[256];
    std::fill(std::begin(colours), std::end(colours), qRgb(0, 0, 0));
    if (map)
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            colours[i] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);

    const QRect area(desc.Left, desc.Top, desc.Width, desc.Height);
    const QRect shown = area & canvas.rect();
    if (shown.isEmpty())
        return skipImageData(gif) ? Drawn::Whole : Drawn::Nothing;
    line.resize(size_t(desc.Width));
    // Each row in up to three parts, left of the screen, on it and right of
    // it, so that a row whose data ends after its part on the screen still
    // shows (a frame wider than the screen, cut off).
    const int before = shown.left() - desc.Left, on = shown.width(), after = desc.Width - before - on;
    auto decode = [&](int from, int count) {
        return count == 0 || DGifGetLine(gif, line.data() + from, count) != GIF_ERROR;
    };
    int rows = 0;
    for (int n = 0; n < desc.Height; ++n) {
        const int y = desc.Top + rowOf(n, desc.Height, desc.Interlace);
        // Stored in order, the rows below the screen need no decoding.
        if (!desc.Interlace && y >= canvas.height())
            return skipImageData(gif) ? Drawn::Whole : Drawn::Part;
        if (cancel && cancel->load(std::memory_order_relaxed))
            return Drawn::Cancelled;
        if (!decode(0, before) || !decode(before, on))
            return rows > 0 ? Drawn::Part : Drawn::Nothing;
        if (y < canvas.height()) {
            auto *px = reinterpret_cast<QRgb *>(canvas.scanLine(y));
            for (int x = shown.left(); x <= shown.right(); ++x) {
                const int index = line[size_t(x - desc.Left)];
                if (index != transparent)
                    px[x] = colours[index];
            }
            ++rows;
        }
        if (!decode(before + on, after))
            return rows > 0 ? Drawn::Part : Drawn::Nothing;
    }
    return Drawn::Whole;
}

struct Pending {  // the disposal of the image drawn last, due before the next
    int mode = DISPOSAL_UNSPECIFIED;
    QRect area;
    QImage saved;  // for DISPOSE_PREVIOUS: what was under it
};

// Reads the first frame. With `firstImageOnly`, stops after the first image.
// Sets `declaresAnimation` when a looping extension comes before the end
// of the frame, and `anyDelay` when an image in it has a delay.
GifLoad readFrame(QIODevice *file, QSize screen, qint64 spareBytes, const std::atomic<bool> *cancel,
                  bool firstImageOnly, bool &declaresAnimation, bool &anyDelay, int &images)
{
    GifLoad out;
    if (!file->seek(0)) {
        out.error = ErrInvalidPicture;
        return out;
    }
    int openError = 0;
    GifFile gif(DGifOpen(file, readFromDevice, &openError));
    if (!gif || screen.isEmpty()) {
        out.error = ErrInvalidPicture;
        return out;
    }
    // Premultiplied: every pixel is either drawn opaque or left wholly
    // transparent (0), which is the same in both forms, and scaling works
    // on this form without a converted copy of the whole canvas.
    QImage canvas(screen, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        out.error = ErrOutOfMemory;
        return out;
    }
    canvas.fill(Qt::transparent);
    std::vector<GifPixelType> line;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    Pending pending;
    images = 0;
    bool drewAny = false;

    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block)
                DGifExtensionToGCB(block[0], block + 1, &control);
            if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11
                && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0))
                declaresAnimation = true;
            bool broken = false;
            while (block && !broken)
                broken = DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR;
            if (broken)
                break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            break;
        if (DGifGetImageHeader(gif.get()) == GIF_ERROR) {
            // An image of no pixels is shown as the empty frame it is, also
            // when the file ends inside its descriptor.
            if (gif->Image.Width == 0 || gif->Image.Height == 0) {
                ++images;
                drewAny = true;
            }
            break;
        }

        // The image before this one leaves as it asked.
        if (pending.mode == DISPOSE_BACKGROUND) {
            // Cleared to transparent, as browsers do, not to the background colour.
            for (int y = pending.area.top(); y <= pending.area.bottom(); ++y) {
                auto *px = reinterpret_cast<QRgb *>(canvas.scanLine(y));
                std::fill(px + pending.area.left(), px + pending.area.right() + 1, QRgb(0));
            }
        } else if (pending.mode == DISPOSE_PREVIOUS && !pending.saved.isNull()) {
            for (int y = 0; y < pending.area.height(); ++y)
                std::memcpy(canvas.scanLine(pending.area.top() + y) + pending.area.left() * 4,
                            pending.saved.constScanLine(y), size_t(pending.area.width()) * 4);
        }
        pending = Pending();

        const GifImageDesc &desc = gif->Image;
        const QRect area = QRect(desc.Left, desc.Top, desc.Width, desc.Height) & canvas.rect();
        const bool last = firstImageOnly || control.DelayTime > 0;
        if (!last && control.DisposalMode == DISPOSE_PREVIOUS && !area.isEmpty()) {
            if (qint64(area.width()) * area.height() * 4 > spareBytes) {
                out.error = ErrOutOfMemory;
                return out;
            }
            pending.saved = canvas.copy(area);
            if (pending.saved.isNull()) {
                out.error = ErrOutOfMemory;
                return out;
            }
        }
        pending.mode = control.DisposalMode;
        pending.area = area;
        if (qint64(desc.Width) > spareBytes) {
            out.error = ErrOutOfMemory;
            return out;
        }
        const Drawn drawn = drawImage(gif.get(), canvas, control.TransparentColor, line, cancel);
        ++images;
        if (drawn == Drawn::Cancelled) {
            out.cancelled = true;
            return out;
        }
        drewAny = drewAny || drawn != Drawn::Nothing;
        anyDelay = anyDelay || control.DelayTime > 0;
        if (drawn != Drawn::Whole || last)
            break;
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // A file without an image, or whose images broke before their first row,
    // has no picture.
    if (!drewAny) {
        out.error = ErrInvalidPicture;
        return out;
    }
    out.image = std::move(canvas);
    return out;
}

}  // namespace

GifLoad readGifFirstFrame(QIODevice *file, QSize screen, qint64 spareBytes, const std::atomic<bool> *cancel)
{
    bool declaresAnimation = false, anyDelay = false;
    int images = 0;
    GifLoad frame = readFrame(file, screen, spareBytes, cancel, false, declaresAnimation, anyDelay, images);
    if (frame.error == 0 && !frame.cancelled && declaresAnimation && !anyDelay && images > 1) {
        bool ignored = false;
        int one = 0;
        frame = GifLoad();  // the canvas goes before the next one is made
        frame = readFrame(file, screen, spareBytes, cancel, true, ignored, ignored, one);
    }
    return frame;
}

}  // namespace platform
