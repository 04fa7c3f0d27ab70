// The finished program, seen from outside: each case copies the built
// program into a folder of its own, writes a Lumivane.ini beside it, starts
// it on a private Xvfb screen of 1024 x 768, presses keys with xdotool and
// reads the screen back with ImageMagick's `import`. Pictures are flat
// colours, so one pixel tells which picture is on the screen.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <iterator>
#include <memory>
#include <optional>
#include "E2eShow.h"
#include "ScreenCheck.h"
#include "XDesktop.h"

namespace {

using screencheck::checkLayout;
using screencheck::kScreenH;
using screencheck::kScreenW;
using screencheck::near;
using screencheck::rgbText;
using e2e::settingsBytes;
using e2e::Window;

const QPoint kCentre(kScreenW / 2, kScreenH / 2);

using e2e::kStartTimeoutMs;

using namespace screencheck::colours;
const QList<e2e::Picture> kRedGreenBlue = {
    {QStringLiteral("a.jpg"), kRed}, {QStringLiteral("b.jpg"), kGreen}, {QStringLiteral("c.jpg"), kBlue}};

// The dialogs at 96 dots per inch, places relative to the dialog's corner.
const QSize kChooserSize(581, 320);
const QRect kChooserFolders(16, 56, 225, 186);
const QRect kChooserFiles(248, 56, 313, 188);
const QPoint kChooserOK(176 + 48, 288 + 12);
const QSize kSetupSize(633, 145);
const QPoint kSetupOK(8 + 48, 112 + 12);
const QPoint kSetupExit(528 + 48, 112 + 12);
const QPoint kSetupHelp(320 + 48, 112 + 12);
const QPoint kSetupAbout(424 + 48, 112 + 12);
const QRect kSetupZoom(120, 78, 97, 17);
const QPoint kSetupSeconds(224 + 12, 76 + 9);

// A drawn dialog: mostly light, with dark text on it. Qt maps a window a
// moment before it paints it. Returns what is wrong, or nothing.
QString looksUndrawn(const QImage &area)
{
    int light = 0;
    int dark = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const int v = qGray(area.pixel(x, y));
            light += v > 180;
            dark += v < 80;
        }
    }
    if (light * 2 >= area.width() * area.height() && dark >= 20)
        return {};
    return QStringLiteral("%1 light and %2 dark pixels").arg(light).arg(dark);
}

// The lines of text in a white list box: runs of pixel rows that hold ink,
// with a white row between one line and the next. Thin strokes are
// smoothed to mid grey, so anything well short of white is ink.
int textLines(const QImage &area)
{
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < area.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < area.width() && !dark; ++x)
            dark = qGray(area.pixel(x, y)) < 160;
        lines += dark && !inLine;
        inLine = dark;
    }
    return lines;
}

}  // namespace

class tst_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstPicturePlacement_data();
    void firstPicturePlacement();
    void resumesAfterSavedPicture_data();
    void resumesAfterSavedPicture();
    void advancesAtOnce_data();
    void advancesAtOnce();
    void pauseStopsAndResumes_data();
    void pauseStopsAndResumes();
    void escapeSavesAndEnds_data();
    void escapeSavesAndEnds();
    void escapeWhileALargePictureDecodes();
    void heldSpaceStopsWhenLetGo();
    void secondCopyLeavesFirstRunning_data();
    void secondCopyLeavesFirstRunning();
    void commandLine_data();
    void commandLine();
    void folderOnFirstRunSkipsTheChooser();
    void windowClassMatchesDesktopEntry();
    void openWithOnAJpegFile();
    void showIsLeftOutOfTheTaskBar();
    void badPictureReportedAndLeftOut_data();
    void badPictureReportedAndLeftOut();
    void helpStaysOpenOnEscape_data();
    void helpStaysOpenOnEscape();
    void firstRunWalksThroughDialogs_data();
    void firstRunWalksThroughDialogs();
    void setupExitSavesAndEnds_data();
    void setupExitSavesAndEnds();
    void setupMovesOnToFreshPicture_data();
    void setupMovesOnToFreshPicture();
    void deletionAsksFirst_data();
    void deletionAsksFirst();
    void aboutBoxOpensFromSetup();
    void windowsOfTheDialogs_data();
    void windowsOfTheDialogs();

private:
    // The X server and the tools.
    QByteArray tool(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        return m_x.tool(program, args, exitCode);
    }
    QList<Window> viewableWindows() { return m_show.viewableWindows(); }
    std::optional<Window> showWindow() { return m_show.showWindow(); }
    std::optional<Window> windowOfType(const QString &name, const QString &type)
    {
        return m_show.windowOfType(name, type);
    }
    std::optional<Window> splashWindow() { return m_show.splashWindow(); }
    std::optional<Window> waitForSplash();
    QString checkDialogWindow(const Window &w);
    QImage screenshot() { return m_show.screenshot(); }
    const QImage &lastShot() const { return m_show.lastShot(); }
    QRgb centreOf(const QImage &shot) const { return m_show.centreOf(shot); }
    void keepShot(const QImage &shot, const QString &label);
    [[nodiscard]] bool sendKey(const QString &windowId, const QString &key) { return m_x.sendKey(windowId, key); }
    [[nodiscard]] bool click(QPoint at, int button = 1) { return m_x.click(at, button); }
    std::optional<Window> waitForDialog(const QString &title, QSize size, QString *why,
                                        int timeoutMs = kStartTimeoutMs);
    bool waitForNoWindow(const QString &title, const QString &type, int timeoutMs);

    // One case's folders and program.
    QString picDir() const { return m_case.filePath(m_picSub); }
    QString trashDir() const { return m_case.filePath(QStringLiteral("home/.local/share/Trash")); }
    QString iniPath() const { return m_case.iniPath(); }
    [[nodiscard]] bool writePicture(const QString &name, QSize size, const QColor &colour)
    {
        return e2e::writePicture(QDir(picDir()).filePath(name), size, colour);
    }
    [[nodiscard]] bool writeIni(const QByteArray &bytes) { return m_case.writeIni(bytes); }
    QByteArray readIni() const { return m_case.readIni(); }
    bool waitForLockFree(int timeoutMs) { return m_show.waitForLockFree(timeoutMs); }
    // The program with `args`; its output merged unless kept apart.
    QProcess *startProgram(const QStringList &args = {}, bool separateOutput = false)
    {
        return m_case.startProgram(m_x.environment(), args, separateOutput);
    }
    static bool waitForFinished(QProcess *p, int timeoutMs) { return e2e::Show::waitForFinished(p, timeoutMs); }

    // Waiting on the screen.
    bool waitForShow(const QColor &centre, QString *why, int timeoutMs = kStartTimeoutMs)
    {
        return m_show.waitForShow(centre, why, timeoutMs);
    }
    bool waitForCentre(const QColor &colour, int timeoutMs, QString *why)
    {
        return m_show.waitForCentre(colour, timeoutMs, why);
    }

    e2e::XDesktop m_x;
    bool m_underWm = false;  // openbox runs on the X server
    QString m_shotDir;
    e2e::Case m_case;
    QString m_picSub;  // the picture folder, within the case's folder
    e2e::Show m_show{m_x, m_case, QSize(kScreenW, kScreenH)};
};

// ---------------------------------------------------------------- X server

void tst_e2e::initTestCase()
{
    const QString missing = e2e::missingProgram(
        {QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
         QStringLiteral("import")});
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("%1 is not installed; the end-to-end tests need Xvfb, xdotool, "
                                        "x11-utils and ImageMagick (the install script installs them)")
                             .arg(missing)));
    }
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");
    QVERIFY2(m_x.start(QSize(kScreenW, kScreenH)), "could not start Xvfb on any free display from :90 to :199");
    // The same cases under a real window manager, as users have one.
    m_underWm = qEnvironmentVariable("LUMIVANE_E2E_WM") == QLatin1String("openbox");
    if (m_underWm) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed (the install script installs it)");
        QVERIFY2(m_x.startOpenbox(), "openbox did not come up on the test's display");
    }

    m_shotDir = QCoreApplication::applicationDirPath()
              + (m_underWm ? QStringLiteral("/e2e-shots-openbox") : QStringLiteral("/e2e-shots"));
    QDir(m_shotDir).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotDir));
    qInfo("Xvfb on %s; screenshots go to %s", qPrintable(m_x.display()), qPrintable(m_shotDir));
}

void tst_e2e::cleanupTestCase()
{
    m_x.stop();
}

// The splash, as long as a start may take to bring it up.
std::optional<Window> tst_e2e::waitForSplash()
{
    std::optional<Window> splash;
    QElapsedTimer t;
    t.start();
    while (!(splash = splashWindow()) && t.elapsed() < kStartTimeoutMs)
        QTest::qWait(50);
    return splash;
}

