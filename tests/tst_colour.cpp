// Pictures shown in their own colours: what the loader shows for pictures
// that name their colour space, against what littleCMS itself makes of the
// same pixels.
#include "ColourFixtures.h"
#include "TestSupport.h"
#include "platform/ColourConvert.h"
#include "platform/PictureLoader.h"
#include "platform/ScreenProfile.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

#include <lcms2.h>

using namespace colourfix;
// Lets ConvertPath be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::ConvertPath)

namespace {

// Every channel of every pixel within `levels`; the first miss in words.
QString differs(const QImage &shown, const QImage &expected, int levels)
{
    // A size mismatch is reported before any pixel is compared.
    if (shown.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(shown.width()).arg(shown.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            // Each channel may differ by up to `levels`, and alpha is ignored; with levels 2, 130
            // against 132 passes and 130 against 133 fails.
            if (std::abs(qRed(a) - qRed(b)) > levels || std::abs(qGreen(a) - qGreen(b)) > levels
                || std::abs(qBlue(a) - qBlue(b)) > levels)
                return QStringLiteral("at %1,%2 shown (%3,%4,%5), expected (%6,%7,%8)")
                    .arg(x).arg(y).arg(qRed(a)).arg(qGreen(a)).arg(qBlue(a))
                    .arg(qRed(b)).arg(qGreen(b)).arg(qBlue(b));
        }
    }
    return {};
}

// The test card's RGB pixels as an image.
QImage cardImage(QSize size)
{
    // card(size, 3) holds packed RGB bytes, row by row, three per pixel; in a 64-wide card, pixel
    // (1, 2) starts at (2 * 64 + 1) * 3 = 387.
    const QByteArray s = card(size, 3);
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const auto *p = reinterpret_cast<const uchar *>(s.constData()) + (y * size.width() + x) * 3;
            img.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return img;
}

// A profile littleCMS refuses: a header that says RGB, and nothing behind.
QByteArray brokenProfile()
{
    // Filled with a constant byte; offset 16 holds the ICC colour space field and offset 36 the
    // ICC header signature, so only the header looks valid and everything behind it is filler.
    QByteArray p(400, '\x5A');
    p.replace(16, 4, "RGB ");
    p.replace(36, 4, "acsp");
    return p;
}

// A v4 BMP (the 108-byte header, no room for a profile) of a v5 one.
QByteArray asV4(QByteArray v5)
{
    // Drops the last 16 bytes of the 124-byte v5 header, which follows the 14-byte file header.
    // Then the header size at offset 14 becomes 108, the pixel offset at offset 10 becomes 122 and
    // the file size at offset 2 is updated. Pixels must follow the header directly, as they do in
    // the v5 files without a profile that the callers pass.
    v5.remove(14 + 108, 124 - 108);
    qToLittleEndian<quint32>(108, v5.data() + 14);
    qToLittleEndian<quint32>(14 + 108, v5.data() + 10);
    qToLittleEndian<quint32>(quint32(v5.size()), v5.data() + 2);
    return v5;
}

platform::LoadedPicture load(const QString &path)
{
    // The size callback returns the natural size, so nothing is scaled and pixels compare one for
    // one with the expected image.
    return platform::loadPicture(path, [](QSize n) { return QSizeF(n); });
}

// The same for a file of these bytes.
platform::LoadedPicture loadBytes(const QByteArray &file)
{
    // The folder and its file are removed when this returns; the loaded picture is returned by
    // value.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    testsupport::writeFile(path, file);
    return load(path);
}

// The X server's connection and root, when the tests run on X11.
xcb_connection_t *x11()
{
    // Null on any platform other than X11, which rootWindowProfileIsFollowed uses to skip.
    auto *x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x ? x->connection() : nullptr;
}

xcb_atom_t atomOf(xcb_connection_t *c, const QByteArray &name)
{
    // only_if_exists is 0, so the atom is created if the server lacks it; the reply is allocated
    // by xcb and freed with free, and a missing reply gives XCB_ATOM_NONE.
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

void setRootProperty(const QByteArray &name, const QByteArray *value)
{
    xcb_connection_t *c = x11();
    // The root window of the first screen in the connection's setup.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t a = atomOf(c, name);
    // A non-null value replaces the property with the bytes as 8-bit CARDINAL data; a null value
    // deletes the property.
    if (value)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, a, XCB_ATOM_CARDINAL, 8, uint32_t(value->size()),
                            value->constData());
    else
        xcb_delete_property(c, root, a);
    // Sends the request now, so the server has the change before the test waits for the program to
    // notice it.
    xcb_flush(c);
}

}  // namespace

