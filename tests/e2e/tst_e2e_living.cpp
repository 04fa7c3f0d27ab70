// The show over a folder that changes while it runs, seen from outside: the
// real program on a private Xvfb screen, real files copied, moved and
// removed under it, real keys, and screenshots. Every picture is a flat
// colour of its own, so the middle of the screen tells which one is shown.

#include "E2eShow.h"
#include "ScreenCheck.h"
#include "XDesktop.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

namespace {

using e2e::Picture;
using e2e::settingsBytes;
using e2e::Window;
using screencheck::kScreenH;
using screencheck::kScreenW;
using screencheck::near;
using screencheck::rgbText;

using namespace screencheck::colours;

// How long a picture that joins may take to reach the screen. The show
// promises 6 s at 1 s between pictures; the rest is room for a machine
// that runs several builds at once. The measured time is printed.
constexpr int kJoinDeadlineMs = 12000;

QByteArray jpegBytes(const QColor &colour, QSize size = QSize(400, 300))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 95);
    return bytes;
}

}  // namespace

class tst_e2e_living : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newPictureJoinsTheShow_data();
    void newPictureJoinsTheShow();
    void removedPictureLeavesQuietly_data();
    void removedPictureLeavesQuietly();
    void placeFollowsThePictureOnTheScreen_data();
    void placeFollowsThePictureOnTheScreen();
    void losingEveryPictureEndsOnce();

private:
    QString picDir() const { return m_case.filePath(QStringLiteral("pics")); }
    QString picPath(const QString &name) const { return QDir(picDir()).filePath(name); }
    // Windows of the program other than its show and its splash: message
    // boxes, as far as this show is concerned.
    QList<Window> otherWindows(const QString &showId);
    // The index in `colours` of the picture in the middle of a fresh
    // screenshot, or -1.
    int shownOf(const QList<QColor> &colours);
    void keepShot(const QString &label);

    e2e::XDesktop m_x;
    e2e::Case m_case;
    e2e::Show m_show{m_x, m_case, QSize(kScreenW, kScreenH)};
    QString m_shotDir;
};

void tst_e2e_living::initTestCase()
{
    const QString missing = e2e::missingProgram({QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                                 QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                                 QStringLiteral("import")});
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 is not installed (the install script installs it)").arg(missing)));
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");
    QVERIFY2(m_x.start(QSize(kScreenW, kScreenH)), "could not start Xvfb on any free display from :90 to :199");
    m_shotDir = QCoreApplication::applicationDirPath() + QStringLiteral("/e2e-shots-living");
    QDir(m_shotDir).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotDir));
    qInfo("Xvfb on %s; screenshots go to %s", qPrintable(m_x.display()), qPrintable(m_shotDir));
}

void tst_e2e_living::cleanupTestCase()
{
    m_x.stop();
}

void tst_e2e_living::init()
{
    QVERIFY(m_case.make());
    m_show.forgetShot();
}

void tst_e2e_living::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_show.screenshot();
        keepShot(QStringLiteral("FAILED"));
    }
    m_case.end(QTest::currentTestFailed());
}

QList<Window> tst_e2e_living::otherWindows(const QString &showId)
{
    QList<Window> out;
    for (const Window &w : m_show.viewableWindows()) {
        if (w.id != showId && w.type != QLatin1String("SPLASH"))
            out.append(w);
    }
    return out;
}

int tst_e2e_living::shownOf(const QList<QColor> &colours)
{
    const QRgb centre = m_show.centreOf(m_show.screenshot());
    for (int i = 0; i < colours.size(); ++i) {
        if (near(centre, colours[i]))
            return i;
    }
    return -1;
}

void tst_e2e_living::keepShot(const QString &label)
{
    if (!m_show.lastShot().isNull())
        e2e::keepShot(m_show.lastShot(), m_shotDir, label);
}

void tst_e2e_living::newPictureJoinsTheShow_data()
{
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QString>("target");  // within the picture folder
    QTest::addColumn<bool>("moved");      // written elsewhere and renamed in; else copied in place

    // A copy written in two parts with a pause between them, as a slow
    // copy or a camera import writes: the half-written file must not
    // show.
    QTest::newRow("copied into the folder") << false << QStringLiteral("b.jpg") << false;
    QTest::newRow("moved into the folder") << false << QStringLiteral("b.jpg") << true;
    QTest::newRow("moved into a new subfolder") << true << QStringLiteral("new/b.jpg") << true;
}

