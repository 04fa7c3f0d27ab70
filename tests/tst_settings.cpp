#include "TestSupport.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Module1;

// Lumivane.ini beside the program: reading at start-up, writing at the end.
class tst_settings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstRunWithoutFile();
    void saveThenLoadRoundTrip();
    void unreadableFileCountsTheRunOnly();
    void runCountStopsAtItsLimit();
    void hugeFileReadsWithoutHarm();
    void failedSaveTellsTheUserAndKeepsTheOldFile_data();
    void failedSaveTellsTheUserAndKeepsTheOldFile();

private:
    QByteArray readIni() const;
    QTemporaryDir m_dir;
};

void tst_settings::init()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    platform::setProgramFolderForTesting(m_dir.path());
    resetState();
}

QByteArray tst_settings::readIni() const
{
    QFile f(m_dir.filePath(QStringLiteral("Lumivane.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_settings::firstRunWithoutFile()
{
    QCOMPARE(Settings::settingsPath(), m_dir.filePath(QStringLiteral("Lumivane.ini")));
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::FirstRun);
    QCOMPARE(RunCount, 1);
    QCOMPARE(PicSeconds, int16_t(5));
    QCOMPARE(NextPic, int16_t(0));
    QVERIFY(PicFolder.isEmpty());
    // Reading never creates the file; only a saving command does.
    QCOMPARE(readIni(), QByteArray("<missing>"));
}

void tst_settings::saveThenLoadRoundTrip()
{
    NextPic = -1;
    RandomOrder = 1;
    SubFolders = 1;
    ZoomPics = 0;
    PicSeconds = 40;
    PicFolder = QStringLiteral("/srv/Bilder, Urlaub/été");
    PicDrive = QStringLiteral("/srv");
    RunCount = 7;
    QVERIFY(Settings::SaveSettings());
    QCOMPARE(readIni(), QByteArray("-1\r\n1\r\n1\r\n0\r\n40\r\n\"/srv/Bilder, Urlaub/\xc3\xa9t\xc3\xa9\"\r\n\"/srv\"\r\n7\r\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumivane.ini")});

    resetState();
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(NextPic, int16_t(-1));
    QCOMPARE(RandomOrder, int16_t(1));
    QCOMPARE(SubFolders, int16_t(1));
    QCOMPARE(ZoomPics, int16_t(0));
    QCOMPARE(PicSeconds, int16_t(40));
    QCOMPARE(PicFolder, QStringLiteral("/srv/Bilder, Urlaub/été"));
    QCOMPARE(PicDrive, QStringLiteral("/srv"));
    QCOMPARE(RunCount, 8);
}

void tst_settings::unreadableFileCountsTheRunOnly()
{
    // A folder in the file's place can be opened but never read: the run is
    // not a first run, every field keeps its initial value.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Lumivane.ini")));
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(RunCount, 1);
    QCOMPARE(PicSeconds, int16_t(0));
    QVERIFY(PicFolder.isEmpty());
}

void tst_settings::runCountStopsAtItsLimit()
{
    testsupport::writeFile(m_dir.filePath(QStringLiteral("Lumivane.ini")),
                           "0\r\n0\r\n0\r\n0\r\n5\r\n\"/\"\r\n\"\"\r\n2147483647\r\n");
    Settings::LoadSettings();
    QCOMPARE(RunCount, 2147483647);
}

void tst_settings::hugeFileReadsWithoutHarm()
{
    QByteArray huge(8 << 20, 'x');
    huge.prepend("\"");
    testsupport::writeFile(m_dir.filePath(QStringLiteral("Lumivane.ini")), huge);
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(NextPic, int16_t(0));
    QCOMPARE(RunCount, 1);
}

void tst_settings::failedSaveTellsTheUserAndKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("program folder gone") << true;
    QTest::newRow("a folder in the file's place") << false;
}

void tst_settings::failedSaveTellsTheUserAndKeepsTheOldFile()
{
    QFETCH(bool, folderMissing);
    QString target;
    if (folderMissing) {
        target = m_dir.filePath(QStringLiteral("gone"));
        platform::setProgramFolderForTesting(target);
    } else {
        target = m_dir.path();
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Lumivane.ini/keep")));
    }
    testsupport::MessageRecorder recorder;
    PicFolder = QStringLiteral("/p");
    QVERIFY(!Settings::SaveSettings());
    QCOMPARE(int(recorder.messages.size()), 1);
    QVERIFY2(recorder.messages[0].text.contains(Settings::settingsPath()), qPrintable(recorder.messages[0].text));
    if (!folderMissing)
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("Lumivane.ini/keep"))).exists());
    // Nothing half-written is left behind.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