void tst_e2e::keepShot(const QImage &shot, const QString &label)
{
    e2e::keepShot(shot, m_shotDir, label);
}

// A dialog of the program, once it is on the screen at its own size (an
// empty size takes any) and drawn.
std::optional<Window> tst_e2e::waitForDialog(const QString &title, QSize size, QString *why, int timeoutMs)
{
    *why = QStringLiteral("no dialog named %1 appeared").arg(title);
    QElapsedTimer t;
    t.start();
    do {
        const std::optional<Window> w = windowOfType(title, QStringLiteral("DIALOG"));
        if (w && (size.isEmpty() || w->geometry.size() == size)) {
            const QString empty = looksUndrawn(screenshot().copy(w->geometry));
            if (empty.isEmpty())
                return w;
            *why = QStringLiteral("the dialog %1 looks empty: %2").arg(title, empty);
        } else if (w) {
            *why = QStringLiteral("the dialog %1 is %2x%3, not %4x%5")
                       .arg(title)
                       .arg(w->geometry.width())
                       .arg(w->geometry.height())
                       .arg(size.width())
                       .arg(size.height());
        }
        QTest::qWait(100);
    } while (t.elapsed() < timeoutMs);
    return std::nullopt;
}

bool tst_e2e::waitForNoWindow(const QString &title, const QString &type, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (windowOfType(title, type)) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// ---------------------------------------------------------------- a case

void tst_e2e::init()
{
    QVERIFY(m_case.make());
    m_picSub = QStringLiteral("pics");
    m_show.forgetShot();
}

void tst_e2e::cleanup()
{
    if (QTest::currentTestFailed()) {
        if (m_x.display().size())
            screenshot();
        if (!lastShot().isNull())
            keepShot(lastShot(), QStringLiteral("FAILED"));
    }
    m_case.end(QTest::currentTestFailed());
}

// ---------------------------------------------------------------- the cases

void tst_e2e::firstPicturePlacement_data()
{
    screencheck::addPlacementRows();
}

void tst_e2e::firstPicturePlacement()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, zoom);
    QFETCH(QRect, expected);

    QVERIFY(writePicture(file, size, kRed));
    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(-1, zoom, 30, picDir(), 0), kRed);
    QVERIFY2(started, qPrintable(started.why));

    // A late repaint may still be on its way; the layout must settle.
    QString wrong;
    QElapsedTimer t;
    t.start();
    do {
        wrong = checkLayout(screenshot(), expected, kRed);
    } while (!wrong.isEmpty() && t.elapsed() < 3000);
    keepShot(lastShot(), QStringLiteral("shown"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void tst_e2e::resumesAfterSavedPicture_data()
{
    QTest::addColumn<int>("nextPic");
    QTest::addColumn<QColor>("first");

    // The list is apple, Banana, cherry: names compared without case.
    QTest::newRow("no saved picture: entry 0") << -1 << kRed;
    QTest::newRow("saved 0: entry 1") << 0 << kGreen;
    QTest::newRow("saved last: back to entry 0") << 2 << kRed;
}

void tst_e2e::resumesAfterSavedPicture()
{
    QFETCH(int, nextPic);
    QFETCH(QColor, first);

    QVERIFY(writePicture(QStringLiteral("apple.jpg"), QSize(200, 200), kRed));
    QVERIFY(writePicture(QStringLiteral("Banana.bmp"), QSize(200, 200), kGreen));
    QVERIFY(writePicture(QStringLiteral("cherry.jpg"), QSize(200, 200), kBlue));
    // Neither a PNG (which sorts first) nor a text file is in the list.
    QVERIFY(writePicture(QStringLiteral("Aardvark.png"), QSize(200, 200), kWhite));
    QFile txt(QDir(picDir()).filePath(QStringLiteral("notes.txt")));
    QVERIFY(txt.open(QIODevice::WriteOnly));
    txt.close();

    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(nextPic, 0, 30, picDir(), 0), first);
    const bool shown = bool(started);
    QString why;
    keepShot(lastShot(), QStringLiteral("first"));
    QVERIFY2(shown, qPrintable(started.why));
}

void tst_e2e::advancesAtOnce_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::newRow("space") << false;
    QTest::newRow("left click") << true;
}

void tst_e2e::advancesAtOnce()
{
    QFETCH(bool, byClick);

    // 30 seconds: any change seen here is the key's or the click's doing.
    const e2e::Started started = m_show.start(picDir(), kRedGreenBlue, settingsBytes(-1, 0, 30, picDir(), 0), kRed);
    QVERIFY2(started, qPrintable(started.why));
    const Window show = started.window;
    QString why;

    // Round the list and back to its start.
    for (const QColor &next : {kGreen, kBlue, kRed}) {
        QVERIFY(byClick ? click(kCentre) : sendKey(show.id, QStringLiteral("space")));
        QVERIFY2(waitForCentre(next, 1500, &why), qPrintable(why));
    }
    keepShot(lastShot(), QStringLiteral("after-three"));
}

void tst_e2e::pauseStopsAndResumes_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("P") << "p";
    QTest::newRow("Pause") << "Pause";
}

void tst_e2e::pauseStopsAndResumes()
{
    QFETCH(QString, key);

    const QColor colours[] = {kRed, kGreen, kBlue};
    const e2e::Started started = m_show.start(picDir(), kRedGreenBlue, settingsBytes(-1, 0, 1, picDir(), 0), kRed);
    QVERIFY2(started, qPrintable(started.why));
    const Window show = started.window;
    QString why;

    QVERIFY(sendKey(show.id, key));
    // A tick may have come just before the key; what stands after it stays.
    QTest::qWait(300);
    const QRgb paused = centreOf(screenshot());
    int pausedIndex = -1;
    for (int i = 0; i < 3; ++i) {
        if (near(paused, colours[i]))
            pausedIndex = i;
    }
    QVERIFY2(pausedIndex >= 0, qPrintable(rgbText(paused)));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        const QRgb now = centreOf(screenshot());
        QVERIFY2(near(now, colours[pausedIndex]),
                 qPrintable(QStringLiteral("paused at %1, but after %2 ms the show went on to %3")
                                .arg(rgbText(paused))
                                .arg(t.elapsed())
                                .arg(rgbText(now))));
        QTest::qWait(250);
    }
    keepShot(lastShot(), QStringLiteral("paused"));

    QVERIFY(sendKey(show.id, key));
    QVERIFY2(waitForCentre(colours[(pausedIndex + 1) % 3], 3000, &why), qPrintable(why));
}

void tst_e2e::escapeSavesAndEnds_data()
{
    QTest::addColumn<int>("spaces");
    QTest::addColumn<int>("runCount");
    QTest::addColumn<int>("saved");

    // The place is the picture on the screen: entry 0, then entry 2.
    QTest::newRow("at once") << 0 << 3 << 0;
    QTest::newRow("after two spaces") << 2 << 0 << 2;
}

void tst_e2e::escapeSavesAndEnds()
{
    QFETCH(int, spaces);
    QFETCH(int, runCount);
    QFETCH(int, saved);

    const QColor colours[] = {kRed, kGreen, kBlue};
    const e2e::Started started = m_show.start(picDir(), {{QStringLiteral("a.jpg"), kRed}, {QStringLiteral("b.bmp"), kGreen}, {QStringLiteral("c.jpg"), kBlue}}, settingsBytes(-1, 0, 30, picDir(), runCount), kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;
    QString why;
    for (int i = 1; i <= spaces; ++i) {
        QVERIFY(sendKey(show.id, QStringLiteral("space")));
        QVERIFY2(waitForCentre(colours[i], 3000, &why), qPrintable(why));
    }
    keepShot(lastShot(), QStringLiteral("before-escape"));

    QVERIFY(sendKey(show.id, QStringLiteral("Escape")));
    QVERIFY2(waitForFinished(p, 5000), "the program still runs 5 s after Escape");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(readIni(), settingsBytes(saved, 0, 30, picDir(), runCount + 1));
}

void tst_e2e::escapeWhileALargePictureDecodes()
{
    // Entry 2 is a large progressive JPEG full of detail, which takes
    // seconds to decode; it is decoded after Space has put entry 1 on the
    // screen. Escape must not wait for it.
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    {
        QImage big(8000, 6000, QImage::Format_RGB32);
        quint32 s = 12345;
        for (int y = 0; y < big.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
            for (int x = 0; x < big.width(); ++x) {
                s = s * 1664525u + 1013904223u;
                line[x] = s | 0xff000000u;
            }
        }
        QImageWriter w(QDir(picDir()).filePath(QStringLiteral("c.jpg")), "jpeg");
        w.setProgressiveScanWrite(true);
        QVERIFY(w.write(big));
    }
    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(-1, 0, 30, picDir(), 4), kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;
    QString why;
    QVERIFY(sendKey(show.id, QStringLiteral("space")));
    QVERIFY2(waitForCentre(kGreen, 3000, &why), qPrintable(why));

    QElapsedTimer t;
    t.start();
    QVERIFY(sendKey(show.id, QStringLiteral("Escape")));
    const qint64 pressed = t.elapsed();
    QVERIFY2(waitForFinished(p, 10000), "the program still runs 10 s after Escape");
    const qint64 gone = t.elapsed();
    qInfo("Escape during the decode: key sent in %lld ms, program gone %lld ms after the key", pressed,
          gone - pressed);
    // Well under the decode's seconds; the program's own part is measured
    // by the show tests and the benchmark.
    QVERIFY2(gone - pressed < 500, qPrintable(QString::number(gone - pressed)));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    // Written whole, with the place of the picture on the screen.
    QCOMPARE(readIni(), settingsBytes(1, 0, 30, picDir(), 5));
}

// A large BMP of `colour` across a band in its middle, black elsewhere.
// Only the band is written: the rest of the pixels is a hole in the file,
// so the picture costs little disk, but it is read and decoded whole.
static bool writeBandedBmp(const QString &path, QSize size, const QColor &colour)
{
    const qint64 rowBytes = (size.width() * 3 + 3) / 4 * 4;
    const qint64 pixelBytes = rowBytes * size.height();
    QByteArray header(54, '\0');
    auto put = [&header](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + i] = char((v >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, quint32(54 + pixelBytes), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(size.width()), 4);
    put(22, quint32(size.height()), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, quint32(pixelBytes), 4);
    QByteArray row(rowBytes, '\0');
    for (int x = 0; x < size.width(); ++x) {
        row[3 * x] = char(colour.blue());
        row[3 * x + 1] = char(colour.green());
        row[3 * x + 2] = char(colour.red());
    }
    const int band = 64;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header) != header.size()
        || !f.seek(54 + rowBytes * ((size.height() - band) / 2)))
        return false;
    for (int i = 0; i < band; ++i) {
        if (f.write(row) != row.size())
            return false;
    }
    return f.resize(54 + pixelBytes);
}

