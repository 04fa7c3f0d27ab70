#pragma once
#include <QByteArray>
#include <QSize>
#include <QtGlobal>
#include <array>

// How much memory one picture load may take, worked out from the file's own
// header before anything is allocated. A load that would need more than the
// budget is refused, whatever the file, so that no header can make the show
// grow without bound or stall for seconds.
namespace platform {

// The peak of one whole load (decoder, its working memory, the decoded and
// the scaled picture together) may take 1/16 of the machine's memory, and
// never less than kMinLoadBudget nor more than kMaxLoadBudget. The floor
// still shows a 6000 x 4000 progressive photo; a machine of 8 GiB gets
// 512 MiB, enough for a 12000 x 8400 progressive JPEG, whose decoder keeps
// every coefficient (about 300 MiB); the ceiling keeps any one picture
// from taking more than a small part of a large machine.
constexpr qint64 kMinLoadBudget = qint64(256) << 20;
constexpr qint64 kMaxLoadBudget = qint64(1) << 30;

// The budget of a machine with `physicalBytes` of memory (0 or less when
// unknown, which gets the floor). Pure.
qint64 loadBudgetFor(qint64 physicalBytes);

// This machine's budget, worked out once.
qint64 loadBudgetBytes();

// Tests and the benchmark load under a chosen budget (0 returns to the
// machine's own); set before the loads it is meant for.
void setLoadBudgetBytes(qint64 bytes);

enum class PictureFormat { Unknown, Jpeg, Bmp, Gif };

// What a picture's header says, as far as the memory of its load goes.
struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    QSize stored;  // the size the file stores: JPEG frame, BMP image, GIF logical screen

    // JPEG: the components' sampling factors, and whether the decoder keeps
    // every coefficient of the whole picture (progressive, or more than one
    // scan), which it does whatever the output scale.
    int components = 0;
    std::array<QSize, 4> sampling{};
    bool wholeImageCoefficients = false;

    // BMP
    int bitsPerPixel = 0;
    quint32 compression = 0;

    // GIF: the first frame (empty when the header does not reach it).
    QSize frame;
};

// What a load will cost and how it is done.
struct LoadPlan {
    qint64 bytes = 0;           // the peak memory of the load
    QSize decoded;              // the size the decoder produces
    int jpegScaleDenom = 1;     // JPEG: 1, 2, 4 or 8 (the decoder scales while it decodes)
    qint64 jpegLibraryBytes = 0;  // JPEG: what the decoder itself may allocate
    bool fits() const { return bytes <= loadBudgetBytes(); }
};

// The plan for loading a picture with `header` to `target` device pixels
// (in the file's stored orientation). Pure: the same header and target give
// the same plan.
LoadPlan loadBudgetOf(const PictureHeader &header, QSize target);

// The largest JPEG scale-down (8, 4, 2 or 1) that keeps the picture at least
// as large as `target` in both directions.
int jpegScaleDenomFor(QSize stored, QSize target);

// The header fields of a BMP or a GIF from the file's first bytes; the
// format is Unknown when they are too short or do not fit the format.
PictureHeader bmpHeaderOf(const QByteArray &head);
PictureHeader gifHeaderOf(const QByteArray &head);

}  // namespace platform