// init clears the screen profile before every test function, so one case's screen never carries
// into the next.
class tst_colour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { platform::setScreenProfile({}); }
    void cleanupTestCase() { platform::setScreenProfile({}); }
    void showsTheFilesColours_data();
    void showsTheFilesColours();
    void untaggedOnPlainScreenIsUnchanged_data();
    void untaggedOnPlainScreenIsUnchanged();
    void issueTableRows_data();
    void issueTableRows();
    void convertsOnlyWhereNeeded_data();
    void convertsOnlyWhereNeeded();
    void profileChunksAreAssembled_data();
    void profileChunksAreAssembled();
    void screenPropertyNames_data();
    void screenPropertyNames();
    void rootWindowProfileIsFollowed();
};

// The fixtures' profiles are real profiles: an empty one would be sRGB and
// make the cases below compare sRGB with sRGB.
void tst_colour::initTestCase()
{
    // Each fixture must open in littleCMS; a null handle fails the whole case before any row runs.
    const QByteArray profiles[] = {adobeRgb(), proPhoto(), srgb(), grey(1.0), cmyk()};
    for (const QByteArray &p : profiles) {
        cmsHPROFILE h = cmsOpenProfileFromMem(p.constData(), cmsUInt32Number(p.size()));
        QVERIFY(h);
        cmsCloseProfile(h);
    }
}