// Space held down over pictures that take a while to decode: the show
// steps as fast as they load while the key is down, and stops when it is
// let go. The X server repeats a held key as pairs of a release and a
// press, which Qt marks as repeats only in part.
void tst_e2e::heldSpaceStopsWhenLetGo()
{
    const QColor colours[] = {kRed,          kGreen,        kBlue,         QColor(255, 255, 0),
                              QColor(0, 255, 255), QColor(255, 0, 255), kWhite, QColor(128, 0, 0),
                              QColor(0, 128, 0),   QColor(0, 0, 128),   QColor(128, 128, 0), QColor(0, 128, 128)};
    const int count = int(std::size(colours));
    for (int i = 0; i < count; ++i) {
        QVERIFY(writeBandedBmp(QDir(picDir()).filePath(QStringLiteral("%1.bmp").arg(i, 2, 10, QLatin1Char('0'))),
                               QSize(8000, 6000), colours[i]));
    }
    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(-1, 0, 30, picDir(), 2), colours[0]);
    QVERIFY2(started, qPrintable(started.why));
    const Window show = started.window;

    // Each picture's colour tells its place in the list; a step is one
    // place on, so a poll that sees a few steps at once counts them all.
    int shown = 0;
    int steps = 0;
    QElapsedTimer t;
    qint64 lastChange = 0;
    qint64 longestGap = 0;
    const auto poll = [&] {
        const QRgb centre = centreOf(screenshot());
        for (int i = 0; i < count; ++i) {
            if (near(centre, colours[i]) && i != shown) {
                steps += (i - shown + count) % count;
                shown = i;
                longestGap = qMax(longestGap, t.elapsed() - lastChange);
                lastChange = t.elapsed();
                return;
            }
        }
    };
    // Four seconds, and on a slow machine until a repeat of the key has
    // shown a picture after the press's own.
    QVERIFY(m_x.keyDown(show.id, QStringLiteral("space")));
    t.start();
    while (t.elapsed() < 4000 || (steps < 2 && t.elapsed() < 30000)) {
        poll();
        QTest::qWait(200);
    }
    QVERIFY(m_x.keyUp(QStringLiteral("space")));
    const qint64 held = t.elapsed();
    const int whileHeld = steps;
    // Until the screen has stood still for well longer than one picture
    // took to come while the key was held.
    const qint64 still = qMax<qint64>(4000, 2 * longestGap);
    lastChange = held;
    while (t.elapsed() - lastChange < still && t.elapsed() < held + 60000) {
        poll();
        QTest::qWait(200);
    }
    keepShot(lastShot(), QStringLiteral("after"));
    qInfo("Space held %lld ms: %d steps while held, %d after the release, the last %lld ms after it", held,
          whileHeld, steps - whileHeld, steps > whileHeld ? lastChange - held : 0);
    // The repeats were taken: the show went on while the key was down.
    QVERIFY2(whileHeld >= 2, qPrintable(QString::number(whileHeld)));
    // At most the step of a repeat that came as the key was let go.
    QVERIFY2(steps - whileHeld <= 1, qPrintable(QStringLiteral("%1 steps after the release").arg(steps - whileHeld)));
}

void tst_e2e::secondCopyLeavesFirstRunning_data()
{
    QTest::addColumn<bool>("withFolder");  // the second start names a folder of its own
    QTest::newRow("no argument") << false;
    QTest::newRow("a folder") << true;
}

void tst_e2e::secondCopyLeavesFirstRunning()
{
    QFETCH(bool, withFolder);
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    const QByteArray ini = settingsBytes(-1, 0, 30, picDir(), 5);
    QVERIFY(writeIni(ini));
    QVERIFY(waitForLockFree(30000));
    QProcess *first = startProgram();
    QVERIFY(first);
    QString why;
    QVERIFY2(waitForShow(kRed, &why), qPrintable(why));
    QList<QString> before;
    for (const Window &w : viewableWindows())
        before.append(w.id);

    // The same program from the same folder, as a user would start it
    // twice, or as "Open with" starts it on another folder.
    QStringList args;
    if (withFolder) {
        QVERIFY(QDir(m_case.path()).mkdir(QStringLiteral("other")));
        QImage blue(400, 300, QImage::Format_RGB32);
        blue.fill(kBlue);
        QVERIFY(blue.save(m_case.filePath(QStringLiteral("other/c.jpg")), nullptr, 95));
        args << m_case.filePath(QStringLiteral("other"));
    }
    QElapsedTimer t;
    t.start();
    QProcess *second = startProgram(args);
    QVERIFY(second);
    QVERIFY2(waitForFinished(second, 3000), "the second copy still runs after 3 s");
    qInfo("the second copy ended after %lld ms", t.elapsed());
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Silently.
    QCOMPARE(second->readAll(), QByteArray());

    // The first is untouched: same windows, same picture, and it still
    // answers keys.
    QList<QString> after;
    for (const Window &w : viewableWindows())
        after.append(w.id);
    QCOMPARE(after, before);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY2(waitForCentre(kRed, 0, &why), qPrintable(why));
    keepShot(lastShot(), QStringLiteral("first-still-shown"));
    const std::optional<Window> show = showWindow();
    QVERIFY(show);
    QVERIFY(sendKey(show->id, QStringLiteral("space")));
    QVERIFY2(waitForCentre(kGreen, 3000, &why), qPrintable(why));

    // Neither copy has saved anything; nor does a show that is killed.
    QCOMPARE(readIni(), ini);
    first->kill();
    QVERIFY(waitForFinished(first, 5000));
    QCOMPARE(readIni(), ini);
}

