/*
 * Tests platform::loadPicture and the helpers around it: format sniffing from the first bytes, the
 * BMP, GIF and EXIF header readers, and the load budget that judges from a header and a target
 * size whether a picture may be decoded. Pictures come from Qt's writers, from byte strings built
 * here or by crafted and shown, or from the fixture folder; most loads take shownOn1024, so the
 * loader decodes at the size the show would place on a 1024 x 768 screen. Memory-bound loads go
 * through crafted::measureInChild, which starts this executable again with --load-child; main then
 * hands that one load to crafted::childMain, and the parent gets a crafted::Measured with its
 * error, sizes, sampled colours, time and peak memory.
 */
#include "CraftedPictures.h"
#include "ShownPictures.h"
#include "TestSupport.h"
#include "platform/JpegDecoder.h"
#include "platform/LoadBudget.h"
#include "platform/ErrorTable.h"
#include "platform/PictureLoader.h"
#include "show/Placement.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <QScopeGuard>
#include <algorithm>
#include <sys/types.h>

using platform::loadPicture;
using platform::PictureFormat;

namespace {

// Fixture folder, fixed at build time by the LUMIVANE_TEST_DATA macro.
const QString kData = QStringLiteral(LUMIVANE_TEST_DATA);

// The show's own rule for the size on a 1024 x 768 screen.
platform::ShownSizeFn shownOn1024(bool zoom)
{
    // Runs the show's own placement on the natural size and keeps only the size of the pixel
    // rectangle it rounds to, so these tests follow the show's rule; with zoom on, a small picture
    // is enlarged, as enlargesToTheZoomedSize checks.
    return [zoom](QSize natural) {
        const ScreenMetrics screen{1024 * 15.0, 768 * 15.0, 15, 15};
        return QSizeF(toPixelRect(placePicturePixels(natural, screen, zoom)).size());
    };
}

QByteArray jpegBytes(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Encoded in memory; callers edit the bytes or write them to a file themselves.
    img.save(&buf, "JPEG", 95);
    return bytes;
}

// A JPEG with an EXIF orientation tag inserted right after its start marker.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // The APP1 marker; the length that follows counts its own two bytes plus the body.
    QByteArray app1("\xFF\xE1", 2);
    QByteArray body("Exif\0\0", 6);
    // Offsets in the TIFF block count from the "MM" bytes, so the first IFD at 8 starts right
    // after this 8-byte header.
    body += QByteArray("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF, first IFD at 8
    body += QByteArray("\0\x01", 2);                    // one entry
    body += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, count 1
    // Big-endian to match "MM", in the first two bytes of the entry's 4-byte value field.
    body += char(orientation >> 8);
    body += char(orientation & 0xFF);
    body += QByteArray("\0\0\0\0\0\0", 6);              // padding, no next IFD
    // The body is 6 + 8 + 2 + 8 + 2 + 6 = 32 bytes, so the length field holds 34.
    const quint16 len = quint16(body.size() + 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += body;
    // Inserted after the first two bytes, the JPEG start-of-image marker, ahead of the encoder's
    // own segments.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A BMP header claiming a size, with no pixels behind it.
QByteArray bmpHeaderOnly(qint32 w, qint32 h)
{
    // A 14-byte file header and a 40-byte info header, zero but for the fields set below, so
    // compression is 0 and no colour table or pixels follow.
    QByteArray b(54, '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    // Pixel data offset 54, just past both headers, at byte 10; the info header's size, 40, at
    // byte 14.
    qToLittleEndian<quint32>(54, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    // Signed width and height at bytes 18 and 22; one plane at byte 26 and 24 bits a pixel at byte
    // 28.
    qToLittleEndian<qint32>(w, d + 18);
    qToLittleEndian<qint32>(h, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(24, d + 28);
    return b;
}

// A GIF logical screen and image descriptor claiming a size.
QByteArray gifHeaderOnly(quint16 w, quint16 h)
{
    // Sizes are little-endian, once for the logical screen and again for the one image descriptor.
    QByteArray b("GIF89a");
    b += char(w & 0xFF);
    b += char(w >> 8);
    b += char(h & 0xFF);
    b += char(h >> 8);
    b += QByteArray("\x80\0\0", 3);                // global colour table of 2
    b += QByteArray("\0\0\0\xff\xff\xff", 6);
    // The image separator, then the image's left and top, both 0.
    b += ',';
    b += QByteArray("\0\0\0\0", 4);
    b += char(w & 0xFF);
    b += char(w >> 8);
    b += char(h & 0xFF);
    b += char(h >> 8);
    // The descriptor's flag byte, one small data sub-block, its terminator and the ';' trailer;
    // badFilesAreReported strips the data to make an image with none.
    b += QByteArray("\0\x02\x02\x4c\x01\0;", 7);
    return b;
}

}  // namespace

// Reading picture files into the preload buffer.
class tst_pictureloader : public QObject {
    Q_OBJECT
private slots:
    void tellsFormatByFirstBytes_data();
    void tellsFormatByFirstBytes();
    void loadsEachFormat_data();
    void loadsEachFormat();
    void decodesNoLargerThanShown_data();
    void decodesNoLargerThanShown();
    void enlargesToTheZoomedSize();
    void turnsPicturesUpright_data();
    void turnsPicturesUpright();
    void transparencyShowsBlack();
    void badFilesAreReported_data();
    void badFilesAreReported();
    void truncatedJpegShowsWhatDecodes();
    void showsWhatOtherDecodersShow_data();
    void showsWhatOtherDecodersShow();
    void bmpSuiteFilesLookAsTheirReference_data();
    void bmpSuiteFilesLookAsTheirReference();
    void unreadableFileIsPermissionDenied();
    void emptyPathIsAnEmptyPicture();
    void budgetFollowsTheMachine_data();
    void budgetFollowsTheMachine();
    void budgetFromTheHeader_data();
    void budgetFromTheHeader();
    void headersAreRead_data();
    void headersAreRead();
    void exifOrientationIsRead_data();
    void exifOrientationIsRead();
    void craftedFilesStayWithinTheBudget_data();
    void craftedFilesStayWithinTheBudget();
    void largeProgressivePhotoFollowsTheBudget_data();
    void largeProgressivePhotoFollowsTheBudget();
    void bmpWith56ByteHeaderLooksRight();
    void gifAreaToRestoreStaysWithinTheBudget_data();
    void gifAreaToRestoreStaysWithinTheBudget();
    void cancelledJpegStopsEarly();
    void jpegLooksAsQtReadsIt_data();
    void jpegLooksAsQtReadsIt();

private:
    // Shared by every test of this object: files written here stay until the object is destroyed,
    // which lets largeProgressivePhotoFollowsTheBudget make its large file once for all its rows.
    QTemporaryDir m_dir;
};

void tst_pictureloader::tellsFormatByFirstBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("format");
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << int(PictureFormat::Jpeg);
    QTest::newRow("bmp") << QByteArray("BM\x36\0", 4) << int(PictureFormat::Bmp);
    QTest::newRow("gif87a") << QByteArray("GIF87a") << int(PictureFormat::Gif);
    QTest::newRow("gif89a") << QByteArray("GIF89a") << int(PictureFormat::Gif);
    // Only the JPEG, BMP, GIF87a and GIF89a signatures are known; PNG, another GIF version, a JPEG
    // start of two bytes and no bytes at all are Unknown, while the four-byte JPEG head above is
    // known.
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n") << int(PictureFormat::Unknown);
    QTest::newRow("gif, other version") << QByteArray("GIF90a") << int(PictureFormat::Unknown);
    QTest::newRow("two bytes of jpeg") << QByteArray("\xFF\xD8", 2) << int(PictureFormat::Unknown);
    QTest::newRow("empty") << QByteArray() << int(PictureFormat::Unknown);
}

void tst_pictureloader::tellsFormatByFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(int, format);
    QCOMPARE(int(platform::sniffPictureFormat(head)), format);
}

void tst_pictureloader::loadsEachFormat_data()
{
    // Either a name under m_dir or an absolute path into the fixture folder, told apart below by a
    // leading '/'.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QColor>("centre");
    QTest::newRow("jpeg") << "a.jpg" << QSize(64, 48) << QColor(Qt::blue);
    QTest::newRow("bmp") << "b.bmp" << QSize(33, 17) << QColor(Qt::yellow);
    QTest::newRow("gif") << kData + "/red-40x30.gif" << QSize(40, 30) << QColor(Qt::red);
    // The format comes from the bytes, not from the name.
    QTest::newRow("bmp named .jpg") << "bmp-in-disguise.jpg" << QSize(33, 17) << QColor(Qt::yellow);
}

void tst_pictureloader::loadsEachFormat()
{
    QFETCH(QString, file);
    QFETCH(QSize, natural);
    QFETCH(QColor, centre);
    // All three files are written for every row, so each row finds its own; the "BMP" argument
    // puts BMP bytes under a .jpg name.
    testsupport::writePicture(m_dir.filePath("a.jpg"), QSize(64, 48), Qt::blue);
    testsupport::writePicture(m_dir.filePath("b.bmp"), QSize(33, 17), Qt::yellow);
    testsupport::writePicture(m_dir.filePath("bmp-in-disguise.jpg"), QSize(33, 17), Qt::yellow, "BMP");
    const QString path = file.startsWith('/') ? file : m_dir.filePath(file);
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    // Each row's picture is smaller than 1024 x 768, so it is decoded at its natural size.
    QCOMPARE(p.image.size(), natural);  // small pictures are shown 1:1
    const QColor c = p.image.pixelColor(natural.width() / 2, natural.height() / 2);
    // Each channel within 8 levels of the painted colour, which allows for JPEG's loss.
    QVERIFY2(qAbs(c.red() - centre.red()) < 8 && qAbs(c.green() - centre.green()) < 8
                 && qAbs(c.blue() - centre.blue()) < 8,
             qPrintable(c.name()));
}

void tst_pictureloader::decodesNoLargerThanShown_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("shown");  // in logical pixels
    QTest::addColumn<double>("dpr");   // device pixels a logical one
    // 682.67 high, centred: its edges round to rows 43 and 725.
    QTest::newRow("jpeg wide") << "JPEG" << QSize(3000, 2000) << QSize(1024, 682) << 1.0;
    // 1500 x 3000 scaled by 768 / 3000 = 0.256 gives 384 x 768.
    QTest::newRow("jpeg tall") << "JPEG" << QSize(1500, 3000) << QSize(384, 768) << 1.0;
    // 2048 x 1536 is exactly twice 1024 x 768.
    QTest::newRow("bmp") << "BMP" << QSize(2048, 1536) << QSize(1024, 768) << 1.0;
    // A high-DPI screen: decoded at the device's size, so that it is shown
    // sharp, not decoded at the logical size and scaled up.
    QTest::newRow("jpeg wide, 2x screen") << "JPEG" << QSize(3000, 2000) << QSize(1024, 682) << 2.0;
    QTest::newRow("bmp, 2x screen") << "BMP" << QSize(2048, 1536) << QSize(1024, 768) << 2.0;
    QTest::newRow("jpeg tall, 1.5x screen") << "JPEG" << QSize(1500, 3000) << QSize(384, 768) << 1.5;
}

void tst_pictureloader::decodesNoLargerThanShown()
{
    QFETCH(QString, format);
    QFETCH(QSize, natural);
    QFETCH(QSize, shown);
    QFETCH(double, dpr);
    const QString path = m_dir.filePath("big." + format.toLower());
    QImage img(natural, QImage::Format_RGB32);
    img.fill(Qt::green);
    QVERIFY(img.save(path, format.toLatin1().constData()));
    // The third argument is the device pixel ratio.
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false), dpr);
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    // The decoded size is the shown size times dpr: 1024 x 682 at 2.0 gives 2048 x 1364, and 384 x
    // 768 at 1.5 gives 576 x 1152.
    QCOMPARE(p.image.size(), (QSizeF(shown) * dpr).toSize());
    // Painted, it takes the logical size, one device pixel per pixel.
    QCOMPARE(p.image.devicePixelRatio(), dpr);
    // Dividing by that ratio gives back the logical shown size.
    QCOMPARE(p.image.deviceIndependentSize().toSize(), shown);
}