void tst_colour::showsTheFilesColours_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("source");   // what littleCMS is given for the file's pixels
    QTest::addColumn<QByteArray>("screen");
    // Selects the perceptual rendering intent for the expected transform; false is used for the
    // RGB rows.
    QTest::addColumn<bool>("perceptual");
    QTest::addColumn<bool>("rawPixels");      // the expected pixels start from libjpeg's own decode

    // The BMP and GIF rows use cardImage, while the JPEG rows encode the same card as raw samples.
    const QSize size(64, 48);
    const QImage cardRgb = cardImage(size);
    const QByteArray rgbSamples = card(size, 3);
    const QByteArray adobe = adobeRgb(), romm = proPhoto(), gray = grey(1.0), press = cmyk();

    // JPEG is lossy, so rawPixels is true and the expected image starts from libjpeg's decode of
    // the file rather than from the card; an empty screen is the plain screen.
    QTest::newRow("jpeg Adobe RGB") << jpeg(size, 3, rgbSamples, adobe) << adobe << QByteArray() << false << true;
    QTest::newRow("jpeg ProPhoto") << jpeg(size, 3, rgbSamples, romm) << romm << QByteArray() << false << true;
    {
        // The profile's marker ends the decoder's first read of 64 KiB, as
        // behind a camera's large EXIF block: its length is in the next.
        QByteArray late = jpeg(size, 3, rgbSamples, adobe);
        // The inserted comment marker adds pad + 2 bytes: two for the marker, two for its length
        // field, which counts itself, and pad - 2 of filler. If the APP2 marker was at index i, it
        // moves to i + pad + 2 = 65534, so its two bytes end the first 65536-byte read and its
        // length lies in the next one.
        const int pad = 65532 - int(late.indexOf("\xFF\xE2"));
        late.insert(2, QByteArray("\xFF\xFE", 2) + char(pad >> 8) + char(pad & 0xFF) + QByteArray(pad - 2, 'x'));
        QTest::newRow("jpeg Adobe RGB, its marker at the end of the first read")
            << late << adobe << QByteArray() << false << true;
    }
    // Split over markers of 200 bytes, as some writers do.
    QTest::newRow("jpeg ProPhoto in many chunks")
        << jpeg(size, 3, rgbSamples, romm, false, 200) << romm << QByteArray() << false << true;
    QTest::newRow("jpeg grey, linear gamma") << jpeg(size, 1, card(size, 1), gray) << gray << QByteArray() << false
                                             << true;
    // Both CMYK rows use the perceptual intent for the expected transform.
    QTest::newRow("jpeg CMYK with profile") << jpeg(size, 4, card(size, 4), press) << press << QByteArray() << true
                                            << true;
    QTest::newRow("jpeg CMYK with profile, Adobe RGB screen")
        << jpeg(size, 4, card(size, 4), press) << press << adobe << true << true;
    // No profile in the file; the EXIF note alone must make the loader treat the pixels as Adobe
    // RGB.
    QTest::newRow("jpeg EXIF R03 is Adobe RGB") << jpeg(size, 3, rgbSamples, {}, true) << adobe << QByteArray()
                                                << false << true;
    // The last two arguments are the chunk size and the little-endian EXIF layout.
    QTest::newRow("jpeg EXIF R03, little-endian") << jpeg(size, 3, rgbSamples, {}, true, 65519, true) << adobe
                                                  << QByteArray() << false << true;
    // A profile in the file is the truth; the EXIF note only stands in.
    QTest::newRow("jpeg profile beats EXIF R03") << jpeg(size, 3, rgbSamples, romm, true) << romm << QByteArray()
                                                 << false << true;
    // A profile littleCMS refuses leaves the file untagged, so the expected image is the sRGB
    // pixels converted for the Adobe RGB screen.
    QTest::newRow("jpeg broken profile is sRGB") << jpeg(size, 3, rgbSamples, brokenProfile()) << QByteArray()
                                                 << adobe << false << true;
    // Padding pushes the profile past the 4 MiB limit, so it is ignored.
    QTest::newRow("jpeg profile over 4 MiB is sRGB")
        << jpeg(size, 3, rgbSamples, romm + QByteArray(4 << 20, '\0')) << QByteArray() << adobe << false << true;
    // A one-channel profile does not fit three-channel pixels, so it is ignored.
    QTest::newRow("jpeg grey profile on colour is sRGB") << jpeg(size, 3, rgbSamples, gray) << QByteArray() << adobe
                                                         << false << true;
    QTest::newRow("jpeg untagged, Adobe RGB screen") << jpeg(size, 3, rgbSamples) << QByteArray() << adobe << false
                                                     << true;
    QTest::newRow("jpeg Adobe RGB on Adobe RGB screen") << jpeg(size, 3, rgbSamples, adobe) << adobe << adobe
                                                        << false << true;
    // BMP is lossless, so rawPixels is false and the expected pixels come from the card itself.
    QTest::newRow("bmp v5 embedded Adobe RGB")
        << bmpV5(cardRgb, 0x4D424544, adobe) << adobe << QByteArray() << false << false;
    QTest::newRow("bmp v5 broken embedded profile is sRGB")
        << bmpV5(cardRgb, 0x4D424544, brokenProfile()) << QByteArray() << romm << false << false;
    {
        // Calibrated RGB with Adobe RGB's colorants (as seen from D50).
        cmsHPROFILE h = cmsOpenProfileFromMem(adobe.constData(), cmsUInt32Number(adobe.size()));
        // Nine doubles: the X, Y and Z of the red, green and blue colorants read from the Adobe
        // RGB profile, written into the BMP as its endpoints.
        double ends[9];
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int i = 0; i < 3; ++i) {
            const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(h, tags[i]));
            ends[i * 3] = xyz->X;
            ends[i * 3 + 1] = xyz->Y;
            ends[i * 3 + 2] = xyz->Z;
        }
        cmsCloseProfile(h);
        // 563 / 256 = 2.19921875 is the gamma written into the file.
        QTest::newRow("bmp v5 calibrated RGB") << bmpV5(cardRgb, 0, {}, ends, 563.0 / 256) << adobe << QByteArray()
                                               << false << false;
        // The same in the v4 header of 108 bytes, which has no room for a
        // profile of its own.
        QTest::newRow("bmp v4 calibrated RGB") << asV4(bmpV5(cardRgb, 0, {}, ends, 563.0 / 256)) << adobe
                                               << QByteArray() << false << false;
    }
    {
        // Writers that give each primary's chromaticity x, y, z (adding up
        // to 1, no white in them) and the file's gamma 1/2.2 or the
        // display's 2.2, as ImageMagick and the BMP test suite do: sRGB's
        // own figures are sRGB, others meet D65 white and a gamma of 2.2.
        const double srgbXyz[9] = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
        // The three triples of each table each add up to 1; the two tables differ only in the
        // green primary.
        const double adobeXyz[9] = {0.64, 0.33, 0.03, 0.21, 0.71, 0.08, 0.15, 0.06, 0.79};
        const QPointF adobePrimaries[3] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
        // D65 white, the same primaries as x and y, and a gamma of 2.2: what the loader must build
        // from these chromaticities.
        const QByteArray adobe22 = rgbProfile({0.3127, 0.3290}, adobePrimaries, 2.2);
        // An empty source means no conversion on the plain screen, so the card must come out
        // unchanged.
        QTest::newRow("bmp v4 sRGB chromaticities, file gamma 1/2.2, is sRGB")
            << asV4(bmpV5(cardRgb, 0, {}, srgbXyz, 1 / 2.2)) << QByteArray() << QByteArray() << false << false;
        QTest::newRow("bmp v5 sRGB chromaticities, display gamma 2.2, is sRGB")
            << bmpV5(cardRgb, 0, {}, srgbXyz, 2.2) << QByteArray() << QByteArray() << false << false;
        QTest::newRow("bmp v4 Adobe RGB chromaticities, file gamma 1/2.2")
            << asV4(bmpV5(cardRgb, 0, {}, adobeXyz, 1 / 2.2)) << adobe22 << QByteArray() << false << false;
        QTest::newRow("bmp v5 Adobe RGB chromaticities, display gamma 2.2")
            << bmpV5(cardRgb, 0, {}, adobeXyz, 2.2) << adobe22 << QByteArray() << false << false;
    }
    {
        // Writers that say "calibrated" and leave the endpoints at zero:
        // there is no colour space in that, so the picture is sRGB.
        const double none[9] = {};
        // The ProPhoto screen means any wrong guess of a colour space would show as a miss.
        QTest::newRow("bmp v5 calibrated RGB without endpoints is sRGB")
            << bmpV5(cardRgb, 0, {}, none, 2.2) << QByteArray() << romm << false << false;
    }
    QTest::newRow("bmp v5 sRGB, Adobe RGB screen") << bmpV5(cardRgb, 0x73524742) << QByteArray() << adobe << false
                                                   << false;
    // The profile is carried in the GIF's ICCRGBG1012 application extension.
    QTest::newRow("gif ICCRGBG1012 ProPhoto") << gif(cardRgb, romm) << romm << QByteArray() << false << false;
    QTest::newRow("gif untagged, ProPhoto screen") << gif(cardRgb, {}) << QByteArray() << romm << false << false;
}