// In the table's arguments "@x" is the case's folder's x, given as an
// absolute path; the program starts in the case's folder, so "x" is relative.
void tst_e2e::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");     // a pattern for the whole of stdout
    QTest::addColumn<QString>("err");     // a pattern for the whole of stderr
    QTest::addColumn<bool>("early");      // answered before the lock and the settings are touched
    QTest::addColumn<QColor>("shown");    // the first picture of the show; invalid: no window at all
    QTest::addColumn<QString>("folder");  // the folder Escape saves
    QTest::addColumn<int>("next");        // the place Escape saves: the picture on the screen

    const QString usage = QStringLiteral(R"(Usage: lumivane \[FOLDER \| PICTURE\]\n[\s\S]*-h, --help[\s\S]*--version[\s\S]*)");
    const QString tryHelp = QStringLiteral(R"(\nTry 'lumivane --help' for more information\.\n)");
    const QColor none;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString() << true << none << QString() << 0;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString() << true << none << QString() << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("lumivane 1\\.0\\.35\n") << QString()
                               << true << none << QString() << 0;
    QTest::newRow("--help with a folder") << QStringList{"@pics2", "--help"} << 0 << usage << QString() << true << none
                                          << QString() << 0;
    QTest::newRow("unknown long option")
        << QStringList{"--fullscreen"} << 2 << QString() << QStringLiteral("lumivane: Unknown option 'fullscreen'\\.") + tryHelp
        << true << none << QString() << 0;
    QTest::newRow("unknown short option") << QStringList{"-x", "@pics2"} << 2 << QString()
                                          << QStringLiteral("lumivane: Unknown option 'x'\\.") + tryHelp << true << none
                                          << QString() << 0;
    QTest::newRow("two folders") << QStringList{"@pics", "@pics2"} << 2 << QString()
                                 << QStringLiteral("lumivane: one folder or picture at most") + tryHelp << true << none
                                 << QString() << 0;
    QTest::newRow("missing folder") << QStringList{"@gone"} << 2 << QString()
                                    << QStringLiteral("lumivane: /.*/gone: no such folder or picture") + tryHelp << true
                                    << none << QString() << 0;
    QTest::newRow("empty argument") << QStringList{""} << 2 << QString()
                                    << QStringLiteral("lumivane: : no such folder or picture") + tryHelp << true << none
                                    << QString() << 0;
    QTest::newRow("text file") << QStringList{"notes.txt"} << 2 << QString()
                               << QStringLiteral("lumivane: notes\\.txt: not a JPEG, BMP or GIF picture") + tryHelp
                               << true << none << QString() << 0;
    QTest::newRow("text named .jpg") << QStringList{"@fake.jpg"} << 2 << QString()
                                     << QStringLiteral("lumivane: /.*/fake\\.jpg: not a JPEG, BMP or GIF picture") + tryHelp
                                     << true << none << QString() << 0;
    // Only the picture search tells an empty folder, so this one has the lock.
    QTest::newRow("folder without pictures")
        << QStringList{"@empty"} << 2 << QString()
        << QStringLiteral("lumivane: /.*/empty: no JPEG, BMP or GIF pictures in this folder\n") << false << none << QString() << 0;

    // c (blue), d (white), e (green) in pics2; the saved show is pics (red first).
    QTest::newRow("folder") << QStringList{"@pics2"} << 0 << QString() << QString() << false << kBlue
                            << QStringLiteral("pics2") << 0;
    QTest::newRow("relative folder, unclean") << QStringList{"./pics2/../pics2/"} << 0 << QString() << QString() << false
                                              << kBlue << QStringLiteral("pics2") << 0;
    QTest::newRow("picture") << QStringList{"@pics2/d.jpg"} << 0 << QString() << QString() << false << kWhite
                             << QStringLiteral("pics2") << 1;
    QTest::newRow("relative picture, last") << QStringList{"pics2/e.bmp"} << 0 << QString() << QString() << false
                                            << kGreen << QStringLiteral("pics2") << 2;
    QTest::newRow("after --") << QStringList{"--", "@pics2/d.jpg"} << 0 << QString() << QString() << false << kWhite
                              << QStringLiteral("pics2") << 1;
    // The user named it, so its name is no reason to refuse it: it joins
    // the folder's list at the end (and stays there while the folder is
    // followed), and the show goes on with the first.
    QTest::newRow("a JPEG named .txt") << QStringList{"@pics2/c.txt"} << 0 << QString() << QString() << false
                                       << kYellow << QStringLiteral("pics2") << 3;
}

void tst_e2e::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, early);
    QFETCH(QColor, shown);
    QFETCH(QString, folder);
    QFETCH(int, next);

    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    const QDir caseDir(m_case.path());
    for (const char *sub : {"pics2", "empty"})
        QVERIFY(caseDir.mkdir(QLatin1String(sub)));
    const struct {
        const char *name;
        QColor colour;
        const char *format;
    } others[] = {{"pics2/c.jpg", kBlue, "jpeg"}, {"pics2/d.jpg", kWhite, "jpeg"}, {"pics2/e.bmp", kGreen, "bmp"},
                  {"pics2/c.txt", kYellow, "jpeg"}};
    for (const auto &o : others) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(o.colour);
        QVERIFY(img.save(caseDir.filePath(QLatin1String(o.name)), o.format, 95));
    }
    for (const char *name : {"notes.txt", "fake.jpg", "empty/readme.txt"}) {
        QFile f(caseDir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a picture\n") > 0);
    }
    const QByteArray ini = settingsBytes(-1, 0, 30, picDir(), 7);
    QVERIFY(writeIni(ini));
    QVERIFY(waitForLockFree(30000));
    for (QString &a : args) {
        if (a.startsWith(QLatin1Char('@')))
            a = caseDir.filePath(a.mid(1));
    }

    QProcess *p = startProgram(args, true);
    QVERIFY(p);
    bool windowSeen = false;
    if (shown.isValid()) {
        QString why;
        QVERIFY2(waitForShow(shown, &why), qPrintable(why));
        keepShot(lastShot(), QStringLiteral("show"));
        const std::optional<Window> show = showWindow();
        QVERIFY(show);
        windowSeen = true;
        QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
    } else if (status == 2) {
        // The test's standard error is no terminal, as a desktop launcher's
        // is not: the refusal comes in a message box as well, the only
        // window, and its OK ends the program.
        QString why;
        const std::optional<Window> box = waitForDialog(QStringLiteral("Lumivane"), QSize(), &why);
        QVERIFY2(box, qPrintable(why));
        keepShot(lastShot(), QStringLiteral("refusal"));
        QCOMPARE(viewableWindows().size(), 1);
        QVERIFY(sendKey(box->id, QStringLiteral("Return")));
    } else {
        // Watched until it ends: not even a passing window.
        QElapsedTimer t;
        t.start();
        while (p->state() != QProcess::NotRunning && t.elapsed() < kStartTimeoutMs) {
            windowSeen = windowSeen || !viewableWindows().isEmpty();
            p->waitForFinished(20);
        }
        windowSeen = windowSeen || !viewableWindows().isEmpty();
    }
    QVERIFY2(waitForFinished(p, 5000), "the program still runs");
    const QString gotOut = QString::fromLocal8Bit(p->readAllStandardOutput());
    const QString gotErr = QString::fromLocal8Bit(p->readAllStandardError());
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), status);
    QCOMPARE(windowSeen, shown.isValid());
    const auto whole = [](const QString &pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    };
    QVERIFY2(whole(out).match(gotOut).hasMatch(), qPrintable(QStringLiteral("stdout: [%1]").arg(gotOut)));
    // Qt may warn about the machine's setup once a show starts; the program
    // itself says nothing then.
    if (!shown.isValid())
        QVERIFY2(whole(err).match(gotErr).hasMatch(), qPrintable(QStringLiteral("stderr: [%1]").arg(gotErr)));
    else
        QVERIFY2(!gotErr.contains(QLatin1String("lumivane:")), qPrintable(gotErr));

    if (early)
        QVERIFY2(!QFileInfo::exists(m_case.filePath(QStringLiteral("run/lumivane.lock"))), "the lock was taken");
    if (folder.isEmpty()) {
        QCOMPARE(readIni(), ini);
    } else {
        // The folder as the chooser gives it, the place in it, one more run.
        const QList<QByteArray> lines = readIni().split('\n');
        QVERIFY2(lines.size() == 9, readIni().constData());
        QCOMPARE(lines.at(0), QByteArray::number(next) + '\r');
        QCOMPARE(lines.at(5), '"' + QFile::encodeName(caseDir.filePath(folder)) + "\"\r");
        QCOMPARE(lines.at(7), QByteArray("8\r"));
    }
}

// A first start with a folder: the folder is chosen, so the chooser does not
// come; the setup dialog still asks for the rest, and OK starts the show.
void tst_e2e::folderOnFirstRunSkipsTheChooser()
{
    const QDir caseDir(m_case.path());
    QVERIFY(caseDir.mkdir(QStringLiteral("given")));
    QImage blue(400, 300, QImage::Format_RGB32);
    blue.fill(kBlue);
    QVERIFY(blue.save(caseDir.filePath(QStringLiteral("given/c.jpg")), nullptr, 95));
    QVERIFY(!QFileInfo::exists(iniPath()));
    QVERIFY(waitForLockFree(30000));
    QProcess *p = startProgram({caseDir.filePath(QStringLiteral("given"))});
    QVERIFY(p);
    QString why;
    const std::optional<Window> setup = waitForDialog(QStringLiteral("Lumivane Setup"), kSetupSize, &why);
    QVERIFY2(setup, qPrintable(why));
    QVERIFY(!windowOfType(QStringLiteral("Lumivane Directory"), QStringLiteral("DIALOG")));
    QVERIFY(click(setup->geometry.topLeft() + kSetupOK));
    QVERIFY2(waitForShow(kBlue, &why), qPrintable(why));
    const std::optional<Window> show = showWindow();
    QVERIFY(show);
    QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
    QVERIFY2(waitForFinished(p, 5000), "the program still runs 5 s after Escape");
    QCOMPARE(p->exitCode(), 0);
    const QList<QByteArray> lines = readIni().split('\n');
    QVERIFY2(lines.size() == 9, readIni().constData());
    QCOMPARE(lines.at(5), '"' + QFile::encodeName(caseDir.filePath(QStringLiteral("given"))) + "\"\r");
}