void tst_pictureloader::enlargesToTheZoomedSize()
{
    const QString path = m_dir.filePath("small.jpg");
    testsupport::writePicture(path, QSize(800, 300), Qt::white);
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(true));
    QCOMPARE(p.natural, QSize(800, 300));
    // The width limits the zoom: 1024 / 800 = 1.28 against 768 / 300 = 2.56, so 300 x 1.28 = 384
    // high.
    QCOMPARE(p.image.size(), QSize(1024, 384));
}

void tst_pictureloader::turnsPicturesUpright_data()
{
    // Stored with a colour in each quarter: red top left, green top right,
    // blue bottom right, yellow bottom left. The corners columns name the
    // colours the upright picture has there, clockwise from its top left.
    QTest::addColumn<QSize>("stored");
    // orientation is the EXIF value written into the file; natural is the upright size the loader
    // must report, shown the fitted size.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QStringList>("corners");
    QTest::newRow("quarter clockwise, fits the screen")
        << QSize(60, 40) << 6 << QSize(40, 60) << QSize(40, 60) << QStringList{"yellow", "red", "green", "blue"};
    // Orientations 6, 8 and 5 swap width and height: 2000 x 1500 stored is 1500 x 2000 upright,
    // fitted by 768 / 2000 = 0.384 to 576 x 768.
    QTest::newRow("quarter clockwise, larger than the screen")
        << QSize(2000, 1500) << 6 << QSize(1500, 2000) << QSize(576, 768)
        << QStringList{"yellow", "red", "green", "blue"};
    QTest::newRow("quarter counter-clockwise, larger than the screen")
        << QSize(2000, 1500) << 8 << QSize(1500, 2000) << QSize(576, 768)
        << QStringList{"green", "blue", "yellow", "red"};
    // Mirrored along the diagonal from the top left, as some cameras store
    // pictures taken with the front lens.
    QTest::newRow("transposed, larger than the screen")
        << QSize(2000, 1500) << 5 << QSize(1500, 2000) << QSize(576, 768)
        << QStringList{"red", "yellow", "blue", "green"};
    // A half turn keeps the stored shape: 2000 x 1500 times 0.512 is 1024 x 768.
    QTest::newRow("half turn, larger than the screen")
        << QSize(2000, 1500) << 3 << QSize(2000, 1500) << QSize(1024, 768)
        << QStringList{"blue", "yellow", "red", "green"};
}