void tst_colour::showsTheFilesColours()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, screen);
    QFETCH(bool, perceptual);
    QFETCH(bool, rawPixels);
    QVERIFY(!file.isEmpty());

    // Set before loading, because the loader converts to the screen profile in effect when the
    // picture loads.
    platform::setScreenProfile(screen);
    const platform::LoadedPicture p = loadBytes(file);
    QCOMPARE(p.error, 0);
    const QImage pixels = rawPixels ? decodedRaw(file) : cardImage(QSize(64, 48));
    // The expected image is littleCMS's own transform of the same pixels, compared with a
    // tolerance of 2 levels.
    const QImage expected = transformed(pixels, source, screen, perceptual);
    const QString miss = differs(p.image, expected, 2);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

void tst_colour::untaggedOnPlainScreenIsUnchanged_data()
{
    QTest::addColumn<QByteArray>("file");
    const QSize size(64, 48);
    QTest::newRow("jpeg untagged") << jpeg(size, 3, card(size, 3));
    QTest::newRow("jpeg grey untagged") << jpeg(size, 1, card(size, 1));
    QTest::newRow("jpeg tagged sRGB") << jpeg(size, 3, card(size, 3), srgb());
    QTest::newRow("bmp v5 sRGB") << bmpV5(cardImage(size), 0x73524742);
    QTest::newRow("gif untagged") << gif(cardImage(size), {});
}