// The windows and the installed menu entry belong together: a dock that
// groups windows by class finds the entry by its StartupWMClass, and "Open
// with" hands a picture to the program.
void tst_e2e::windowClassMatchesDesktopEntry()
{
    QFile entryFile(QStringLiteral(LUMIVANE_DESKTOP_ENTRY));
    QVERIFY(entryFile.open(QIODevice::ReadOnly));
    QMap<QString, QString> entry;
    for (const QByteArray &line : entryFile.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("lumivane %f"));
    QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    types.sort();
    QCOMPARE(types, (QStringList{"image/bmp", "image/gif", "image/jpeg"}));
    const QString wmClass = entry.value(QStringLiteral("StartupWMClass"));
    QVERIFY2(!wmClass.isEmpty(), "the desktop entry has no StartupWMClass");

    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writeIni(settingsBytes(-1, 0, 30, picDir(), 1)));
    QVERIFY(waitForLockFree(30000));
    QProcess *p = startProgram();
    QVERIFY(p);
    // The splash first, then the show: each says the same class.
    const auto classOf = [this](const Window &w) {
        static const QRegularExpression classProp(QStringLiteral(R"re(WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)")re"));
        const QByteArray props = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("WM_CLASS")});
        const QRegularExpressionMatch m = classProp.match(QString::fromLatin1(props));
        return m.hasMatch() ? m.captured(2) : QString::fromLatin1(props);
    };
    const std::optional<Window> splash = waitForSplash();
    QVERIFY2(splash, "no splash screen came up");
    QCOMPARE(classOf(*splash), wmClass);
    QString why;
    QVERIFY2(waitForShow(kRed, &why), qPrintable(why));
    const std::optional<Window> show = showWindow();
    QVERIFY(show);
    QCOMPARE(classOf(*show), wmClass);
    QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
    QVERIFY(waitForFinished(p, 5000));
}

// "Open with" in a file manager runs the menu entry's Exec line on the
// file the user picked, with nobody to read the program's standard error.
// The desktop calls a ".jpeg" a JPEG as it does a ".jpg", and the show
// shows it, beside the folder's other pictures.
void tst_e2e::openWithOnAJpegFile()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        QSKIP("gio is not installed (libglib2.0-bin; the install script installs it)");
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("photo.jpeg"), QSize(400, 300), kGreen));
    QVERIFY(writePicture(QStringLiteral("z.jpg"), QSize(400, 300), kBlue));
    QVERIFY(writeIni(settingsBytes(-1, 0, 30, picDir(), 1)));
    QVERIFY(waitForLockFree(30000));
    // gio starts the program and returns: whatever it left on the screen
    // is ended by its process id when the case ends.
    const auto endLeftovers = qScopeGuard([this] {
        for (const Window &w : viewableWindows()) {
            const QByteArray pid = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_PID")});
            const qint64 id = pid.mid(pid.indexOf('=') + 1).trimmed().toLongLong();
            if (id > 0)
                tool(QStringLiteral("kill"), {QString::number(id)});
        }
    });
    // The program on the PATH, as the package installs it.
    QProcessEnvironment env = m_case.environment(m_x.environment());
    env.insert(QStringLiteral("PATH"), m_case.filePath(QStringLiteral("prog")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    QProcess gio;
    gio.setProcessEnvironment(env);
    gio.setWorkingDirectory(m_case.path());
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), QStringLiteral(LUMIVANE_DESKTOP_ENTRY),
                                      QDir(picDir()).filePath(QStringLiteral("photo.jpeg"))});
    QVERIFY(gio.waitForFinished(15000));
    QCOMPARE(gio.exitCode(), 0);
    QString why;
    QVERIFY2(waitForShow(kGreen, &why), qPrintable(why));
    keepShot(lastShot(), QStringLiteral("show"));
    std::optional<Window> show = showWindow();
    QVERIFY(show);
    QVERIFY(sendKey(show->id, QStringLiteral("space")));
    QVERIFY2(waitForCentre(kBlue, 5000, &why), qPrintable(why));
    QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
    QVERIFY(waitForNoWindow(QStringLiteral("Lumivane"), QStringLiteral("NORMAL"), 5000));
    QVERIFY(waitForLockFree(5000));
}

// The show is not a task to switch to: task bars and window lists leave
// it out by its window state, which the window manager (openbox) keeps
// with the full screen it gives the window.
void tst_e2e::showIsLeftOutOfTheTaskBar()
{
    const e2e::Started started = m_show.start(picDir(), {{QStringLiteral("a.jpg"), kRed}}, settingsBytes(-1, 0, 30, picDir(), 1), kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;
    const QString state = QString::fromLatin1(
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), show.id, QStringLiteral("_NET_WM_STATE")}));
    qInfo("%s", qPrintable(state.trimmed()));
    QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    if (m_underWm)
        QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")), qPrintable(state));
    // Still a normal window that the window manager manages.
    const QString type = QString::fromLatin1(
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), show.id, QStringLiteral("_NET_WM_WINDOW_TYPE")}));
    QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(type));
    QVERIFY(sendKey(show.id, QStringLiteral("Escape")));
    QVERIFY(waitForFinished(p, 5000));
}

void tst_e2e::badPictureReportedAndLeftOut_data()
{
    QTest::addColumn<bool>("spoilLater");

    // a.jpg good, b.jpg random bytes: it is preloaded as soon as a.jpg is
    // placed, before the show has been on the screen.
    QTest::newRow("invalid picture") << false;
    // a, b, c good; c is damaged while a is shown, and Space preloads it.
    // (A file deleted leaves the show without a word: the living-folder
    // tests show that.)
    QTest::newRow("file damaged after start") << true;
}

