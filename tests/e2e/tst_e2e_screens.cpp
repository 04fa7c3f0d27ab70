// The finished program on a screen that changes under it, each case on an
// X server of its own: a monitor that goes away (two RandR monitors on one
// Xvfb screen, one removed with `xrandr --delmonitor`, which Qt sees as a
// screen removed, as when a monitor is unplugged or a TV switched off) and
// a change of resolution (the output's mode switched with `xrandr --output
// --mode`). Judged by the show window's place and by screenshots of the
// monitor it should cover, bare and under openbox.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#include "E2eShow.h"
#include "ScreenCheck.h"
#include "XDesktop.h"

namespace {

using e2e::Window;
using screencheck::checkArea;

constexpr int kStartTimeoutMs = 20000;
// A change is taken up a moment after its last signal; the rest is the
// decode of a picture on a busy machine.
constexpr int kChangeTimeoutMs = 15000;

// One Xvfb screen of 2048 x 768: the left monitor is the primary one, where
// the show starts, and goes away; the right one, smaller, remains.
const QSize kFrame(2048, 768);
const QRect kLeft(0, 0, 1280, 768);
const QRect kRight(1280, 0, 768, 576);

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// A monitor for xrandr: pixels/millimetres at 96 DPI, and the place.
QString monitorSpec(const QRect &r)
{
    return QStringLiteral("%1/%2x%3/%4+%5+%6")
        .arg(r.width())
        .arg(qRound(r.width() * 25.4 / 96))
        .arg(r.height())
        .arg(qRound(r.height() * 25.4 / 96))
        .arg(r.x())
        .arg(r.y());
}

// Columns of one pixel, `odd` between white ones: shown one pixel for one
// they stay apart, and a picture decoded smaller and stretched blurs them
// into one colour.
QImage stripes(QSize size, const QColor &odd)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x % 2 ? odd : kWhite).rgb();
    }
    return img;
}

// Every pixel of `area` of the screenshot as stripes() draws them from
// the area's left edge. Returns what is wrong, or nothing.
QString checkStripes(const QImage &shot, const QRect &area, const QColor &odd)
{
    return screencheck::checkPixels(shot, area, [&](int x, int) { return (x - area.left()) % 2 ? odd : kWhite; });
}

}  // namespace

class tst_e2e_screens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theShowCoversTheOtherMonitor_data();
    void theShowCoversTheOtherMonitor();
    void resolutionChangeRefitsBothPictures();

private:
    QByteArray tool(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        return m_x->tool(program, args, exitCode);
    }
    [[nodiscard]] bool startDesktop();
    // Waits until the show window covers `area` and `judge` finds nothing
    // wrong with a screenshot of it; fails the test with the last finding
    // otherwise, and the caller returns.
    std::optional<Window> waitForShow(const QRect &area, const std::function<QString(const QImage &)> &judge,
                                      const QString &label, int timeoutMs);

    QString picDir() const { return m_case.filePath(QStringLiteral("pics")); }
    [[nodiscard]] bool writePicture(const QString &name, const QImage &image);

    std::unique_ptr<e2e::XDesktop> m_x;
    bool m_underWm = false;  // openbox runs on the X server
    e2e::Case m_case;
    QString m_shotDir;
    QImage m_lastShot;
};

void tst_e2e_screens::initTestCase()
{
    const QString missing = e2e::missingProgram({QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                                 QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                                 QStringLiteral("xrandr"), QStringLiteral("import")});
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 is not installed (the install script installs it)").arg(missing)));
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");
    m_underWm = qEnvironmentVariable("LUMIVANE_E2E_WM") == QLatin1String("openbox");
    if (m_underWm && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        QSKIP("openbox is not installed (the install script installs it)");
    m_shotDir = QCoreApplication::applicationDirPath()
              + (m_underWm ? QStringLiteral("/e2e-shots-screens-openbox") : QStringLiteral("/e2e-shots-screens"));
    QDir(m_shotDir).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotDir));
}

void tst_e2e_screens::init()
{
    QVERIFY(m_case.make());
    // Each case changes the server's monitors: a server of its own.
    m_x = std::make_unique<e2e::XDesktop>();
    QVERIFY2(m_x->start(kFrame), "could not start Xvfb on any free display from :90 to :199");
}

void tst_e2e_screens::cleanup()
{
    if (QTest::currentTestFailed() && !m_lastShot.isNull())
        e2e::keepShot(m_lastShot, m_shotDir, QStringLiteral("FAILED"));
    m_case.end(QTest::currentTestFailed());
    m_x.reset();
    m_lastShot = QImage();
}

