#include "TestSupport.h"
#include "platform/ErrorTable.h"
#include "platform/PictureLoader.h"
#include "show/Placement.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/stat.h>
#include <sys/types.h>

using platform::loadPicture;
using platform::PictureFormat;

namespace {

const QString kData = QStringLiteral(LUMIVANE_TEST_DATA);

// The show's own rule for the size on a 1024 x 768 screen.
platform::ShownSizeFn shownOn1024(bool zoom)
{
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
    img.save(&buf, "JPEG", 95);
    return bytes;
}

// A JPEG with an EXIF orientation tag inserted right after its start marker.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray app1("\xFF\xE1", 2);
    QByteArray body("Exif\0\0", 6);
    body += QByteArray("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF, first IFD at 8
    body += QByteArray("\0\x01", 2);                    // one entry
    body += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, count 1
    body += char(orientation >> 8);
    body += char(orientation & 0xFF);
    body += QByteArray("\0\0\0\0\0\0", 6);              // padding, no next IFD
    const quint16 len = quint16(body.size() + 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += body;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A BMP header claiming a size, with no pixels behind it.
QByteArray bmpHeaderOnly(qint32 w, qint32 h)
{
    QByteArray b(54, '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(54, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(w, d + 18);
    qToLittleEndian<qint32>(h, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(24, d + 28);
    return b;
}

// A GIF logical screen and image descriptor claiming a size.
QByteArray gifHeaderOnly(quint16 w, quint16 h)
{
    QByteArray b("GIF89a");
    b += char(w & 0xFF);
    b += char(w >> 8);
    b += char(h & 0xFF);
    b += char(h >> 8);
    b += QByteArray("\x80\0\0", 3);                // global colour table of 2
    b += QByteArray("\0\0\0\xff\xff\xff", 6);
    b += ',';
    b += QByteArray("\0\0\0\0", 4);
    b += char(w & 0xFF);
    b += char(w >> 8);
    b += char(h & 0xFF);
    b += char(h >> 8);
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
    void unreadableFileIsPermissionDenied();
    void emptyPathIsAnEmptyPicture();

private:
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
    testsupport::writePicture(m_dir.filePath("a.jpg"), QSize(64, 48), Qt::blue);
    testsupport::writePicture(m_dir.filePath("b.bmp"), QSize(33, 17), Qt::yellow);
    testsupport::writePicture(m_dir.filePath("bmp-in-disguise.jpg"), QSize(33, 17), Qt::yellow, "BMP");
    const QString path = file.startsWith('/') ? file : m_dir.filePath(file);
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    QCOMPARE(p.image.size(), natural);  // small pictures are shown 1:1
    const QColor c = p.image.pixelColor(natural.width() / 2, natural.height() / 2);
    QVERIFY2(qAbs(c.red() - centre.red()) < 8 && qAbs(c.green() - centre.green()) < 8
                 && qAbs(c.blue() - centre.blue()) < 8,
             qPrintable(c.name()));
}

void tst_pictureloader::decodesNoLargerThanShown_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("shown");
    // 682.67 high, centred: its edges round to rows 43 and 725.
    QTest::newRow("jpeg wide") << "JPEG" << QSize(3000, 2000) << QSize(1024, 682);
    QTest::newRow("jpeg tall") << "JPEG" << QSize(1500, 3000) << QSize(384, 768);
    QTest::newRow("bmp") << "BMP" << QSize(2048, 1536) << QSize(1024, 768);
}

void tst_pictureloader::decodesNoLargerThanShown()
{
    QFETCH(QString, format);
    QFETCH(QSize, natural);
    QFETCH(QSize, shown);
    const QString path = m_dir.filePath("big." + format.toLower());
    QImage img(natural, QImage::Format_RGB32);
    img.fill(Qt::green);
    QVERIFY(img.save(path, format.toLatin1().constData()));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    QCOMPARE(p.image.size(), shown);
}

void tst_pictureloader::enlargesToTheZoomedSize()
{
    const QString path = m_dir.filePath("small.jpg");
    testsupport::writePicture(path, QSize(800, 300), Qt::white);
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(true));
    QCOMPARE(p.natural, QSize(800, 300));
    QCOMPARE(p.image.size(), QSize(1024, 384));
}

void tst_pictureloader::turnsPicturesUpright_data()
{
    // Stored with a colour in each quarter: red top left, green top right,
    // blue bottom right, yellow bottom left. The corners columns name the
    // colours the upright picture has there, clockwise from its top left.
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QStringList>("corners");
    QTest::newRow("quarter clockwise, fits the screen")
        << QSize(60, 40) << 6 << QSize(40, 60) << QSize(40, 60) << QStringList{"yellow", "red", "green", "blue"};
    QTest::newRow("quarter clockwise, larger than the screen")
        << QSize(2000, 1500) << 6 << QSize(1500, 2000) << QSize(576, 768)
        << QStringList{"yellow", "red", "green", "blue"};
    QTest::newRow("quarter counter-clockwise, larger than the screen")
        << QSize(2000, 1500) << 8 << QSize(1500, 2000) << QSize(576, 768)
        << QStringList{"green", "blue", "yellow", "red"};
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
    paint.fillRect(0, 0, w / 2, h / 2, Qt::red);
    paint.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    paint.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::blue);
    paint.fillRect(0, h / 2, w / 2, h - h / 2, Qt::yellow);
    paint.end();
    const QString path = m_dir.filePath(QStringLiteral("turned-%1.jpg").arg(QTest::currentDataTag()));
    testsupport::writeFile(path, withExifOrientation(jpegBytes(img), quint16(orientation)));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, natural);
    QCOMPARE(p.image.size(), shown);
    // The middle of each quarter, clockwise from the top left.
    const QPoint at[] = {{shown.width() / 4, shown.height() / 4},
                         {shown.width() * 3 / 4, shown.height() / 4},
                         {shown.width() * 3 / 4, shown.height() * 3 / 4},
                         {shown.width() / 4, shown.height() * 3 / 4}};
    for (int i = 0; i < 4; ++i) {
        const QColor want = corners[i] == "red"     ? QColor(Qt::red)
                          : corners[i] == "green" ? QColor(Qt::green)
                          : corners[i] == "blue"  ? QColor(Qt::blue)
                                                  : QColor(Qt::yellow);
        const QColor got = p.image.pixelColor(at[i]);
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
    QVERIFY2(QImage(path).pixelColor(2, 5).alpha() == 0, "fixture lost its transparency");
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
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
    QTest::newRow("bmp cut short") << "bmp short" << int(platform::ErrInvalidPicture);
    QTest::newRow("bmp claims 65000 x 65000") << "bmp huge" << int(platform::ErrInvalidPicture);
    QTest::newRow("bmp size beyond any arithmetic") << "bmp absurd" << int(platform::ErrInvalidPicture);
    QTest::newRow("gif claims 65000 x 65000") << "gif huge" << int(platform::ErrOutOfMemory);
    QTest::newRow("a folder") << "folder" << int(platform::ErrPathFileAccess);
    QTest::newRow("a pipe") << "fifo" << int(platform::ErrPathFileAccess);
}

void tst_pictureloader::badFilesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    const QString path = m_dir.filePath("bad-" + QString(kind).replace(' ', '-') + ".jpg");
    QFile::remove(path);
    if (kind == "missing folder") {
        testsupport::writeFile(m_dir.filePath("plain"), "x");
        const platform::LoadedPicture p = loadPicture(m_dir.filePath("plain/a.jpg"));
        QCOMPARE(p.error, error);
        return;
    }
    if (kind == "empty")
        testsupport::writeFile(path, QByteArray());
    else if (kind == "random") {
        QByteArray junk(4096, '\0');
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
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == "bmp huge")
        testsupport::writeFile(path, bmpHeaderOnly(65000, 65000));
    else if (kind == "bmp absurd")
        testsupport::writeFile(path, bmpHeaderOnly(0x7fffffff, -0x7fffffff));
    else if (kind == "gif huge")
        testsupport::writeFile(path, gifHeaderOnly(65000, 65000));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);

    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, error);
    QVERIFY(p.image.isNull());
}