void tst_e2e::badPictureReportedAndLeftOut()
{
    QFETCH(bool, spoilLater);

    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    if (spoilLater) {
        QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
        QVERIFY(writePicture(QStringLiteral("c.jpg"), QSize(400, 300), kBlue));
    } else {
        QRandomGenerator gen(481);
        QByteArray junk(20000, '\0');
        for (char &c : junk)
            c = char(gen.bounded(256));
        junk[0] = 'x';  // not even the first byte of a JPEG
        QFile f(QDir(picDir()).filePath(QStringLiteral("b.jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(junk), qint64(junk.size()));
    }
    const QByteArray ini = settingsBytes(-1, 0, spoilLater ? 30 : 1, picDir(), 7);
    QVERIFY(writeIni(ini));
    QVERIFY(waitForLockFree(30000));
    QProcess *p = startProgram();
    QVERIFY(p);
    QString why;
    if (spoilLater) {
        QVERIFY2(waitForShow(kRed, &why), qPrintable(why));
        QFile spoilt(QDir(picDir()).filePath(QStringLiteral("c.jpg")));
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(spoilt.write("not a picture any more") > 0);
        spoilt.close();
        const std::optional<Window> show = showWindow();
        QVERIFY(show);
        QVERIFY(sendKey(show->id, QStringLiteral("space")));
    }

    // Qt may map the message at a default size before it settles, so it is
    // looked up afresh each time until it is drawn.
    std::optional<Window> box;
    QString looks = QStringLiteral("no dialog named Lumivane appeared");
    QElapsedTimer t;
    t.start();
    for (;;) {
        box = windowOfType(QStringLiteral("Lumivane"), QStringLiteral("DIALOG"));
        if (box) {
            const QString empty = looksUndrawn(screenshot().copy(box->geometry));
            if (empty.isEmpty())
                break;
            looks = QStringLiteral("the dialog at %1,%2 %3x%4 looks empty: %5")
                        .arg(box->geometry.x())
                        .arg(box->geometry.y())
                        .arg(box->geometry.width())
                        .arg(box->geometry.height())
                        .arg(empty);
            box.reset();
        }
        if (t.elapsed() > kStartTimeoutMs || p->state() != QProcess::Running)
            break;
        QTest::qWait(200);
    }
    keepShot(lastShot(), QStringLiteral("message"));
    QVERIFY2(box, qPrintable(looks));
    QCOMPARE(p->state(), QProcess::Running);

    QVERIFY(sendKey(box->id, QStringLiteral("Return")));
    // One bad picture does not end the show: it goes on without it (with
    // a.jpg, or with b.jpg that Space put up), and the files and the
    // settings file are left as they were.
    QVERIFY2(waitForShow(spoilLater ? kGreen : kRed, &why), qPrintable(why));
    QCOMPARE(p->state(), QProcess::Running);
    QCOMPARE(readIni(), ini);
    QCOMPARE(QFile::exists(QDir(picDir()).filePath(QStringLiteral("b.jpg"))), true);
    // Escape then saves as always: the run counted, and the place of the
    // picture on the screen (a.jpg, or b.jpg that Space put up).
    const std::optional<Window> show = showWindow();
    QVERIFY(show);
    QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
    QVERIFY2(waitForFinished(p, 15000), "the program still runs 15 s after Escape");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(readIni(), settingsBytes(spoilLater ? 1 : 0, 0, spoilLater ? 30 : 1, picDir(), 8));
}

void tst_e2e::helpStaysOpenOnEscape_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("H") << "h";
    QTest::newRow("F1") << "F1";
}

void tst_e2e::helpStaysOpenOnEscape()
{
    QFETCH(QString, key);

    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    const QByteArray ini = settingsBytes(-1, 0, 30, picDir(), 1);
    const e2e::Started started = m_show.start(picDir(), {}, ini, kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;

    QVERIFY(sendKey(show.id, key));
    std::optional<Window> help;
    QElapsedTimer t;
    t.start();
    while (!(help = windowOfType(QStringLiteral("Lumivane Help"), QStringLiteral("DIALOG"))) && t.elapsed() < 5000)
        QTest::qWait(100);
    QVERIFY2(help, "no window named Lumivane Help after the key");

    // Escape goes to the help window, which keeps it: no close, and no
    // Escape passed on to the show (that would save and end).
    QVERIFY(sendKey(help->id, QStringLiteral("Escape")));
    QTest::qWait(1000);
    const std::optional<Window> still = windowOfType(QStringLiteral("Lumivane Help"), QStringLiteral("DIALOG"));
    keepShot(screenshot(), QStringLiteral("after-escape"));
    QVERIFY2(still, "the help window closed on Escape");
    QCOMPARE(still->id, help->id);
    QCOMPARE(p->state(), QProcess::Running);
    QCOMPARE(readIni(), ini);
}

void tst_e2e::firstRunWalksThroughDialogs_data()
{
    QTest::addColumn<bool>("exitInSetup");
    QTest::newRow("OK, the show, Escape") << false;
    QTest::newRow("Exit in the setup dialog") << true;
}

void tst_e2e::firstRunWalksThroughDialogs()
{
    QFETCH(bool, exitInSetup);

    // No settings file beside the program, and a home without a Pictures
    // folder, so the chooser starts at the home; the pictures lie in its
    // one subfolder.
    m_picSub = QStringLiteral("home/pics");
    QVERIFY(QDir().mkpath(picDir()));
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    QVERIFY(writePicture(QStringLiteral("c.jpg"), QSize(400, 300), kBlue));
    QVERIFY(!QFileInfo::exists(iniPath()));
    QVERIFY(waitForLockFree(30000));
    QProcess *p = startProgram();
    QVERIFY(p);

    QString why;
    const std::optional<Window> chooser = waitForDialog(QStringLiteral("Lumivane Directory"), kChooserSize, &why);
    QVERIFY2(chooser, qPrintable(why));
    const QPoint corner = chooser->geometry.topLeft();
    // The names' first letters, a, b and c: no dot or tail there splits a
    // name into two runs of dark rows.
    const QRect files = kChooserFiles.translated(corner).adjusted(3, 3, -3, -3);
    const QRect firstLetters(files.topLeft(), QSize(9, files.height()));
    keepShot(lastShot(), QStringLiteral("chooser-at-home"));
    QCOMPARE(textLines(lastShot().copy(files)), 0);

    // The chooser has no way out but OK: Escape leaves it open.
    QVERIFY(sendKey(chooser->id, QStringLiteral("Escape")));
    QTest::qWait(500);
    const std::optional<Window> still = windowOfType(QStringLiteral("Lumivane Directory"), QStringLiteral("DIALOG"));
    QVERIFY2(still && still->id == chooser->id, "the folder chooser closed on Escape");

    // The folder list runs from / down to the home, then the home's one
    // subfolder. A click below the entries gives the list the focus, End
    // goes to the last entry and Enter opens it (there Enter does not press
    // OK), which puts the three pictures in the file list.
    QVERIFY(click(corner + QPoint(kChooserFolders.center().x(), kChooserFolders.bottom() - 12)));
    QVERIFY(sendKey(chooser->id, QStringLiteral("End")));
    QVERIFY(sendKey(chooser->id, QStringLiteral("Return")));
    int lines = -1;
    QElapsedTimer t;
    t.start();
    while ((lines = textLines(screenshot().copy(firstLetters))) != 3 && t.elapsed() < 5000)
        QTest::qWait(100);
    keepShot(lastShot(), QStringLiteral("chooser-in-pics"));
    QVERIFY2(lines == 3, qPrintable(QStringLiteral("the file list shows %1 names, not the three pictures").arg(lines)));
    QVERIFY(windowOfType(QStringLiteral("Lumivane Directory"), QStringLiteral("DIALOG")));

    QVERIFY(click(corner + kChooserOK));
    QVERIFY2(waitForNoWindow(QStringLiteral("Lumivane Directory"), QStringLiteral("DIALOG"), 5000),
             "the folder chooser is still open after OK");
    const std::optional<Window> setup = waitForDialog(QStringLiteral("Lumivane Setup"), kSetupSize, &why);
    QVERIFY2(setup, qPrintable(why));
    keepShot(lastShot(), QStringLiteral("setup"));
    // Nothing is saved before the user asks for it.
    QCOMPARE(readIni(), QByteArray("<no settings file>"));

    int savedNext = -1;
    int savedSeconds = 5;  // what a first run starts with
    if (exitInSetup) {
        QVERIFY(click(setup->geometry.topLeft() + kSetupExit));
        // The program ends from the dialog: no splash, no show on the way.
        QString seen;
        t.restart();
        while (p->state() != QProcess::NotRunning && t.elapsed() < 5000) {
            for (const Window &w : viewableWindows()) {
                if (w.type == QLatin1String("SPLASH") || w.type == QLatin1String("NORMAL"))
                    seen = QStringLiteral("%1 window %2 %3x%4").arg(w.type, w.name).arg(w.geometry.width()).arg(w.geometry.height());
            }
            QTest::qWait(100);
        }
        QVERIFY2(waitForFinished(p, 0), "the program still runs 5 s after Exit");
        QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("after Exit a %1 came up").arg(seen)));
    } else {
        // Thirty seconds typed over the five, and Enter for the default
        // button OK; the show then stands still while it is looked at.
        QVERIFY(click(setup->geometry.topLeft() + kSetupSeconds));
        for (const char *key : {"ctrl+a", "3", "0", "Return"})
            QVERIFY(sendKey(setup->id, QLatin1String(key)));
        // The first picture shown is the list's second.
        QVERIFY2(waitForShow(kGreen, &why), qPrintable(why));
        keepShot(lastShot(), QStringLiteral("show"));
        QCOMPARE(readIni(), QByteArray("<no settings file>"));
        const std::optional<Window> show = showWindow();
        QVERIFY(show);
        QVERIFY(sendKey(show->id, QStringLiteral("Escape")));
        QVERIFY2(waitForFinished(p, 5000), "the program still runs 5 s after Escape");
        savedNext = 1;  // the picture on the screen
        savedSeconds = 30;
    }
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);

    // Line 7, the drive, holds whatever the chooser's drive box showed.
    const QList<QByteArray> saved = readIni().split('\n');
    const QList<QByteArray> wanted = settingsBytes(savedNext, 0, savedSeconds, picDir(), 1).split('\n');
    QCOMPARE(saved.size(), wanted.size());
    for (int i = 0; i < saved.size(); ++i) {
        if (i == 6)
            QVERIFY2(saved[i].startsWith('"') && saved[i].endsWith("\"\r"), saved[i].constData());
        else
            QCOMPARE(saved[i], wanted[i]);
    }
}

void tst_e2e::setupExitSavesAndEnds_data()
{
    QTest::addColumn<bool>("tickZoom");
    QTest::addColumn<QString>("exitKey");  // empty: the Exit button is clicked

    QTest::newRow("Exit clicked") << false << QString();
    // Exit saves what is in effect: a box ticked without OK is not.
    QTest::newRow("Zoom ticked, Alt+X") << true << QStringLiteral("alt+x");
}