bool tst_e2e_screens::startDesktop()
{
    if (!m_underWm)
        return true;
    if (!m_x->startOpenbox()) {
        qWarning("openbox did not come up on the test's display");
        return false;
    }
    return true;
}

std::optional<Window> tst_e2e_screens::waitForShow(const QRect &area,
                                                    const std::function<QString(const QImage &)> &judge,
                                                    const QString &label, int timeoutMs)
{
    QString why = QStringLiteral("no show window");
    QElapsedTimer t;
    t.start();
    do {
        std::optional<Window> show;
        bool splash = false;
        for (const Window &w : m_x->windows([](const QString &, const QString &windowClass) {
                 return windowClass.contains(QLatin1String("\"lumivane\""));
             })) {
            if (w.type == QLatin1String("NORMAL") && w.name == QLatin1String("Lumivane"))
                show = w;
            splash = splash || w.type == QLatin1String("SPLASH");
        }
        if (show && show->geometry != area) {
            why = QStringLiteral("the show window is at %1, not %2").arg(rectText(show->geometry), rectText(area));
        } else if (show && !splash) {
            m_lastShot = m_x->screenshot(m_case.filePath(QStringLiteral("screen.png")));
            why = judge(m_lastShot);
            if (why.isEmpty()) {
                e2e::keepShot(m_lastShot, m_shotDir, label);
                return show;
            }
        }
        QTest::qWait(200);
    } while (t.elapsed() < timeoutMs);
    QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(label, why)), __FILE__, __LINE__);
    return std::nullopt;
}

bool tst_e2e_screens::writePicture(const QString &name, const QImage &image)
{
    return image.save(QDir(picDir()).filePath(name), nullptr, 95);
}

// ---------------------------------------------------------------- the cases

void tst_e2e_screens::theShowCoversTheOtherMonitor_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRect>("onLeft");   // the first picture, on the left monitor
    QTest::addColumn<QRect>("onRight");  // the same on the right one, in the screen's pixels
    QTest::addColumn<QRect>("nextOnRight");  // the second picture (300 x 600), after Space
    QTest::addColumn<bool>("moved");  // the window moved over instead, both monitors staying

    QTest::newRow("a wide picture, 1:1 on the left, shrinks to the right")
        << QSize(1200, 600) << 0 << QRect(40, 84, 1200, 600) << QRect(1280, 96, 768, 384)
        << QRect(1520, 0, 288, 576) << false;
    QTest::newRow("zoom: enlarged to each monitor's width")
        << QSize(600, 200) << 1 << QRect(0, 171, 1280, 426) << QRect(1280, 160, 768, 256)
        << QRect(1520, 0, 288, 576) << false;
    // The other monitor is not the primary one: the show covers the screen
    // its window is on, not the primary one.
    QTest::newRow("moved to the other monitor, which is not the primary one")
        << QSize(1200, 600) << 0 << QRect(40, 84, 1200, 600) << QRect(1280, 96, 768, 384)
        << QRect(1520, 0, 288, 576) << true;
}

void tst_e2e_screens::theShowCoversTheOtherMonitor()
{
    QFETCH(QSize, firstSize);
    QFETCH(int, zoom);
    QFETCH(QRect, onLeft);
    QFETCH(QRect, onRight);
    QFETCH(QRect, nextOnRight);
    QFETCH(bool, moved);
    if (moved && m_underWm)
        QSKIP("a window manager keeps a full-screen window where it is; the bare run moves it");

    // Left first, so that Qt takes it for the primary screen; the output
    // belongs to the right one, so no monitor of the whole screen comes up
    // in the left one's place when it goes.
    int code = -1;
    tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"), monitorSpec(kLeft),
                                    QStringLiteral("none")},
         &code);
    QCOMPARE(code, 0);
    tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("right"), monitorSpec(kRight),
                                    QStringLiteral("screen")},
         &code);
    QCOMPARE(code, 0);
    QByteArray monitors = tool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    QVERIFY2(monitors.contains("Monitors: 2"), monitors.constData());
    QVERIFY(startDesktop());

    QImage first(firstSize, QImage::Format_RGB32);
    first.fill(kRed);
    QImage second(QSize(300, 600), QImage::Format_RGB32);
    second.fill(kGreen);
    QVERIFY(writePicture(QStringLiteral("a.jpg"), first));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), second));
    QVERIFY(m_case.writeIni(e2e::settingsBytes(-1, zoom, 60, picDir(), 4)));
    QVERIFY(m_case.startProgram(m_x->environment()));
    const std::optional<Window> before = waitForShow(
        kLeft, [&](const QImage &shot) { return checkArea(shot, kLeft, onLeft, kRed); }, QStringLiteral("before"),
        kStartTimeoutMs);
    if (!before)
        return;

    QElapsedTimer sinceChange;
    sinceChange.start();
    if (moved) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), before->id, QString::number(kRight.x()),
                                         QString::number(kRight.y())},
             &code);
        QCOMPARE(code, 0);
    } else {
        tool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("left")}, &code);
        QCOMPARE(code, 0);
        monitors = tool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
        QVERIFY2(monitors.contains("Monitors: 1"), monitors.constData());
    }
    // The show covers the monitor that remains (or that its window went
    // to), with the picture placed and fitted to it.
    const std::optional<Window> show = waitForShow(
        kRight, [&](const QImage &shot) { return checkArea(shot, kRight, onRight, kRed); }, QStringLiteral("after"),
        kChangeTimeoutMs);
    if (!show)
        return;
    qInfo("fitted to the other monitor within %lld ms of the change", qint64(sinceChange.elapsed()));
    // The picture decoded ahead comes next, fitted to it too.
    QVERIFY(m_x->sendKey(show->id, QStringLiteral("space")));
    if (!waitForShow(
        kRight, [&](const QImage &shot) { return checkArea(shot, kRight, nextOnRight, kGreen); },
        QStringLiteral("next"), kChangeTimeoutMs))
        return;
}

