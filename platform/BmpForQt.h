#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QImage>

// What Qt's BMP reader is handed, so that it shows what the other common
// decoders show: a beginning of the file rewritten where Qt's reader reads
// a header wrong, and how far a cut-off file's pixels go, so that the rest
// is shown black. The reader itself does the decoding.
namespace platform {

// The file's beginning as Qt's reader is to see it: `header` takes the
// place of the file's first `resumeAt` bytes. Empty when the file is read
// as it is.
struct BmpHeaderForQt {
    QByteArray header;
    qint64 resumeAt = 0;
    bool fromBitfieldsV3 = false;  // the 56-byte header with masks: an alpha that is all 0 means opaque
};
BmpHeaderForQt bmpHeaderForQt(const QByteArray &head);

// How much of a BMP's pixels a file holds. A half-copied file keeps its
// first rows (the bottom of the picture, or its top when the rows are
// stored top down) and, when run-length coded, the first pixels of the
// row it ends in.
struct BmpReach {
    bool cut = false;
    qint64 readLength = 0;  // the bytes Qt's reader is to be given, zeros past the file's end
    int height = 0;
    int wholeRows = 0;      // stored rows that the file holds whole
    int pixelsOfNextRow = 0;
    bool topDown = false;
    bool nothing() const { return cut && wholeRows == 0 && pixelsOfNextRow == 0; }
};
// `file` is read from `head`'s data offset for a run-length coded BMP.
BmpReach bmpReachOf(const QByteArray &head, QIODevice *file, qint64 fileSize);

// Makes the parts of `image` (as decoded, at its natural size) that the
// file does not hold black.
void blackenMissing(QImage &image, const BmpReach &reach);

// A file read through a replaced beginning: `prefix`, then the file from
// `resumeAt` on, and zeros from its end up to `length` bytes of the file.
// Lets Qt's BMP reader see a header it knows, and a cut-off file whole,
// without the file being copied.
class SplicedDevice : public QIODevice {
public:
    SplicedDevice(QIODevice *file, QByteArray prefix, qint64 resumeAt, qint64 length);
    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 max) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_file;
    QByteArray m_prefix;
    qint64 m_resume;
    qint64 m_length;
};

}  // namespace platform