void tst_pictureloader::turnsPicturesUpright()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, natural);
    QFETCH(QSize, shown);
    QFETCH(QStringList, corners);
    QImage img(stored, QImage::Format_RGB32);
    const int w = stored.width(), h = stored.height();
    QPainter paint(&img);
    // The quarters split at w / 2 and h / 2, and the right and bottom parts take w - w / 2 and h -
    // h / 2, so an odd size leaves no pixel unpainted.
    paint.fillRect(0, 0, w / 2, h / 2, Qt::red);
    paint.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    paint.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::blue);
    paint.fillRect(0, h / 2, w / 2, h - h / 2, Qt::yellow);
    paint.end();
    // Each row writes its own file, named by its data tag.
    const QString path = m_dir.filePath(QStringLiteral("turned-%1.jpg").arg(QTest::currentDataTag()));
    testsupport::writeFile(path, withExifOrientation(jpegBytes(img), quint16(orientation)));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    // The image must already be upright and fitted: its size is the turned one.
    QCOMPARE(p.image.size(), shown);
    // The middle of each quarter, clockwise from the top left.
    const QPoint at[] = {{shown.width() / 4, shown.height() / 4},
                         {shown.width() * 3 / 4, shown.height() / 4},
                         {shown.width() * 3 / 4, shown.height() * 3 / 4},
                         {shown.width() / 4, shown.height() * 3 / 4}};
    for (int i = 0; i < 4; ++i) {
        // Maps a corner's name to its colour; a name not red, green or blue is taken as yellow.
        const QColor want = corners[i] == "red"     ? QColor(Qt::red)
                          : corners[i] == "green" ? QColor(Qt::green)
                          : corners[i] == "blue"  ? QColor(Qt::blue)
                                                  : QColor(Qt::yellow);
        const QColor got = p.image.pixelColor(at[i]);
        // 40 levels a channel allows for JPEG's loss on these saturated colours and for scaling.
        const bool close = qAbs(got.red() - want.red()) < 40 && qAbs(got.green() - want.green()) < 40
                        && qAbs(got.blue() - want.blue()) < 40;
        QVERIFY2(close, qPrintable(QStringLiteral("%1 at (%2, %3), want %4")
                                       .arg(got.name())
                                       .arg(at[i].x())
                                       .arg(at[i].y())
                                       .arg(corners[i])));
    }
}

void tst_pictureloader::transparencyShowsBlack()
{
    const QString path = kData + "/transparent-left.gif";
    // Checked through Qt's reader first, so a fixture that lost its transparent pixel fails here
    // and does not pass by chance below.
    QVERIFY2(QImage(path).pixelColor(2, 5).alpha() == 0, "fixture lost its transparency");
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    // The transparent pixel must come out opaque black; the opaque one keeps its colour.
    QCOMPARE(p.image.pixelColor(2, 5), QColor(Qt::black));
    QCOMPARE(p.image.pixelColor(15, 5), QColor(0, 255, 0));
}

void tst_pictureloader::badFilesAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << int(platform::ErrFileNotFound);
    QTest::newRow("missing folder") << "missing folder" << int(platform::ErrPathNotFound);
    QTest::newRow("empty") << "empty" << int(platform::ErrInvalidPicture);
    QTest::newRow("random bytes") << "random" << int(platform::ErrInvalidPicture);
    QTest::newRow("png under a jpg name") << "png" << int(platform::ErrInvalidPicture);
    QTest::newRow("jpeg marker then garbage") << "jpeg garbage" << int(platform::ErrInvalidPicture);
    QTest::newRow("bmp without one whole row") << "bmp short" << int(platform::ErrInvalidPicture);
    QTest::newRow("bmp claims 65000 x 65000") << "bmp huge" << int(platform::ErrInvalidPicture);
    // Width 0x7fffffff and height -0x7fffffff (a negative BMP height means rows stored top down):
    // about 4.6 × 10^18 pixels.
    QTest::newRow("bmp size beyond any arithmetic") << "bmp absurd" << int(platform::ErrInvalidPicture);
    // The same 65000 x 65000 size gives ErrOutOfMemory for a GIF, where the BMP header above gives
    // ErrInvalidPicture.
    QTest::newRow("gif claims 65000 x 65000") << "gif huge" << int(platform::ErrOutOfMemory);
    // Built by taking the data out of gifHeaderOnly's one image.
    QTest::newRow("gif whose only image has no data") << "gif no data" << int(platform::ErrInvalidPicture);
    QTest::newRow("a folder") << "folder" << int(platform::ErrPathFileAccess);
    // A folder and a named pipe exist but are not regular files; both give ErrPathFileAccess.
    QTest::newRow("a pipe") << "fifo" << int(platform::ErrPathFileAccess);
}

void tst_pictureloader::badFilesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    // Each kind gets its own path ending in .jpg, whatever it holds; removing it first leaves the
    // missing row with no file at all.
    const QString path = m_dir.filePath("bad-" + QString(kind).replace(' ', '-') + ".jpg");
    QFile::remove(path);
    if (kind == "missing folder") {
        // A plain file stands where plain/a.jpg needs a folder, so the error is ErrPathNotFound,
        // not ErrFileNotFound; the load takes the path alone.
        testsupport::writeFile(m_dir.filePath("plain"), "x");
        const platform::LoadedPicture p = loadPicture(m_dir.filePath("plain/a.jpg"));
        QCOMPARE(p.error, error);
        return;
    }
    if (kind == "empty")
        testsupport::writeFile(path, QByteArray());
    else if (kind == "random") {
        QByteArray junk(4096, '\0');
        // Seed 7: the same 4096 bytes on every run.
        QRandomGenerator gen(7);
        for (char &c : junk)
            c = char(gen.bounded(256));
        testsupport::writeFile(path, junk);
    } else if (kind == "png") {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path, "PNG"));
    } else if (kind == "jpeg garbage")
        testsupport::writeFile(path, QByteArray("\xFF\xD8\xFF") + QByteArray(500, 'z'));
    else if (kind == "bmp short") {
        testsupport::writePicture(path, QSize(300, 200), Qt::red, "BMP");
        QFile f(path);
        // With the 54-byte header this assumes, a 300-pixel 24-bit row is 900 bytes, a multiple of
        // 4 and so unpadded; 54 + 900 - 1 leaves the first row one byte short.
        QVERIFY(f.resize(54 + 300 * 3 - 1));
    } else if (kind == "bmp huge")
        testsupport::writeFile(path, bmpHeaderOnly(65000, 65000));
    else if (kind == "bmp absurd")
        testsupport::writeFile(path, bmpHeaderOnly(0x7fffffff, -0x7fffffff));
    else if (kind == "gif huge")
        testsupport::writeFile(path, gifHeaderOnly(65000, 65000));
    else if (kind == "gif no data")
        testsupport::writeFile(path, gifHeaderOnly(20, 10).replace(QByteArray("\x02\x02\x4c\x01\0;", 6), QByteArray("\x02\0;", 3)));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);

    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, error);
    // Every row expects a null image with its error.
    QVERIFY(p.image.isNull());
}

void tst_pictureloader::truncatedJpegShowsWhatDecodes()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QByteArray full = jpegBytes(img);
    const QString path = m_dir.filePath("cut.jpg");
    // Two thirds of the bytes are kept; the load must still succeed with the full 400 x 300
    // natural size.
    testsupport::writeFile(path, full.left(full.size() * 2 / 3));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, QSize(400, 300));
    // Row 10 lies near the top, inside the part of the file that was kept.
    QVERIFY(p.image.pixelColor(200, 10).red() > 200);  // the top decoded
}

void tst_pictureloader::showsWhatOtherDecodersShow_data()
{
    QTest::addColumn<int>("index");
    int i = 0;
    for (const shown::Fixture &f : shown::fixtures())
        QTest::newRow(f.name) << i++;
}

void tst_pictureloader::showsWhatOtherDecodersShow()
{
    // Pictures that the common decoders show, shown here the right way up;
    // a cut-off file shows the rows it holds, and black where it has none.
    QFETCH(int, index);
    const shown::Fixture f = shown::fixtures()[size_t(index)];
    const QString path = m_dir.filePath(QStringLiteral("shown-%1.jpg").arg(index));
    testsupport::writeFile(path, f.bytes);
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, f.natural);
    // Each fixture must be shown at its natural size, so probe points address the decoded image
    // directly.
    QCOMPARE(p.image.size(), f.natural);
    for (const shown::Probe &probe : f.probes) {
        const QRgb got = p.image.pixel(probe.at);
        // The largest difference over the three channels, held to the probe's own tolerance.
        const int off = std::max({qAbs(qRed(got) - qRed(probe.colour)), qAbs(qGreen(got) - qGreen(probe.colour)),
                                  qAbs(qBlue(got) - qBlue(probe.colour))});
        QVERIFY2(off <= probe.tolerance, qPrintable(QStringLiteral("%1 at (%2, %3), want %4")
                                                        .arg(QColor(got).name())
                                                        .arg(probe.at.x())
                                                        .arg(probe.at.y())
                                                        .arg(QColor(probe.colour).name())));
    }
}