void tst_e2e::setupExitSavesAndEnds()
{
    QFETCH(bool, tickZoom);
    QFETCH(QString, exitKey);

    const e2e::Started started = m_show.start(picDir(), kRedGreenBlue, settingsBytes(-1, 0, 30, picDir(), 4), kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;
    QString why;

    QVERIFY(sendKey(show.id, QStringLiteral("s")));
    const std::optional<Window> setup = waitForDialog(QStringLiteral("Lumivane Setup"), kSetupSize, &why, 5000);
    QVERIFY2(setup, qPrintable(why));
    const QPoint corner = setup->geometry.topLeft();
    if (tickZoom) {
        const QRect box = kSetupZoom.translated(corner);
        const QImage before = screenshot().copy(box);
        QVERIFY(click(box.topLeft() + QPoint(8, 8)));
        QElapsedTimer t;
        t.start();
        while (screenshot().copy(box) == before && t.elapsed() < 2000)
            QTest::qWait(100);
        keepShot(lastShot(), QStringLiteral("zoom-ticked"));
        QVERIFY2(lastShot().copy(box) != before, "the Zoom pictures box did not change on a click");
    }
    if (exitKey.isEmpty())
        QVERIFY(click(corner + kSetupExit));
    else
        QVERIFY(sendKey(setup->id, exitKey));

    QVERIFY2(waitForFinished(p, 5000), "the program still runs 5 s after Exit");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    // Entry 0 on the screen, entry 1 preloaded; this run was the fifth.
    QCOMPARE(readIni(), settingsBytes(1, 0, 30, picDir(), 5));
}

void tst_e2e::setupMovesOnToFreshPicture_data()
{
    QTest::addColumn<bool>("rightClick");  // opens the dialog; else S
    QTest::addColumn<QString>("closeKey");  // empty: OK is clicked

    QTest::newRow("S, OK clicked") << false << QString();
    QTest::newRow("right click, Escape cancels") << true << QStringLiteral("Escape");
}

void tst_e2e::setupMovesOnToFreshPicture()
{
    QFETCH(bool, rightClick);
    QFETCH(QString, closeKey);

    const QColor colours[] = {kRed, kGreen, kBlue};
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    QVERIFY(writePicture(QStringLiteral("c.jpg"), QSize(400, 300), kBlue));
    // Two seconds: the dialog stays open longer than that, and the show
    // must stand still behind it.
    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(-1, 0, 2, picDir(), 0), kRed);
    QVERIFY2(started, qPrintable(started.why));
    const Window show = started.window;
    QString why;

    QVERIFY(rightClick ? click(kCentre, 3) : sendKey(show.id, QStringLiteral("s")));
    const std::optional<Window> setup = waitForDialog(QStringLiteral("Lumivane Setup"), kSetupSize, &why, 5000);
    QVERIFY2(setup, qPrintable(why));

    // The picture (400 x 300 round the centre) shows above the dialog. A
    // tick may have come before the key, so what stands there is read.
    // (Far enough above to clear a window manager's title bar.)
    const QPoint above(kCentre.x(), setup->geometry.top() - 40);
    QVERIFY(QRect(312, 234, 400, 300).contains(above));
    const QRgb behind = screenshot().pixel(above);
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        if (near(behind, colours[i]))
            shown = i;
    }
    QVERIFY2(shown >= 0, qPrintable(rgbText(behind)));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        QTest::qWait(250);
        const QRgb now = screenshot().pixel(above);
        QVERIFY2(near(now, colours[shown]), qPrintable(QStringLiteral("%1 ms after the dialog opened the show went on to %2")
                                                            .arg(t.elapsed())
                                                            .arg(rgbText(now))));
    }
    keepShot(lastShot(), QStringLiteral("setup-open"));

    if (closeKey.isEmpty())
        QVERIFY(click(setup->geometry.topLeft() + kSetupOK));
    else
        QVERIFY(sendKey(setup->id, closeKey));
    // The preloaded picture is passed over for a freshly chosen one.
    QVERIFY2(waitForCentre(colours[(shown + 2) % 3], 1500, &why), qPrintable(why));
    keepShot(lastShot(), QStringLiteral("after"));
}

void tst_e2e::deletionAsksFirst_data()
{
    QTest::addColumn<QString>("key");  // in the show
    QTest::addColumn<QString>("answer");  // to the question
    QTest::addColumn<bool>("trashed");

    QTest::newRow("D, Y: to the trash") << QStringLiteral("d") << QStringLiteral("y") << true;
    QTest::newRow("Delete, Return: No is the default") << QStringLiteral("Delete") << QStringLiteral("Return") << false;
    QTest::newRow("D, Escape: kept") << QStringLiteral("d") << QStringLiteral("Escape") << false;
}

void tst_e2e::deletionAsksFirst()
{
    QFETCH(QString, key);
    QFETCH(QString, answer);
    QFETCH(bool, trashed);

    // A blank in the folder's name, which the trash's record must escape.
    m_picSub = QStringLiteral("my pics");
    QVERIFY(QDir().mkpath(picDir()));
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    QVERIFY(writePicture(QStringLiteral("c.jpg"), QSize(400, 300), kBlue));
    const QString original = QDir(picDir()).filePath(QStringLiteral("a.jpg"));
    const QString realOriginal = QFileInfo(original).canonicalFilePath();
    const qint64 size = QFileInfo(original).size();
    const QByteArray ini = settingsBytes(-1, 0, 30, picDir(), 2);
    const e2e::Started started = m_show.start(picDir(), {}, ini, kRed);
    QVERIFY2(started, qPrintable(started.why));
    QProcess *p = started.process;
    const Window show = started.window;
    QString why;

    QVERIFY(sendKey(show.id, key));
    const std::optional<Window> question = waitForDialog(QStringLiteral("Lumivane"), QSize(), &why, 5000);
    QVERIFY2(question, qPrintable(why));
    keepShot(lastShot(), QStringLiteral("question"));
    QVERIFY(sendKey(question->id, answer));
    QVERIFY2(waitForNoWindow(QStringLiteral("Lumivane"), QStringLiteral("DIALOG"), 3000),
             "the question is still open after the answer");
    const QString trashedFile = trashDir() + QStringLiteral("/files/a.jpg");

    if (!trashed) {
        QVERIFY2(waitForCentre(kRed, 1500, &why), qPrintable(why));
        QVERIFY(QFileInfo::exists(original));
        QVERIFY(!QFileInfo::exists(trashedFile));
        // The list is whole: Space brings the preloaded b.
        QVERIFY(sendKey(show.id, QStringLiteral("space")));
        QVERIFY2(waitForCentre(kGreen, 1500, &why), qPrintable(why));
        QCOMPARE(readIni(), ini);
        return;
    }

    // The preloaded b is on the screen at once.
    QVERIFY2(waitForCentre(kGreen, 1500, &why), qPrintable(why));
    keepShot(lastShot(), QStringLiteral("after-deletion"));
    QVERIFY(!QFileInfo::exists(original));
    QCOMPARE(QFileInfo(trashedFile).size(), size);
    QFile infoFile(trashDir() + QStringLiteral("/info/a.jpg.trashinfo"));
    QVERIFY2(infoFile.open(QIODevice::ReadOnly), qPrintable(infoFile.fileName()));
    const QList<QByteArray> info = infoFile.readAll().split('\n');
    QCOMPARE(info.value(0), QByteArray("[Trash Info]"));
    QByteArray path;
    QByteArray date;
    for (const QByteArray &line : info) {
        if (line.startsWith("Path="))
            path = line.mid(5);
        else if (line.startsWith("DeletionDate="))
            date = line.mid(13);
    }
    QVERIFY2(!path.contains(' ') && path.contains("%20"), path.constData());
    QCOMPARE(QFile::decodeName(QByteArray::fromPercentEncoding(path)), realOriginal);
    // Local time, to the second, without a zone.
    static const QRegularExpression dateForm(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)"));
    QVERIFY2(dateForm.match(QString::fromLatin1(date)).hasMatch(), date.constData());
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
    QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120, date.constData());

    // The last entry, c, took a's place: b (now entry 1) is on the screen
    // and c (entry 0) is preloaded. The place saved is b's.
    QVERIFY(sendKey(show.id, QStringLiteral("Escape")));
    QVERIFY2(waitForFinished(p, 5000), "the program still runs 5 s after Escape");
    QCOMPARE(readIni(), settingsBytes(1, 0, 30, picDir(), 3));

    // Started again, the show goes round b and c only, from the picture
    // after b's place (the list read afresh is b, c: after its end, b).
    QVERIFY(waitForLockFree(30000));
    QVERIFY(startProgram());
    QVERIFY2(waitForShow(kGreen, &why), qPrintable(why));
    const std::optional<Window> again = showWindow();
    QVERIFY(again);
    for (const QColor &next : {kBlue, kGreen, kBlue}) {
        QVERIFY(sendKey(again->id, QStringLiteral("space")));
        QVERIFY2(waitForCentre(next, 1500, &why), qPrintable(why));
    }
}