void tst_e2e_living::newPictureJoinsTheShow()
{
    QFETCH(bool, subfolders);
    QFETCH(QString, target);
    QFETCH(bool, moved);

    const e2e::Started started = m_show.start(
        picDir(), {{QStringLiteral("a.jpg"), kRed}, {QStringLiteral("c.jpg"), kGreen}},
        settingsBytes(-1, 0, 1, picDir(), 1, subfolders), kRed);
    QVERIFY2(started, qPrintable(started.why));

    const QByteArray bytes = jpegBytes(kMagenta);
    const QString path = picPath(target);
    // Whether the new colour is anywhere down the middle column: a picture
    // cut short would show its top rows only.
    const auto newColourShown = [this] {
        const QImage shot = m_show.screenshot();
        for (int y = 0; y < shot.height(); y += 4) {
            if (near(shot.pixel(shot.width() / 2, y), kMagenta))
                return true;
        }
        return false;
    };
    if (moved) {
        const QString staging = m_case.filePath(QStringLiteral("staging.jpg"));
        QFile f(staging);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        if (target.contains(QLatin1Char('/')))
            QVERIFY(QDir(picDir()).mkdir(target.section(QLatin1Char('/'), 0, 0)));
        QVERIFY(QFile::rename(staging, path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes.left(bytes.size() / 2)), qint64(bytes.size() / 2));
        QVERIFY(f.flush());
        // Three turns of the show with half the file there.
        QElapsedTimer half;
        half.start();
        while (half.elapsed() < 3000) {
            QVERIFY2(!newColourShown(), "the half-written picture is on the screen");
            QVERIFY2(otherWindows(started.window.id).isEmpty(), "a message came up over the half-written picture");
            QTest::qWait(200);
        }
        QCOMPARE(f.write(bytes.mid(bytes.size() / 2)), qint64(bytes.size() - bytes.size() / 2));
        f.close();
    }

    QElapsedTimer t;
    t.start();
    bool seen = false;
    while (!(seen = newColourShown()) && t.elapsed() < kJoinDeadlineMs)
        QTest::qWait(100);
    const qint64 latency = t.elapsed();
    keepShot(QStringLiteral("after"));
    if (seen)
        qInfo("the new picture was on the screen %lld ms after it was complete", latency);
    QVERIFY2(seen, qPrintable(QStringLiteral("the new picture was not on the screen within %1 ms; the centre is %2")
                                  .arg(kJoinDeadlineMs)
                                  .arg(rgbText(m_show.centreOf(m_show.lastShot())))));
    QVERIFY(otherWindows(started.window.id).isEmpty());
    QCOMPARE(started.process->state(), QProcess::Running);
}

void tst_e2e_living::removedPictureLeavesQuietly_data()
{
    QTest::addColumn<int>("offset");  // the picture removed, counted from the one on the screen

    QTest::newRow("one further on") << 2;
    QTest::newRow("the one decoded ahead") << 1;
    QTest::newRow("the one on the screen") << 0;
}

void tst_e2e_living::removedPictureLeavesQuietly()
{
    QFETCH(int, offset);

    const QList<QColor> colours = {kRed, kGreen, kBlue, kYellow};
    const QStringList names = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                               QStringLiteral("d.jpg")};
    QList<Picture> pictures;
    for (int i = 0; i < colours.size(); ++i)
        pictures.append({names[i], colours[i]});
    const e2e::Started started = m_show.start(picDir(), pictures, settingsBytes(-1, 0, 1, picDir(), 1), kRed);
    QVERIFY2(started, qPrintable(started.why));

    // Right after a switch, so that which picture is on the screen and
    // which is decoded ahead is known for the second to come.
    const int before = shownOf(colours);
    int shown = before;
    QElapsedTimer t;
    t.start();
    while ((shown == before || shown < 0) && t.elapsed() < 10000)
        shown = shownOf(colours);
    QVERIFY2(shown >= 0 && shown != before, qPrintable(QStringLiteral("the show stands at %1")
                                                          .arg(rgbText(m_show.centreOf(m_show.lastShot())))));
    const int removed = (shown + offset) % colours.size();
    QVERIFY(QFile::remove(picPath(names[removed])));

    // Four turns round the three that are left, at 1 s a picture. The
    // removed one may still be on the screen, but once it has gone it
    // never comes back; a removed one that was only decoded ahead never
    // comes at all.
    QSet<int> seenAfter;
    bool removedGone = false;
    t.restart();
    while (t.elapsed() < 12000) {
        const QList<Window> others = otherWindows(started.window.id);
        if (!others.isEmpty()) {
            m_show.screenshot();
            keepShot(QStringLiteral("message"));
            QFAIL(qPrintable(QStringLiteral("%1 s after the removal a window \"%2\" (%3) came up over the show")
                                 .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(others.first().name, others.first().type)));
        }
        const int now = shownOf(colours);
        if (now == removed) {
            QVERIFY2(!removedGone, qPrintable(QStringLiteral("the removed picture came back %1 s after the removal")
                                                  .arg(t.elapsed() / 1000.0, 0, 'f', 1)));
        } else if (now >= 0) {
            removedGone = true;
            seenAfter.insert(now);
        }
        QTest::qWait(150);
    }
    keepShot(QStringLiteral("after"));
    QCOMPARE(started.process->state(), QProcess::Running);
    // The show went on round all the others.
    QCOMPARE(seenAfter.size(), colours.size() - 1);
}