// Files of the public BMP test suite that hold the same picture as a plain
// one, which Qt's reader reads right: the same pixels, to within the
// rounding of 11 bits to 8.
void tst_pictureloader::bmpSuiteFilesLookAsTheirReference_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("tolerance");
    // tolerance is 0 for the palette files and 1 for the 11-11-10 bitfields.
    QTest::newRow("v4 header, sRGB's chromaticities with the file's gamma") << "pal8v4.bmp" << "pal8.bmp" << 0;
    QTest::newRow("OS/2 header, colour table of 252") << "pal8os2sp.bmp" << "pal8.bmp" << 0;
    QTest::newRow("bitfields 11-11-10") << "rgb32-111110.bmp" << "rgb24.bmp" << 1;
}

void tst_pictureloader::bmpSuiteFilesLookAsTheirReference()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(int, tolerance);
    // The reference, read by Qt and brought to RGB32 so pixel values compare.
    const QImage want = QImage(kData + "/bmpsuite/" + reference).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!want.isNull());
    // An identity shown-size function, so the loader decodes at the natural size and every pixel
    // has a counterpart.
    const platform::LoadedPicture p = loadPicture(kData + "/bmpsuite/" + file, [](QSize n) { return QSizeF(n); });
    QCOMPARE(p.error, 0);
    QCOMPARE(p.image.size(), want.size());
    // Keeps the largest difference and where it is, for the failure message.
    int worst = 0;
    QPoint at;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = p.image.pixel(x, y), b = want.pixel(x, y);
            const int off = std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
            if (off > worst) {
                worst = off;
                at = QPoint(x, y);
            }
        }
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1 levels off at (%2, %3): %4, want %5")
                                                .arg(worst).arg(at.x()).arg(at.y())
                                                .arg(QColor(p.image.pixel(at)).name(), QColor(want.pixel(at)).name())));
}

void tst_pictureloader::unreadableFileIsPermissionDenied()
{
    LUMIVANE_RERUN_AS_NOBODY("unreadableFileIsPermissionDenied");
    const QString path = testsupport::sharedTestDir(m_dir.path()) + "/locked.jpg";
    testsupport::writePicture(path, QSize(10, 10));
    // Mode 0 takes every permission bit off the file.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    QCOMPARE(loadPicture(path).error, int(platform::ErrPermissionDenied));
}

void tst_pictureloader::emptyPathIsAnEmptyPicture()
{
    // An empty path is no error: a null image and an invalid natural size, even with zoom on.
    const platform::LoadedPicture p = loadPicture(QString(), shownOn1024(true));
    QCOMPARE(p.error, 0);
    QVERIFY(p.image.isNull());
    QCOMPARE(p.natural, QSize());
}

void tst_pictureloader::budgetFollowsTheMachine_data()
{
    QTest::addColumn<qint64>("physicalMiB");
    QTest::addColumn<qint64>("budgetMiB");
    // The rows follow a sixteenth of physical memory held between 256 MiB and 1024 MiB: 7900 MiB /
    // 16 = 493.75 MiB, and >> 20 drops the fraction to 493.
    QTest::newRow("unknown: the floor") << qint64(0) << qint64(256);
    QTest::newRow("2 GiB: the floor") << qint64(2048) << qint64(256);
    QTest::newRow("4 GiB: 1/16 is the floor") << qint64(4096) << qint64(256);
    QTest::newRow("6 GiB") << qint64(6144) << qint64(384);
    QTest::newRow("8 GiB laptop") << qint64(8192) << qint64(512);
    QTest::newRow("a little under 8 GiB, as the kernel reports it") << qint64(7900) << qint64(493);
    QTest::newRow("16 GiB: 1/16 is the ceiling") << qint64(16384) << qint64(1024);
    QTest::newRow("24 GiB build machine: the ceiling") << qint64(24576) << qint64(1024);
    QTest::newRow("1 TiB: the ceiling") << (qint64(1) << 20) << qint64(1024);
}

void tst_pictureloader::budgetFollowsTheMachine()
{
    QFETCH(qint64, physicalMiB);
    QFETCH(qint64, budgetMiB);
    // MiB to bytes by << 20, and the budget back to whole MiB by >> 20.
    const qint64 budget = platform::loadBudgetFor(physicalMiB << 20);
    QCOMPARE(budget >> 20, budgetMiB);
    // The machine's own budget obeys the same rule.
    QCOMPARE(platform::loadBudgetBytes(),
             platform::loadBudgetFor(qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGE_SIZE)));
}