void tst_e2e_screens::resolutionChangeRefitsBothPictures()
{
    // The output's mode is the screen's resolution: the show starts at
    // 1024 x 768 and the screen then grows to 2048 x 768 and shrinks back.
    int code = -1;
    tool(QStringLiteral("xrandr"), {QStringLiteral("--newmode"), QStringLiteral("small"), QStringLiteral("60"),
                                    QStringLiteral("1024"), QStringLiteral("1025"), QStringLiteral("1026"),
                                    QStringLiteral("1027"), QStringLiteral("768"), QStringLiteral("769"),
                                    QStringLiteral("770"), QStringLiteral("771")},
         &code);
    QCOMPARE(code, 0);
    tool(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QStringLiteral("screen"), QStringLiteral("small")},
         &code);
    QCOMPARE(code, 0);
    const auto setMode = [&](const QString &mode) {
        int rc = -1;
        tool(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"), mode},
             &rc);
        return rc == 0;
    };
    QVERIFY(setMode(QStringLiteral("small")));
    const QRect small(0, 0, 1024, 768);
    const QRect large(QPoint(0, 0), kFrame);
    QVERIFY(startDesktop());

    // Each as wide as the large screen: shrunk to half on the small one,
    // where its stripes blend, and shown one pixel for one on the large.
    QVERIFY(writePicture(QStringLiteral("a.bmp"), stripes(kFrame, kRed)));
    QVERIFY(writePicture(QStringLiteral("b.bmp"), stripes(kFrame, kBlue)));
    QVERIFY(m_case.writeIni(e2e::settingsBytes(-1, 0, 60, picDir(), 4)));
    QVERIFY(m_case.startProgram(m_x->environment()));
    const QRect halved(0, 192, 1024, 384);
    if (!waitForShow(
        small, [&](const QImage &shot) { return checkArea(shot, small, halved, QColor(255, 128, 128)); },
        QStringLiteral("small"), kStartTimeoutMs))
        return;

    // Larger: the picture on the screen is decoded again for it, sharp...
    QElapsedTimer sinceChange;
    sinceChange.start();
    QVERIFY(setMode(QStringLiteral("2048x768")));
    const std::optional<Window> show = waitForShow(
        large, [&](const QImage &shot) { return checkStripes(shot, large, kRed); }, QStringLiteral("large"),
        kChangeTimeoutMs);
    if (!show)
        return;
    qInfo("sharp on the larger screen within %lld ms of the change", qint64(sinceChange.elapsed()));
    // ... and so is the one decoded ahead for the small screen.
    QVERIFY(m_x->sendKey(show->id, QStringLiteral("space")));
    if (!waitForShow(
        large, [&](const QImage &shot) { return checkStripes(shot, large, kBlue); }, QStringLiteral("large-next"),
        kChangeTimeoutMs))
        return;

    // Smaller again: the picture shrinks with the screen.
    QVERIFY(setMode(QStringLiteral("small")));
    if (!waitForShow(
        small, [&](const QImage &shot) { return checkArea(shot, small, halved, QColor(128, 128, 255)); },
        QStringLiteral("small-again"), kChangeTimeoutMs))
        return;
}

QTEST_GUILESS_MAIN(tst_e2e_screens)
#include "tst_e2e_screens.moc"