void tst_e2e::aboutBoxOpensFromSetup()
{
    // A photograph-like picture (sky, sun, hills over a meadow) rather than
    // a flat colour: the meadow fills the middle, so the centre pixel still
    // tells that the picture is on the screen.
    const QColor meadow(47, 138, 79);
    QImage landscape(800, 600, QImage::Format_RGB32);
    {
        QPainter p(&landscape);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 360);
        sky.setColorAt(0, QColor(47, 127, 216));
        sky.setColorAt(1, QColor(191, 227, 251));
        p.fillRect(landscape.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 63));
        p.drawEllipse(QPoint(610, 120), 60, 60);
        p.setBrush(QColor(122, 143, 166));
        p.drawPolygon(QPolygon({QPoint(250, 360), QPoint(470, 110), QPoint(720, 360)}));
        p.setBrush(meadow);
        p.drawPolygon(QPolygon({QPoint(0, 600), QPoint(0, 260), QPoint(230, 200), QPoint(520, 250),
                                QPoint(800, 230), QPoint(800, 600)}));
    }
    QVERIFY(landscape.save(QDir(picDir()).filePath(QStringLiteral("landscape.jpg")), nullptr, 90));
    const e2e::Started started = m_show.start(picDir(), {}, settingsBytes(-1, 0, 30, picDir(), 6), meadow);
    QVERIFY2(started, qPrintable(started.why));
    QString why;
    keepShot(lastShot(), QStringLiteral("show"));
    const std::optional<Window> show = showWindow();
    QVERIFY(show);

    QVERIFY(sendKey(show->id, QStringLiteral("s")));
    const std::optional<Window> setup = waitForDialog(QStringLiteral("Lumivane Setup"), kSetupSize, &why, 5000);
    QVERIFY2(setup, qPrintable(why));
    keepShot(lastShot(), QStringLiteral("setup"));

    // Alt+A is the About button's access key; the about box opens over the
    // setup dialog, which stays open beneath it.
    QVERIFY(sendKey(setup->id, QStringLiteral("alt+a")));
    const std::optional<Window> about = waitForDialog(QStringLiteral("About Lumivane"), QSize(393, 201), &why, 5000);
    QVERIFY2(about, qPrintable(why));
    keepShot(lastShot(), QStringLiteral("about"));
    QVERIFY(windowOfType(QStringLiteral("Lumivane Setup"), QStringLiteral("DIALOG")));
    // The maker's logo sits in its sunken frame at the top left: its night
    // blue sky, not the dialog's grey.
    const QPoint logoSky = about->geometry.topLeft() + QPoint(8 + 2 + 10, 8 + 2 + 10);
    QVERIFY2(near(lastShot().pixel(logoSky), QColor(15, 31, 65)),
             qPrintable(QStringLiteral("the logo's corner is %1").arg(rgbText(lastShot().pixel(logoSky)))));
}

// What the X server is told of a dialog, and where it stands. Returns
// what is wrong, or nothing.
QString tst_e2e::checkDialogWindow(const Window &w)
{
    const QString props = QString::fromUtf8(tool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("WM_NORMAL_HINTS"),
                                  QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")}));
    // Motif hints: flags, functions, decorations. Neither a minimise nor a
    // maximise nor a resize function or button is asked for.
    static const QRegularExpression motif(QStringLiteral(R"(_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (\w+), (\w+), (\w+))"));
    const QRegularExpressionMatch mm = motif.match(props);
    if (!mm.hasMatch())
        return QStringLiteral("%1 has no Motif hints").arg(w.name);
    const uint functions = mm.captured(2).toUInt(nullptr, 0);
    const uint decorations = mm.captured(3).toUInt(nullptr, 0);
    if ((functions & 0x1) || (functions & (0x2 | 0x8 | 0x10)) || (decorations & 0x1) || (decorations & (0x4 | 0x20 | 0x40)))
        return QStringLiteral("%1 asks for resizing, minimise or maximise: functions %2, decorations %3")
            .arg(w.name, mm.captured(2), mm.captured(3));
    // A fixed size: the smallest and the largest are its own.
    static const QRegularExpression minSize(QStringLiteral(R"(minimum size: (\d+) by (\d+))"));
    static const QRegularExpression maxSize(QStringLiteral(R"(maximum size: (\d+) by (\d+))"));
    const QRegularExpressionMatch lo = minSize.match(props);
    const QRegularExpressionMatch hi = maxSize.match(props);
    const QSize size = w.geometry.size();
    if (!lo.hasMatch() || !hi.hasMatch() || QSize(lo.captured(1).toInt(), lo.captured(2).toInt()) != size
        || QSize(hi.captured(1).toInt(), hi.captured(2).toInt()) != size)
        return QStringLiteral("%1 is %2x%3 but its size hints say otherwise:\n%4")
            .arg(w.name).arg(size.width()).arg(size.height()).arg(props);
    // The window manager, if there is one, offers no maximising or resizing.
    if (m_underWm && (props.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE")) || props.contains(QLatin1String("_NET_WM_ACTION_RESIZE"))))
        return QStringLiteral("%1 may be maximised or resized: %2").arg(w.name, props);
    // The frame (the window itself when nobody frames it) in the middle.
    static const QRegularExpression extents(QStringLiteral(R"(_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+))"));
    const QRegularExpressionMatch e = extents.match(props);
    if (m_underWm && !e.hasMatch())
        return QStringLiteral("%1 has no frame under the window manager").arg(w.name);
    const QRect frame = e.hasMatch() ? w.geometry.adjusted(-e.captured(1).toInt(), -e.captured(3).toInt(),
                                                           e.captured(2).toInt(), e.captured(4).toInt())
                                     : w.geometry;
    const QPoint off = (frame.topLeft() * 2 + QPoint(frame.width(), frame.height())) - QPoint(kScreenW, kScreenH);
    if (qAbs(off.x()) > 2 || qAbs(off.y()) > 2)
        return QStringLiteral("%1's frame %2,%3 %4x%5 is not in the middle of the screen")
            .arg(w.name).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    return {};
}

void tst_e2e::windowsOfTheDialogs_data()
{
    QTest::addColumn<QString>("last");  // the dialog the setup dialog opens; empty: the show, after its splash
    QTest::newRow("chooser, setup, about") << QStringLiteral("About Lumivane");
    QTest::newRow("chooser, setup, help") << QStringLiteral("Lumivane Help");
    QTest::newRow("splash") << QString();
}

void tst_e2e::windowsOfTheDialogs()
{
    QFETCH(QString, last);

    // The pictures in the home, where a first run's chooser starts.
    m_picSub = QStringLiteral("home");
    QVERIFY(writePicture(QStringLiteral("a.jpg"), QSize(400, 300), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), QSize(400, 300), kGreen));
    QString why;
    if (last.isEmpty()) {
        // The splash has no caption and no icon of its own.
        QVERIFY(writeIni(settingsBytes(-1, 0, 30, picDir(), 1)));
        QVERIFY(startProgram());
        const std::optional<Window> splash = waitForSplash();
        QVERIFY2(splash, "no splash screen came up");
        keepShot(screenshot(), QStringLiteral("splash"));
        const QByteArray props = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), splash->id, QStringLiteral("WM_NAME"),
                                                                QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_WM_ICON")});
        QVERIFY2(props.contains("WM_NAME:  not found") && props.contains("_NET_WM_NAME:  not found"), props.constData());
        // A window manager may give it an icon of its own (openbox does);
        // the program gives none.
        if (!m_underWm)
            QVERIFY2(props.contains("_NET_WM_ICON:  not found"), props.left(200).constData());
        QVERIFY2(waitForShow(kRed, &why), qPrintable(why));
        keepShot(lastShot(), QStringLiteral("show"));
        return;
    }

    // Under a window manager a frame may still be moving into place when its
    // dialog first shows, on a busy machine for a while: each dialog is
    // judged once its window holds still, within a bound for a test gone wrong.
    const auto settled = [this](const QString &title, QSize size, std::optional<Window> *w) {
        QString wrong;
        QElapsedTimer t;
        t.start();
        do {
            *w = waitForDialog(title, size, &wrong);
            if (*w)
                wrong = checkDialogWindow(**w);
            if (wrong.isEmpty())
                break;
            QTest::qWait(100);
        } while (t.elapsed() < kStartTimeoutMs);
        return wrong;
    };

    QVERIFY(startProgram());
    std::optional<Window> chooser;
    QString wrong = settled(QStringLiteral("Lumivane Directory"), kChooserSize, &chooser);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    keepShot(lastShot(), QStringLiteral("chooser"));

    QVERIFY(click(chooser->geometry.topLeft() + kChooserOK));
    std::optional<Window> setup;
    wrong = settled(QStringLiteral("Lumivane Setup"), kSetupSize, &setup);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    keepShot(lastShot(), QStringLiteral("setup"));

    const bool about = last.startsWith(QLatin1String("About"));
    QVERIFY(click(setup->geometry.topLeft() + (about ? kSetupAbout : kSetupHelp)));
    std::optional<Window> dialog;
    wrong = settled(last, about ? QSize(393, 201) : QSize(281, 185), &dialog);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    keepShot(lastShot(), about ? QStringLiteral("about") : QStringLiteral("help"));
}

QTEST_GUILESS_MAIN(tst_e2e)
#include "tst_e2e.moc"