void tst_pictureloader::budgetFromTheHeader_data()
{
    using platform::PictureHeader;
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("bpp");        // BMP bits per pixel, or JPEG components
    QTest::addColumn<bool>("whole");     // JPEG: whole-image coefficients
    QTest::addColumn<QSize>("frame");    // GIF
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("minMiB");     // the plan counts at least this much
    QTest::addColumn<int>("maxMiB");     // and no more than this
    QTest::addColumn<bool>("fits");
    // The JPEG scale denominator the plan must pick.
    QTest::addColumn<int>("denom");
    // The budget set for this row alone.
    QTest::addColumn<int>("budgetMiB");
    // The expected denominators are the largest of 1, 2, 4 and 8 whose scaled output still covers
    // the target: 6000 x 4000 / 2 = 3000 x 2000 covers 1620 x 1080, while / 4 = 1500 x 1000 does
    // not, so 2.
    const int J = int(PictureFormat::Jpeg), B = int(PictureFormat::Bmp), G = int(PictureFormat::Gif);
    const QSize none;
    // JPEG baseline: the output scaled while decoding, whatever the file's size.
    QTest::newRow("jpeg 6000x4000 baseline to 1620x1080") << J << QSize(6000, 4000) << 3 << false << none
                                                          << QSize(1620, 1080) << 20 << 40 << true << 2 << 256;
    // 12000 x 8400 / 4 = 3000 x 2100 still covers 1543 x 1080; / 8 = 1500 x 1050 does not.
    QTest::newRow("jpeg 12000x8400 baseline") << J << QSize(12000, 8400) << 3 << false << none
                                              << QSize(1543, 1080) << 20 << 40 << true << 4 << 256;
    // Exactly d times the shown size: scaled by 1/d, not by half of that,
    // which would take four times the memory and time.
    QTest::newRow("jpeg exactly 8 times the shown size") << J << QSize(8192, 6144) << 3 << false << none
                                                         << QSize(1024, 768) << 8 << 16 << true << 8 << 256;
    // 4096 x 4000 / 4 = 1024 x 1000 equals the target, which still counts as covering it.
    QTest::newRow("jpeg exactly 4 times the shown width") << J << QSize(4096, 4000) << 3 << false << none
                                                          << QSize(1024, 1000) << 8 << 16 << true << 4 << 256;
    QTest::newRow("jpeg exactly twice the shown height") << J << QSize(3000, 1536) << 3 << false << none
                                                         << QSize(1024, 768) << 8 << 20 << true << 2 << 256;
    // Even at the largest denominator, 65000 / 8 = 8125 a side is far above 1080; the plan counts
    // at least 256 MiB and does not fit.
    QTest::newRow("jpeg 65000x65000 baseline: 1/8 is still too large")
        << J << QSize(65000, 65000) << 3 << false << none << QSize(1080, 1080) << 256 << 400 << false << 8 << 256;
    // Progressive: every coefficient of the whole picture, 2 bytes each.
    QTest::newRow("jpeg 6000x4000 progressive 4:2:0") << J << QSize(6000, 4000) << 3 << true << none
                                                      << QSize(1620, 1080) << 90 << 110 << true << 2 << 256;
    // 256 to 400 MiB does not fit the 256 MiB budget; the same header under 512 MiB below does.
    QTest::newRow("jpeg 12000x8400 progressive 4:2:0") << J << QSize(12000, 8400) << 3 << true << none
                                                       << QSize(1543, 1080) << 256 << 400 << false << 4 << 256;
    QTest::newRow("jpeg 64000x64000 progressive") << J << QSize(64000, 64000) << 3 << true << none
                                                  << QSize(1080, 1080) << 4000 << 20000 << false << 8 << 256;
    QTest::newRow("jpeg 16x16 progressive") << J << QSize(16, 16) << 3 << true << none << QSize(16, 16) << 0
                                            << 4 << true << 1 << 256;
    // BMP: decoded whole, a byte a pixel up to 8 bits plus the 32-bit copy
    // that scaling makes, 4 bytes a pixel above.
    QTest::newRow("bmp 6000x4000 24-bit") << B << QSize(6000, 4000) << 24 << false << none << QSize(1620, 1080)
                                          << 91 << 110 << true << 1 << 256;
    // 15000 x 10000 x 4 bytes = 600,000,000 bytes ≈ 572.2 MiB: over 256 and 512 MiB, under 1 GiB.
    QTest::newRow("bmp 150 megapixel 24-bit") << B << QSize(15000, 10000) << 24 << false << none
                                              << QSize(1620, 1080) << 572 << 600 << false << 1 << 256;
    // 16000 x 16000 = 256,000,000 pixels at 1 + 4 bytes = 1,280,000,000 bytes ≈ 1220.7 MiB.
    QTest::newRow("bmp rle8 16000x16000") << B << QSize(16000, 16000) << 8 << false << none << QSize(1080, 1080)
                                          << 1220 << 1300 << false << 1 << 256;
    // 7000 x 7000 = 49,000,000 pixels at 5 bytes = 245,000,000 bytes ≈ 233.6 MiB, just under 256
    // MiB.
    QTest::newRow("bmp 8-bit 7000x7000") << B << QSize(7000, 7000) << 8 << false << none << QSize(1080, 1080)
                                         << 233 << 256 << true << 1 << 256;
    // GIF: the logical screen and the frame both count.
    QTest::newRow("gif 16383x16383 screen, 1x1 frame") << G << QSize(16383, 16383) << 0 << false << QSize(1, 1)
                                                       << QSize(1080, 1080) << 1023 << 1100 << false << 1 << 256;
    // In the row above, the 16383 x 16383 screen alone is 16383² x 4 bytes ≈ 1023.9 MiB; here the
    // frame claims that size but is cut to a 1 x 1 screen.
    QTest::newRow("gif 1x1 screen, 16383x16383 frame: cut to the screen")
        << G << QSize(1, 1) << 0 << false << QSize(16383, 16383) << QSize(1, 1) << 0 << 4 << true << 1 << 256;
    // Screen and frame at 4 bytes a pixel each: 2 x 4000 x 3000 x 4 = 96,000,000 bytes ≈ 91.6 MiB.
    QTest::newRow("gif 4000x3000") << G << QSize(4000, 3000) << 0 << false << QSize(4000, 3000)
                                   << QSize(1440, 1080) << 91 << 110 << true << 1 << 256;
    // The same headers under larger budgets: what fits grows with the
    // machine, what claims gigabytes is refused under any.
    QTest::newRow("jpeg 12000x8400 progressive under 512 MiB")
        << J << QSize(12000, 8400) << 3 << true << none << QSize(1543, 1080) << 256 << 400 << true << 4 << 512;
    QTest::newRow("jpeg 64000x64000 progressive under 1 GiB")
        << J << QSize(64000, 64000) << 3 << true << none << QSize(1080, 1080) << 4000 << 20000 << false << 8 << 1024;
    QTest::newRow("bmp 150 megapixel 24-bit under 512 MiB") << B << QSize(15000, 10000) << 24 << false << none
                                                             << QSize(1620, 1080) << 572 << 600 << false << 1 << 512;
    QTest::newRow("bmp 150 megapixel 24-bit under 1 GiB") << B << QSize(15000, 10000) << 24 << false << none
                                                           << QSize(1620, 1080) << 572 << 600 << true << 1 << 1024;
    QTest::newRow("gif 16383x16383 screen under 1 GiB") << G << QSize(16383, 16383) << 0 << false << QSize(1, 1)
                                                        << QSize(1080, 1080) << 1025 << 1100 << false << 1 << 1024;
}

void tst_pictureloader::budgetFromTheHeader()
{
    QFETCH(int, format);
    QFETCH(QSize, stored);
    QFETCH(int, bpp);
    QFETCH(bool, whole);
    QFETCH(QSize, frame);
    QFETCH(QSize, target);
    QFETCH(int, minMiB);
    QFETCH(int, maxMiB);
    QFETCH(bool, fits);
    QFETCH(int, denom);
    QFETCH(int, budgetMiB);
    // Overrides the machine's budget; the scope guard sets 0 again when the function returns, also
    // after a failing QCOMPARE returns early, so no later test runs under this row's budget.
    platform::setLoadBudgetBytes(qint64(budgetMiB) << 20);
    const auto machineBudget = qScopeGuard([] { platform::setLoadBudgetBytes(0); });
    platform::PictureHeader h;
    h.format = PictureFormat(format);
    h.stored = stored;
    if (h.format == PictureFormat::Jpeg) {
        h.components = bpp;
        // JPEG sampling factors of 4:2:0: luma 2 x 2, each chroma 1 x 1, no fourth component.
        h.sampling = {QSize(2, 2), QSize(1, 1), QSize(1, 1), QSize()};
        h.wholeImageCoefficients = whole;
    } else {
        h.bitsPerPixel = bpp;
    }
    // Set for every format; only the GIF rows give a valid frame.
    h.frame = frame;
    const platform::LoadPlan plan = platform::loadBudgetOf(h, target);
    // Bytes to MiB as a double, so the bounds check keeps the fraction.
    const double mib = double(plan.bytes) / (1 << 20);
    QVERIFY2(mib >= minMiB && mib <= maxMiB, qPrintable(QString::number(mib)));
    QCOMPARE(plan.fits(), fits);
    if (h.format == PictureFormat::Jpeg) {
        QCOMPARE(plan.jpegScaleDenom, denom);
        // The JPEG library's share is part of the total and below it.
        QVERIFY(plan.jpegLibraryBytes < plan.bytes);
    }
}