void tst_colour::untaggedOnPlainScreenIsUnchanged()
{
    QFETCH(QByteArray, file);
    const platform::LoadedPicture p = loadBytes(file);
    QCOMPARE(p.error, 0);
    // JPEG files are recognised by their first two bytes; only they need libjpeg's decode as the
    // reference.
    const QImage expected = file.startsWith("\xFF\xD8") ? decodedRaw(file) : cardImage(QSize(64, 48));
    // An exact comparison with no tolerance: no conversion may touch these pixels at all.
    QCOMPARE(p.image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

// The issue's three rows: a flat (60, 130, 200) JPEG.
void tst_colour::issueTableRows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<QColor>("expected");  // littleCMS's figures
    const QSize size(16, 16);
    QByteArray flat;
    // 256 pixels, each the bytes (60, 130, 200).
    for (int i = 0; i < 16 * 16; ++i)
        flat += QByteArray("\x3C\x82\xC8", 3);
    // The expected colours are littleCMS's figures for this flat colour; each channel may differ
    // by up to 2.
    QTest::newRow("Adobe RGB (1998)") << jpeg(size, 3, flat, adobeRgb()) << QByteArray() << QColor(0, 131, 204);
    QTest::newRow("ProPhoto (ROMM)") << jpeg(size, 3, flat, proPhoto()) << QByteArray() << QColor(0, 159, 218);
    QTest::newRow("none, Adobe RGB monitor") << jpeg(size, 3, flat) << adobeRgb() << QColor(88, 129, 196);
}

void tst_colour::issueTableRows()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, screen);
    QFETCH(QColor, expected);
    platform::setScreenProfile(screen);
    const platform::LoadedPicture p = loadBytes(file);
    QCOMPARE(p.error, 0);
    // The centre pixel; the picture is flat, so any pixel would do.
    const QColor shown = p.image.pixelColor(8, 8);
    // Printed on a pass as well, so the actual figures can be compared with the table.
    qInfo("shown (%d, %d, %d)", shown.red(), shown.green(), shown.blue());
    QVERIFY2(std::abs(shown.red() - expected.red()) <= 2 && std::abs(shown.green() - expected.green()) <= 2
                 && std::abs(shown.blue() - expected.blue()) <= 2,
             qPrintable(QStringLiteral("shown (%1, %2, %3)").arg(shown.red()).arg(shown.green()).arg(shown.blue())));
}

// Same colour spaces cost nothing; two matrix profiles take the fast
// tables (half of littleCMS's time on a screen of pixels); the rest goes
// through littleCMS.
void tst_colour::convertsOnlyWhereNeeded_data()
{
    using P = platform::ConvertPath;
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<P>("path");
    const QByteArray adobe = adobeRgb(), romm = proPhoto();
    // An empty profile on either side means sRGB, so these rows need no conversion.
    QTest::newRow("untagged, plain screen") << QByteArray() << QByteArray() << P::None;
    QTest::newRow("sRGB profile, plain screen") << srgb() << QByteArray() << P::None;
    QTest::newRow("untagged, sRGB-profiled screen") << QByteArray() << srgb() << P::None;
    QTest::newRow("Adobe RGB on Adobe RGB") << adobe << adobeRgb() << P::None;
    // Two matrix profiles, the file's and the screen's, take the fast tables.
    QTest::newRow("Adobe RGB, plain screen") << adobe << QByteArray() << P::Tables;
    QTest::newRow("untagged, ProPhoto screen") << QByteArray() << romm << P::Tables;
    // Grey and CMYK are not RGB matrix profiles, so they go through littleCMS.
    QTest::newRow("grey profile") << grey(1.0) << QByteArray() << P::LittleCms;
    QTest::newRow("CMYK profile") << cmyk() << QByteArray() << P::LittleCms;
    // A broken profile counts as untagged, so on a plain screen nothing is converted.
    QTest::newRow("broken profile, plain screen") << brokenProfile() << QByteArray() << P::None;
}

void tst_colour::convertsOnlyWhereNeeded()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, screen);
    QFETCH(platform::ConvertPath, path);
    QCOMPARE(platform::convertPathOf(source, screen), path);
}