void tst_e2e_living::placeFollowsThePictureOnTheScreen_data()
{
    QTest::addColumn<QStringList>("added");    // put into the folder while e.jpg is on the screen
    QTest::addColumn<QStringList>("removed");  // taken out then

    // The list is a, c, e, g; Space twice puts e on the screen. Escape keeps
    // e's place, whatever came or went before it, so the next start shows
    // the picture after e: g.
    QTest::newRow("as it stands") << QStringList() << QStringList();
    QTest::newRow("one added before it") << QStringList{"b.jpg"} << QStringList();
    QTest::newRow("two added before it") << QStringList{"b.jpg", "ab.jpg"} << QStringList();
    QTest::newRow("one removed before it") << QStringList() << QStringList{"c.jpg"};
}

void tst_e2e_living::placeFollowsThePictureOnTheScreen()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);

    // 30 s between pictures: only Space moves the show.
    const QByteArray ini = settingsBytes(-1, 0, 30, picDir(), 1);
    const e2e::Started started = m_show.start(picDir(),
                                              {{QStringLiteral("a.jpg"), kRed},
                                               {QStringLiteral("c.jpg"), kGreen},
                                               {QStringLiteral("e.jpg"), kBlue},
                                               {QStringLiteral("g.jpg"), kYellow}},
                                              ini, kRed);
    QVERIFY2(started, qPrintable(started.why));
    QString why;
    for (const QColor &next : {kGreen, kBlue}) {
        QVERIFY(m_x.sendKey(started.window.id, QStringLiteral("space")));
        QVERIFY2(m_show.waitForCentre(next, 5000, &why), qPrintable(why));
    }

    for (const QString &name : added)
        QVERIFY(e2e::writePicture(picPath(name), QSize(400, 300), kWhite));
    for (const QString &name : removed)
        QVERIFY(QFile::remove(picPath(name)));
    // The change has no picture of its own to wait for on the screen, so
    // it is given time to be taken in; e stays meanwhile.
    QTest::qWait(4000);
    QVERIFY2(m_show.waitForCentre(kBlue, 0, &why), qPrintable(why));
    QVERIFY(otherWindows(started.window.id).isEmpty());

    QVERIFY(m_x.sendKey(started.window.id, QStringLiteral("Escape")));
    QVERIFY2(e2e::Show::waitForFinished(started.process, 10000), "the program still runs 10 s after Escape");
    QCOMPARE(started.process->exitCode(), 0);
    const QByteArray saved = m_case.readIni();
    qInfo("saved place: %s", saved.left(saved.indexOf('\r')).constData());

    // The next start, on the list as it is now.
    QVERIFY(m_show.waitForLockFree(30000));
    QVERIFY(m_case.startProgram(m_x.environment()));
    const bool resumed = m_show.waitForShow(kYellow, &why);
    keepShot(QStringLiteral("resumed"));
    QVERIFY2(resumed, qPrintable(why));
}

void tst_e2e_living::losingEveryPictureEndsOnce()
{
    const QList<QColor> colours = {kRed, kGreen, kBlue, kYellow, kCyan};
    QList<Picture> pictures;
    for (int i = 0; i < colours.size(); ++i)
        pictures.append({QStringLiteral("%1.jpg").arg(QChar(u'a' + i)), colours[i]});
    const e2e::Started started = m_show.start(picDir(), pictures, settingsBytes(-1, 0, 1, picDir(), 1), kRed);
    QVERIFY2(started, qPrintable(started.why));

    for (const Picture &pic : pictures)
        QVERIFY(QFile::remove(picPath(pic.name)));

    // Each box is answered once it has stood for a moment, as a user would;
    // every box that comes is counted until the program ends.
    QStringList boxes;
    QElapsedTimer t;
    t.start();
    QElapsedTimer standing;
    while (started.process->state() != QProcess::NotRunning && t.elapsed() < 60000) {
        const QList<Window> others = otherWindows(started.window.id);
        for (const Window &w : others) {
            if (!boxes.contains(w.id)) {
                boxes.append(w.id);
                standing.start();
                if (boxes.size() == 1) {
                    m_show.screenshot();
                    keepShot(QStringLiteral("message"));
                }
            }
        }
        if (!others.isEmpty() && standing.elapsed() > 1000)
            (void)m_x.sendKey(others.first().id, QStringLiteral("Return"));
        started.process->waitForFinished(300);
    }
    qInfo("%lld message boxes; the program %s %.1f s after the removal", qlonglong(boxes.size()),
          started.process->state() == QProcess::NotRunning ? "ended" : "still ran", t.elapsed() / 1000.0);
    QVERIFY2(e2e::Show::waitForFinished(started.process, 0), "the program still runs a minute after the removal");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(started.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(started.process->exitCode(), 0);
    // The place is saved as Escape saves it.
    const QList<QByteArray> lines = m_case.readIni().split('\n');
    QVERIFY2(lines.size() == 9, m_case.readIni().constData());
    bool number = false;
    lines.first().trimmed().toLongLong(&number);
    QVERIFY2(number, lines.first().constData());
    // Written by this run: the run counted.
    QCOMPARE(lines.at(7), QByteArray("2\r"));
}

QTEST_GUILESS_MAIN(tst_e2e_living)
#include "tst_e2e_living.moc"