void tst_pictureloader::headersAreRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("compression");
    // A negative height is reported as its absolute value; compression 1 comes through as read.
    QTest::newRow("bmp rle8") << crafted::bmp(16000, -16000, 8, 1, {}) << int(PictureFormat::Bmp)
                              << QSize(16000, 16000) << QSize() << 8 << 1;
    // The last argument makes a 56-byte info header.
    QTest::newRow("bmp 56-byte header") << crafted::bmp(40, 30, 32, 3, {}, 56) << int(PictureFormat::Bmp)
                                        << QSize(40, 30) << QSize() << 32 << 3;
    // The old OS/2 header: 12 bytes, its sizes in 16 bits (320 x 240, one
    // plane, 24 bits), then the first pixels.
    QTest::newRow("bmp OS/2 header") << QByteArray("BM\0\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0\x40\x01\xf0\0\x01\0\x18\0", 26)
                                                + QByteArray(12, '\x7f')
                                     << int(PictureFormat::Bmp) << QSize(320, 240) << QSize() << 24 << 0;
    // The header-size field says 40, but the bytes end at 18, so the format is Unknown.
    QTest::newRow("bmp cut in its header") << QByteArray("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0", 18)
                                           << int(PictureFormat::Unknown) << QSize() << QSize() << 0 << 0;
    QTest::newRow("gif screen and frame") << crafted::gif(QSize(16383, 200), QSize(1, 2)) << int(PictureFormat::Gif)
                                          << QSize(16383, 200) << QSize(1, 2) << 0 << 0;
    // Byte 19 is the first after the signature (6), the logical screen (7) and the 2-entry colour
    // table (6), where the frame begins; the extension goes in there.
    QByteArray withExtension = crafted::gif(QSize(10, 10), QSize(3, 4));
    withExtension.insert(19, QByteArray("!\xF9\x04\0\0\0\0\0", 8));  // a graphic control block first
    QTest::newRow("gif frame after an extension") << withExtension << int(PictureFormat::Gif) << QSize(10, 10)
                                                  << QSize(3, 4) << 0 << 0;
    // The usual colour table of 256 entries (768 bytes) before the frame.
    QByteArray fullTable = crafted::gif(QSize(10, 10), QSize(3, 4));
    // Byte 10 is the logical screen's flag byte; 0x87 declares a global table of 2^(7+1) = 256
    // entries.
    fullTable[10] = char(0x87);
    // Grows the 6-byte table to 768 bytes filled with 0x2C, the ',' image separator, so a reader
    // that does not skip the table by its declared size meets a false frame.
    fullTable.insert(19, QByteArray(3 * 256 - 6, '\x2C'));
    QTest::newRow("gif frame after a full colour table") << fullTable << int(PictureFormat::Gif) << QSize(10, 10)
                                                         << QSize(3, 4) << 0 << 0;
    // Only the first 19 bytes: the screen size is known, the frame is not, and the format is still
    // Gif.
    QTest::newRow("gif without its frame") << crafted::gif(QSize(10, 10), QSize(3, 4)).left(19)
                                           << int(PictureFormat::Gif) << QSize(10, 10) << QSize() << 0 << 0;
}

void tst_pictureloader::headersAreRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QSize, stored);
    QFETCH(QSize, frame);
    QFETCH(int, bpp);
    QFETCH(int, compression);
    // Files starting with the BMP signature go to the BMP reader, every other to the GIF reader.
    const platform::PictureHeader h =
        bytes.startsWith("BM") ? platform::bmpHeaderOf(bytes) : platform::gifHeaderOf(bytes);
    QCOMPARE(int(h.format), format);
    // An Unknown result is checked by its format alone.
    if (h.format == PictureFormat::Unknown)
        return;
    QCOMPARE(h.stored, stored);
    QCOMPARE(h.frame, frame);
    QCOMPARE(h.bitsPerPixel, bpp);
    QCOMPARE(int(h.compression), compression);
}

void tst_pictureloader::exifOrientationIsRead_data()
{
    QTest::addColumn<QByteArray>("app1");
    QTest::addColumn<int>("orientation");
    // `ahead`: entries before the orientation's, as cameras write their make
    // and model first (tags 0x010F, 0x0110: four ASCII bytes each, kept in
    // the entry).
    auto exif = [](bool big, quint32 value, quint16 type = 3, quint32 count = 1, quint16 ahead = 0) {
        // The payload after the APP1 length: the Exif identifier, then a TIFF block in the chosen
        // byte order.
        QByteArray b("Exif\0\0", 6);
        auto u16 = [&](quint16 v) {
            return big ? QByteArray(1, char(v >> 8)) + char(v & 0xFF) : QByteArray(1, char(v & 0xFF)) + char(v >> 8);
        };
        auto u32 = [&](quint32 v) {
            return big ? u16(quint16(v >> 16)) + u16(quint16(v)) : u16(quint16(v)) + u16(quint16(v >> 16));
        };
        b += big ? "MM" : "II";
        // The TIFF magic 42, the first IFD at offset 8 and the entry count, ahead + 1.
        b += u16(42) + u32(8) + u16(quint16(ahead + 1));
        // Each leading entry: tag 0x010F + i, type 2, count 4, with "Cam" and its NUL held in the
        // value field.
        for (quint16 i = 0; i < ahead; ++i)
            b += u16(quint16(0x010F + i)) + u16(2) + u32(4) + QByteArray("Cam", 4);
        // The orientation entry, tag 0x0112, with the row's type and count.
        b += u16(0x0112) + u16(type) + u32(count);
        // A SHORT fills the first two bytes of the 4-byte value field; other types write all 32
        // bits.
        b += type == 3 ? u16(quint16(value)) + QByteArray(2, '\0') : u32(value);
        return b;
    };
    // SHORT (3), LONG (4) and SIGNED LONG (9) entries with count 1 and a value from 1 to 8 are
    // read; every other row expects 1.
    QTest::newRow("big-endian 6") << exif(true, 6) << 6;
    QTest::newRow("little-endian 8") << exif(false, 8) << 8;
    QTest::newRow("little-endian 3") << exif(false, 3) << 3;
    QTest::newRow("out of range") << exif(true, 9) << 1;
    QTest::newRow("long, big-endian 6") << exif(true, 6, 4) << 6;
    QTest::newRow("signed long, little-endian 5") << exif(false, 5, 9) << 5;
    QTest::newRow("signed long, big-endian 7") << exif(true, 7, 9) << 7;
    QTest::newRow("signed long -6") << exif(true, quint32(-6), 9) << 1;
    // 0x10006 cut to 16 bits would read as 6; the row expects 1, so the whole 32-bit value is
    // judged.
    QTest::newRow("long 0x10006") << exif(false, 0x10006, 4) << 1;
    QTest::newRow("long 0") << exif(true, 0, 4) << 1;
    QTest::newRow("signed short") << exif(true, 6, 8) << 1;
    QTest::newRow("undefined bytes") << exif(false, 6, 7) << 1;
    QTest::newRow("two values") << exif(true, 6, 3, 2) << 1;
    QTest::newRow("no value") << exif(false, 6, 9, 0) << 1;
    // 20 bytes: the 16 up to the entry count, then only the orientation entry's tag and type.
    QTest::newRow("cut short") << exif(true, 6).left(20) << 1;
    QTest::newRow("6 after the make and model") << exif(false, 6, 3, 1, 2) << 6;
    // An APP1 whose identifier is not Exif gives 1.
    QTest::newRow("not exif") << QByteArray("http://ns.adobe.com/xap/1.0/") << 1;
}

void tst_pictureloader::exifOrientationIsRead()
{
    QFETCH(QByteArray, app1);
    QFETCH(int, orientation);
    QCOMPARE(platform::exifOrientation(app1), orientation);
}

void tst_pictureloader::craftedFilesStayWithinTheBudget_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<int>("expected");
    // Under the smallest and the largest budget a machine can have. Under
    // the largest, the files that are refused (what claims gigabytes must
    // stay refused) and those the larger budget lets through; a file shown
    // under both is the same decode twice.
    for (const int budgetMiB : {int(platform::kMinLoadBudget >> 20), int(platform::kMaxLoadBudget >> 20)}) {
        int i = -1;
        for (const crafted::Case &c : crafted::cases()) {
            ++i;
            const crafted::Outcome o = c.expectedUnder(qint64(budgetMiB) << 20);
            // Under the larger budget, a case shown there and also expected shown in c.expected is
            // skipped, since it would repeat the smaller budget's decode.
            if (budgetMiB > int(platform::kMinLoadBudget >> 20) && o == crafted::Outcome::Shown
                && c.expected == crafted::Outcome::Shown)
                continue;
            // Outcome to error code: Shown is 0, OutOfMemory is ErrOutOfMemory, anything else
            // ErrInvalidPicture.
            const int error = o == crafted::Outcome::Shown         ? 0
                              : o == crafted::Outcome::OutOfMemory ? int(platform::ErrOutOfMemory)
                                                                   : int(platform::ErrInvalidPicture);
            // i stays the case's index in cases() even when rows are skipped, so each row finds
            // its own case.
            QTest::addRow("%s, %d MiB", c.name, budgetMiB) << i << budgetMiB << error;
        }
    }
}