void tst_colour::profileChunksAreAssembled_data()
{
    QTest::addColumn<QList<QByteArray>>("markers");
    QTest::addColumn<QByteArray>("expected");
    // Each marker is the 12-byte "ICC_PROFILE" name with its terminating zero, a sequence number
    // counted from 1, the chunk count, then the data.
    auto chunk = [](int seq, int count, const QByteArray &data) {
        return QByteArray("ICC_PROFILE\0", 12) + char(seq) + char(count) + data;
    };
    QTest::newRow("one") << QList<QByteArray>{chunk(1, 1, "abc")} << QByteArray("abc");
    QTest::newRow("out of order") << QList<QByteArray>{chunk(2, 3, "b"), chunk(3, 3, "c"), chunk(1, 3, "a")}
                                  << QByteArray("abc");
    QTest::newRow("other APP2 ignored") << QList<QByteArray>{QByteArray("FPXR\0\0\0\0\0\0\0\0\0\0x", 15),
                                                             chunk(1, 1, "abc")}
                                        << QByteArray("abc");
    // A gap, a repeated number, disagreeing counts or a number of zero each make the whole profile
    // empty.
    QTest::newRow("one missing") << QList<QByteArray>{chunk(1, 3, "a"), chunk(3, 3, "c")} << QByteArray();
    QTest::newRow("repeated") << QList<QByteArray>{chunk(1, 2, "a"), chunk(1, 2, "a")} << QByteArray();
    QTest::newRow("counts disagree") << QList<QByteArray>{chunk(1, 2, "a"), chunk(2, 3, "b")} << QByteArray();
    QTest::newRow("number zero") << QList<QByteArray>{chunk(0, 1, "a")} << QByteArray();
    QList<QByteArray> big;
    // 65519 bytes is the most one marker can carry: 65535, less 2 for the length field and 14 for
    // the header. 65 chunks of that are 4,258,735 bytes, over 4 MiB (4,194,304).
    for (int i = 1; i <= 65; ++i)
        big << chunk(i, 65, QByteArray(65519, 'x'));
    QTest::newRow("over 4 MiB") << big << QByteArray();
}

void tst_colour::profileChunksAreAssembled()
{
    QFETCH(QList<QByteArray>, markers);
    QFETCH(QByteArray, expected);
    platform::IccChunks chunks;
    for (const QByteArray &m : markers)
        chunks.add(m);
    QCOMPARE(chunks.profile(), expected);
}

void tst_colour::screenPropertyNames_data()
{
    QTest::addColumn<int>("monitor");
    QTest::addColumn<QByteArray>("name");
    // Monitor 0 has no suffix; monitor n adds "_n".
    QTest::newRow("first") << 0 << QByteArray("_ICC_PROFILE");
    QTest::newRow("second") << 1 << QByteArray("_ICC_PROFILE_1");
    QTest::newRow("fourth") << 3 << QByteArray("_ICC_PROFILE_3");
}

void tst_colour::screenPropertyNames()
{
    QFETCH(int, monitor);
    QFETCH(QByteArray, name);
    QCOMPARE(platform::screenProfileProperty(monitor), name);
}

// On an X server: the root window's profile is read at the start, and
// followed as a colour daemon changes and removes it.
void tst_colour::rootWindowProfileIsFollowed()
{
    // Skips on any platform but X11; the tst_colour_x11 run provides an X server.
    if (!x11())
        QSKIP("needs an X server (run as tst_colour_x11)");
    const QByteArray adobe = adobeRgb(), romm = proPhoto();
    // Set before watching begins, so the profile must be read at the start rather than learnt from
    // a change.
    setRootProperty("_ICC_PROFILE", &adobe);
    platform::watchScreenProfile(QGuiApplication::primaryScreen());
    QCOMPARE(platform::screenProfile(), adobe);

    const QSize size(64, 48);
    const QByteArray file = jpeg(size, 3, card(size, 3));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("untagged.jpg"));
    testsupport::writeFile(path, file);
    // An untagged picture on an Adobe RGB screen is converted from sRGB to the screen's profile.
    QString miss = differs(load(path).image, transformed(decodedRaw(file), {}, adobe), 2);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    setRootProperty("_ICC_PROFILE", &romm);
    // QTRY_COMPARE keeps processing events while it waits, so the property-change notification can
    // reach the watcher.
    QTRY_COMPARE(platform::screenProfile(), romm);
    miss = differs(load(path).image, transformed(decodedRaw(file), {}, romm), 2);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    setRootProperty("_ICC_PROFILE", nullptr);
    // With the property gone, the screen is plain again and the picture must load unconverted,
    // compared exactly.
    QTRY_VERIFY(platform::screenProfile().isEmpty());
    QCOMPARE(load(path).image, decodedRaw(file));
}

// Creates a GUI application object, which qGuiApp, the primary screen and the X11 connection
// depend on.
QTEST_MAIN(tst_colour)
#include "tst_colour.moc"