void tst_pictureloader::truncatedJpegShowsWhatDecodes()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QByteArray full = jpegBytes(img);
    const QString path = m_dir.filePath("cut.jpg");
    testsupport::writeFile(path, full.left(full.size() * 2 / 3));
    const platform::LoadedPicture p = loadPicture(path, shownOn1024(false));
    QCOMPARE(p.error, 0);
    QCOMPARE(p.natural, QSize(400, 300));
    QVERIFY(p.image.pixelColor(200, 10).red() > 200);  // the top decoded
}

void tst_pictureloader::unreadableFileIsPermissionDenied()
{
    LUMIVANE_RERUN_AS_NOBODY("unreadableFileIsPermissionDenied");
    const QString path = testsupport::sharedTestDir(m_dir.path()) + "/locked.jpg";
    testsupport::writePicture(path, QSize(10, 10));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    QCOMPARE(loadPicture(path).error, int(platform::ErrPermissionDenied));
}

void tst_pictureloader::emptyPathIsAnEmptyPicture()
{
    const platform::LoadedPicture p = loadPicture(QString(), shownOn1024(true));
    QCOMPARE(p.error, 0);
    QVERIFY(p.image.isNull());
    QCOMPARE(p.natural, QSize());
}

QTEST_MAIN(tst_pictureloader)
#include "tst_pictureloader.moc"