void tst_pictureloader::craftedFilesStayWithinTheBudget()
{
    QFETCH(int, index);
    QFETCH(int, budgetMiB);
    QFETCH(int, expected);
    const crafted::Case &c = crafted::cases()[size_t(index)];
    const QString path = m_dir.filePath(QStringLiteral("crafted-%1").arg(index));
    QVERIFY(c.make(path));
    // In a child process: its peak resident memory is this one load's, and
    // an address-space ceiling (budget plus room for the program's threads
    // and libraries) keeps a broken bound from taking the machine's memory.
    const crafted::Measured m = crafted::measureInChild(QCoreApplication::applicationFilePath(),
                                                        QStringLiteral("--load-child"), path, QSize(1024, 768),
                                                        budgetMiB + 256, 60000, budgetMiB);
    // Removed before the checks, since a failing QVERIFY returns at once and would leave the file
    // behind.
    QFile::remove(path);
    QVERIFY2(m.ran, qPrintable(m.output));
    qInfo("%-48s error %3d  peak %6.1f MiB  %7.1f ms", c.name, m.error, m.peakMiB, m.ms);
    QCOMPARE(m.error, expected);
    // Peak memory stays within the budget whatever the outcome.
    QVERIFY2(m.peakMiB <= double(budgetMiB), qPrintable(QString::number(m.peakMiB)));
    // On success the child reports a non-empty image size.
    if (expected == 0)
        QVERIFY(!m.image.isEmpty());
    else
        QVERIFY2(m.peakMiB < 16, qPrintable(QString::number(m.peakMiB)));  // refused before allocating
}

void tst_pictureloader::largeProgressivePhotoFollowsTheBudget_data()
{
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<int>("expected");
    QTest::newRow("256 MiB: refused") << 256 << int(platform::ErrOutOfMemory);
    QTest::newRow("512 MiB (8 GiB machine): shown") << 512 << 0;
    QTest::newRow("1 GiB (16 GiB or more): shown") << 1024 << 0;
}

void tst_pictureloader::largeProgressivePhotoFollowsTheBudget()
{
    QFETCH(int, budgetMiB);
    QFETCH(int, expected);
    // A real progressive JPEG of 12000 x 8400 with data in every block, so
    // that the decoder fills its whole-picture coefficient buffer (about
    // 300 MiB), as a camera's or a panorama tool's file does. Made once.
    const QString path = m_dir.filePath(QStringLiteral("progressive-12000x8400.jpg"));
    // The upper half's base colour and the lower half's.
    const QColor top(200, 60, 30), bottom(30, 90, 200);
    // The file stays in m_dir across rows, so only the first row makes it.
    if (!QFile::exists(path)) {
        QImage photo(12000, 8400, QImage::Format_RGB32);
        QVERIFY(!photo.isNull());
        // A xorshift generator (shifts 13, 17, 5) from a fixed seed, so every run writes the same
        // grain.
        quint32 seed = 0x9E3779B9u;
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            const QColor base = y < photo.height() / 2 ? top : bottom;
            for (int x = 0; x < photo.width(); ++x) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                // seed % 17 is 0 to 16, so grain runs from -8 to 8.
                const int grain = int(seed % 17) - 8;
                line[x] = qRgb(std::clamp(base.red() + grain, 0, 255), std::clamp(base.green() + grain, 0, 255),
                               std::clamp(base.blue() + grain, 0, 255));
            }
        }
        // Written under a .part name and renamed when whole, so an interrupted write never leaves
        // a file under the final name that the exists check would take as made.
        QImageWriter writer(path + QStringLiteral(".part"), "jpeg");
        writer.setQuality(85);
        writer.setProgressiveScanWrite(true);
        QVERIFY2(writer.write(photo), qPrintable(writer.errorString()));
        QVERIFY(QFile::rename(path + QStringLiteral(".part"), path));
    }
    const crafted::Measured m = crafted::measureInChild(QCoreApplication::applicationFilePath(),
                                                        QStringLiteral("--load-child"), path, QSize(1024, 768),
                                                        budgetMiB + 256, 120000, budgetMiB);
    QVERIFY2(m.ran, qPrintable(m.output));
    qInfo("budget %4d MiB: error %d  peak %6.1f MiB  %7.1f ms", budgetMiB, m.error, m.peakMiB, m.ms);
    QCOMPARE(m.error, expected);
    QVERIFY2(m.peakMiB <= double(budgetMiB), qPrintable(QString::number(m.peakMiB)));
    // A refusal must come before the large allocations.
    if (expected != 0) {
        QVERIFY2(m.peakMiB < 16, qPrintable(QString::number(m.peakMiB)));
        return;
    }
    QCOMPARE(m.natural, QSize(12000, 8400));
    // The child's image size must be the show's for 12000 x 8400 on 1024 x 768; the width limits,
    // since 1024 / 12000 is below 768 / 8400.
    QCOMPARE(m.image, shownOn1024(false)(m.natural).toSize());
    // The whole picture is there: its upper half in one colour, its lower
    // half in the other.
    for (const auto &[seen, wanted] : {std::pair{m.top, top}, std::pair{m.bottom, bottom}}) {
        // Colours the child sampled from each half, within 12 levels, which covers the ±8 grain.
        const QColor c(seen);
        QVERIFY2(qAbs(c.red() - wanted.red()) < 12 && qAbs(c.green() - wanted.green()) < 12
                     && qAbs(c.blue() - wanted.blue()) < 12,
                 qPrintable(c.name() + QStringLiteral(" instead of ") + wanted.name()));
    }
    QVERIFY2(m.peakMiB > 200, "the coefficient buffer was not filled: not a real progressive file");
}

void tst_pictureloader::bmpWith56ByteHeaderLooksRight()
{
    // 32-bit bitfields, blue in the low byte: a blue picture with a red top
    // row (the rows are stored bottom up).
    QByteArray pixels;
    // Rows are stored bottom up, so y = 29, the last stored, is the picture's top row; each pixel
    // takes 4 bytes.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels += y == 29 ? QByteArray("\0\0\xff\xff", 4) : QByteArray("\xff\0\0\xff", 4);
    const QString path = m_dir.filePath("v3.bmp");
    // A 56-byte header with compression 3, bitfields.
    testsupport::writeFile(path, crafted::bmp(40, 30, 32, 3, pixels, 56));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, QSize(40, 30));
    // (20, 0) lies on the top row, (20, 15) mid-picture.
    QCOMPARE(p.image.pixelColor(20, 0), QColor(Qt::red));
    QCOMPARE(p.image.pixelColor(20, 15), QColor(Qt::blue));

    // 24-bit, no masks: 16 bytes of the header are masks that do not count.
    QByteArray rgb;
    for (int y = 0; y < 30; ++y)
        rgb += QByteArray(40 * 3, '\0').replace(0, 3, QByteArray("\0\xff\0", 3));
    testsupport::writeFile(path, crafted::bmp(40, 30, 24, 0, rgb, 56));
    const platform::LoadedPicture q = loadPicture(path, shownOn1024(false));
    QCOMPARE(q.error, 0);
    // Only column 0 was set; column 20 stays black.
    QCOMPARE(q.image.pixelColor(0, 10), QColor(Qt::green));
    QCOMPARE(q.image.pixelColor(20, 10), QColor(Qt::black));
}

// A GIF image that asks for the screen under it to be put back needs a
// copy of that area, which the header cannot tell: made only within the
// budget, else the load is refused with error 7.
void tst_pictureloader::gifAreaToRestoreStaysWithinTheBudget_data()
{
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<int>("expected");
    QTest::newRow("256 MiB: refused") << int(platform::kMinLoadBudget >> 20) << int(platform::ErrOutOfMemory);
    QTest::newRow("1 GiB: shown") << int(platform::kMaxLoadBudget >> 20) << 0;
}

void tst_pictureloader::gifAreaToRestoreStaysWithinTheBudget()
{
    QFETCH(int, budgetMiB);
    QFETCH(int, expected);
    // A little-endian 16-bit field.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    // A screen of 8000 x 6000 (183 MiB at 4 bytes a pixel), a first image
    // of one pixel, then one over the whole screen that is to be undone
    // before a third: each image's data is one pixel of colour 1.
    auto image = [&](int disposal, int delay, QSize size) {
        // A graphic control extension (a 4-byte block: disposal in bits 2 to 4, the delay, a
        // transparent index, then its terminator), a descriptor at 0, 0 of the given size, and the
        // same one-pixel data as gifHeaderOnly.
        return QByteArray("\x21\xF9\x04", 3) + char(disposal << 2) + le16(delay) + QByteArray("\0\0", 2) + ','
               + le16(0) + le16(0) + le16(size.width()) + le16(size.height()) + QByteArray("\0\x02\x02\x4c\x01\0", 6);
    };
    // Disposals 1, 3 and 0 in turn; 3 asks for the screen under the full-screen image to be put
    // back before the third.
    const QByteArray file = QByteArray("GIF89a") + le16(8000) + le16(6000) + QByteArray("\x80\0\0", 3)
                            + QByteArray("\0\0\0\xff\xff\xff", 6) + image(1, 0, QSize(1, 1))
                            + image(3, 0, QSize(8000, 6000)) + image(0, 10, QSize(1, 1)) + ';';
    // Each budget writes its own file.
    const QString path = m_dir.filePath(QStringLiteral("restore-%1.gif").arg(budgetMiB));
    testsupport::writeFile(path, file);
    const crafted::Measured m = crafted::measureInChild(QCoreApplication::applicationFilePath(),
                                                        QStringLiteral("--load-child"), path, QSize(1024, 768),
                                                        budgetMiB + 256, 60000, budgetMiB);
    QVERIFY2(m.ran, qPrintable(m.output));
    qInfo("error %d, peak %.1f MiB, %.1f ms", m.error, m.peakMiB, m.ms);
    // The screen is 8000 x 6000 x 4 = 192,000,000 bytes ≈ 183.1 MiB; with a screen-sized copy to
    // put back, about 366 MiB: over 256 MiB, within 1 GiB, as the rows expect.
    QCOMPARE(m.error, expected);
    QVERIFY2(m.peakMiB <= double(budgetMiB), qPrintable(QString::number(m.peakMiB)));
}

void tst_pictureloader::cancelledJpegStopsEarly()
{
    const QString path = m_dir.filePath("large-progressive.jpg");
    // A 4000 x 3000 progressive JPEG.
    testsupport::writeFile(path, crafted::jpeg(QSize(4000, 3000), true));
    QElapsedTimer whole;
    whole.start();
    // A full, uncancelled load first: its time is the yardstick.
    QCOMPARE(loadPicture(path, shownOn1024(false)).error, 0);
    const qint64 full = whole.elapsed();
    // Set before the call, so the loader finds the cancellation from its first check on.
    std::atomic<bool> cancel{true};
    QElapsedTimer t;
    t.start();
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false), 1.0, &cancel);
    QVERIFY(p.cancelled);
    QVERIFY(p.image.isNull());
    // t x 4 < full + 4 means under a quarter of the full time plus 1 ms: a 400 ms full load lets
    // the cancelled one take at most 100 ms.
    QVERIFY2(t.elapsed() * 4 < full + 4, qPrintable(QStringLiteral("%1 of %2 ms").arg(t.elapsed()).arg(full)));
}

void tst_pictureloader::jpegLooksAsQtReadsIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::newRow("baseline, shown 1:1") << "baseline" << 1 << QSize(300, 200);
    QTest::newRow("baseline, shrunk") << "baseline" << 1 << QSize(2500, 1700);
    QTest::newRow("progressive, shrunk") << "progressive" << 1 << QSize(2500, 1700);
    QTest::newRow("grey") << "grey" << 1 << QSize(1500, 900);
    QTest::newRow("cmyk") << "cmyk" << 1 << QSize(600, 400);
    // Orientations 2 to 8, one row each, on a baseline picture.
    for (int o = 2; o <= 8; ++o)
        QTest::newRow(qPrintable(QStringLiteral("exif orientation %1").arg(o))) << "baseline" << o << QSize(1800, 1100);
}

void tst_pictureloader::jpegLooksAsQtReadsIt()
{
    // Pictures that Qt's own JPEG reader showed before come out the same:
    // compared pixel by pixel with what it reads at the same size.
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QImage src(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            src.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x < size.width() / 3) ? 220 : 30));
    const QString path = m_dir.filePath("same-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".jpg");
    if (kind == "cmyk") {
        const QString png = m_dir.filePath("cmyk-source.png");
        QVERIFY(src.save(png));
        // ImageMagick's convert makes the CMYK JPEG from a PNG; if it is missing, fails or runs
        // past 60 s, the row is skipped.
        QProcess convert;
        convert.start(QStringLiteral("convert"), {png, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), path});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            QSKIP("ImageMagick's convert could not write a CMYK JPEG");
    } else {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(90);
        w.setProgressiveScanWrite(kind == "progressive");
        QVERIFY(w.write(kind == "grey" ? src.convertToFormat(QImage::Format_Grayscale8) : src));
        // The EXIF segment goes in only for orientations other than 1.
        testsupport::writeFile(path, orientation == 1 ? bytes : withExifOrientation(bytes, quint16(orientation)));
    }

    const platform::LoadedPicture mine = loadPicture(path, shownOn1024(false));
    QCOMPARE(mine.error, 0);
    QImageReader qt(path);
    // Qt applies the EXIF orientation as it reads.
    qt.setAutoTransform(true);
    // The loader's output size is the size Qt's read must match.
    const QSize target = mine.image.size();
    // For turns by 90 degrees Qt's size() is the stored size, so it is transposed to compare with
    // the upright natural size.
    const bool turned = qt.transformation() & QImageIOHandler::TransformationRotate90;
    QCOMPARE(mine.natural, turned ? qt.size().transposed() : qt.size());
    if (target != mine.natural)
        qt.setScaledSize(turned ? target.transposed() : target);
    QImage theirs = qt.read();
    QVERIFY(!theirs.isNull());
    if (theirs.size() != target)
        theirs = theirs.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    theirs = theirs.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < target.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(mine.image.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(theirs.constScanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const int d = std::max({qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                    qAbs(qBlue(a[x]) - qBlue(b[x]))});
            sum += d;
            worst = std::max(worst, d);
        }
    }
    const double mean = sum / (double(target.width()) * target.height());
    // The mean difference stays under 2 levels and no pixel is 48 or more off.
    QVERIFY2(mean < 2.0 && worst < 48, qPrintable(QStringLiteral("mean %1, worst %2").arg(mean).arg(worst)));
}

// Started with --load-child by craftedFilesStayWithinTheBudget: one load,
// measured, in a process of its own.
int main(int argc, char **argv)
{
    // Child mode: only a QCoreApplication, and childMain gets the arguments after the program and
    // the flag.
    if (argc > 1 && std::strcmp(argv[1], "--load-child") == 0) {
        QCoreApplication app(argc, argv);
        return crafted::childMain(QCoreApplication::arguments().mid(2));
    }
    // A normal run: a QApplication, then QTest runs every slot of tst_pictureloader.
    QApplication app(argc, argv);
    tst_pictureloader tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_pictureloader.moc"
