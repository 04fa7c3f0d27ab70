/*
 * Checks how the Module1 settings values reach and leave the Lumivane.ini file.
 * Settings::LoadSettings reads them and counts the run, Settings::SaveSettings writes them, and
 * Settings::settingsPath picks where the file lives. Every test relies on init having run first.
 * It empties one shared temporary folder, makes it the program folder and clears XDG_CONFIG_HOME,
 * so the path starts out beside the program; tests that move it change the program folder or the
 * environment themselves. Results are checked as raw bytes through readIni and as global values
 * after a second load. The place and leftover-name rules are also checked as pure functions, fed
 * with SettingsPlaceFacts and file names.
 */
#include "TestSupport.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <unistd.h>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Module1;

// Lumivane.ini beside the program: reading at start-up, writing at the end.
class tst_settings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstRunWithoutFile();
    void saveThenLoadRoundTrip_data();
    void saveThenLoadRoundTrip();
    void unreadableFileCountsTheRunOnly();
    void runCountStopsAtItsLimit();
    void hugeFileReadsWithoutHarm();
    void failedSaveTellsTheUserAndKeepsTheOldFile_data();
    void failedSaveTellsTheUserAndKeepsTheOldFile();
    void settingsFilePathFromFacts_data();
    void settingsFilePathFromFacts();
    void leftoverNames_data();
    void leftoverNames();
    void installedProgramKeepsSettingsInConfigFolder_data();
    void installedProgramKeepsSettingsInConfigFolder();
    void leftoversClearedAtNextSave();
    void unwritableFolderWritesFileInPlace();
    void aSettingsFolderThatMayNotBeMadeIsSaidSo();

private:
    QByteArray readIni() const;
    // One folder serves every test; init empties it rather than making a new one, so its path
    // stays the same for the whole run.
    QTemporaryDir m_dir;
};

void tst_settings::init()
{
    QVERIFY(m_dir.isValid());
    // removeRecursively takes the folder itself away, hence the mkpath after it; a file left by
    // the previous test would turn the next first run into a plain load.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    platform::setProgramFolderForTesting(m_dir.path());
    // A value left in the environment by an earlier test would move settingsPath into the
    // configuration folder for the tests after it.
    qunsetenv("XDG_CONFIG_HOME");
    // Called so that values set by the previous test do not carry over into this one.
    resetState();
}

QByteArray tst_settings::readIni() const
{
    QFile f(m_dir.filePath(QStringLiteral("Lumivane.ini")));
    // "<missing>" tells an absent file apart from an empty one, which readAll would also return as
    // no bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_settings::firstRunWithoutFile()
{
    QCOMPARE(Settings::settingsPath(), m_dir.filePath(QStringLiteral("Lumivane.ini")));
    // With no file, LoadSettings reports FirstRun, counts this run as 1 and sets PicSeconds to 5;
    // in unreadableFileCountsTheRunOnly, a path that exists leaves PicSeconds at 0 instead.
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::FirstRun);
    QCOMPARE(RunCount, 1);
    QCOMPARE(PicSeconds, int16_t(5));
    QCOMPARE(NextPic, 0);
    QVERIFY(PicFolder.isEmpty());
    // Reading never creates the file; only a saving command does.
    QCOMPARE(readIni(), QByteArray("<missing>"));
}

void tst_settings::saveThenLoadRoundTrip_data()
{
    // The three flags on lines 2 to 4, each on alone as well, so that no
    // line is read into another's variable.
    QTest::addColumn<int>("random");
    QTest::addColumn<int>("subFolders");
    QTest::addColumn<int>("zoom");
    QTest::newRow("random order and subfolders") << 1 << 1 << 0;
    QTest::newRow("random order alone") << 1 << 0 << 0;
    QTest::newRow("subfolders alone") << 0 << 1 << 0;
    QTest::newRow("zoom alone") << 0 << 0 << 1;
}

void tst_settings::saveThenLoadRoundTrip()
{
    QFETCH(int, random);
    QFETCH(int, subFolders);
    QFETCH(int, zoom);
    // -1 is written with its sign and read back as -1, so a negative place survives the round
    // trip.
    NextPic = -1;
    RandomOrder = int16_t(random);
    SubFolders = int16_t(subFolders);
    ZoomPics = int16_t(zoom);
    PicSeconds = 40;
    // An unquoted comma would split the field, and the accented letters check that the file holds
    // UTF-8, since the expected bytes below are built with toUtf8.
    PicFolder = QStringLiteral("/srv/Bilder, Urlaub/été");
    PicDrive = QStringLiteral("/srv");
    RunCount = 7;
    QVERIFY(Settings::SaveSettings());
    // Eight CRLF lines in this order: NextPic, RandomOrder, SubFolders, ZoomPics, PicSeconds, then
    // PicFolder and PicDrive in double quotes, then RunCount. RunCount is written as it stands, 7;
    // only loading adds the run.
    QCOMPARE(readIni(), QStringLiteral("-1\r\n%1\r\n%2\r\n%3\r\n40\r\n\"/srv/Bilder, Urlaub/\u00e9t\u00e9\"\r\n\"/srv\"\r\n7\r\n")
                            .arg(random)
                            .arg(subFolders)
                            .arg(zoom)
                            .toUtf8());
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumivane.ini")});

    // Clears the globals first, so every value compared below came from the file and not from
    // memory.
    resetState();
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(NextPic, -1);
    QCOMPARE(RandomOrder, int16_t(random));
    QCOMPARE(SubFolders, int16_t(subFolders));
    QCOMPARE(ZoomPics, int16_t(zoom));
    QCOMPARE(PicSeconds, int16_t(40));
    QCOMPARE(PicFolder, QStringLiteral("/srv/Bilder, Urlaub/été"));
    QCOMPARE(PicDrive, QStringLiteral("/srv"));
    // The saved 7 plus this run.
    QCOMPARE(RunCount, 8);
}

void tst_settings::unreadableFileCountsTheRunOnly()
{
    // A folder in the file's place can be opened but never read: the run is
    // not a first run, every field keeps its initial value.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Lumivane.ini")));
    // Loaded rather than FirstRun, because the path exists; PicSeconds 0 here against the first
    // run's 5 shows that no first-run defaults were applied.
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(RunCount, 1);
    QCOMPARE(PicSeconds, int16_t(0));
    QVERIFY(PicFolder.isEmpty());
}

void tst_settings::runCountStopsAtItsLimit()
{
    // RunCount is the largest int, 2147483647.
    testsupport::writeFile(m_dir.filePath(QStringLiteral("Lumivane.ini")),
                           "0\r\n0\r\n0\r\n0\r\n5\r\n\"/\"\r\n\"\"\r\n2147483647\r\n");
    Settings::LoadSettings();
    // At the limit, loading adds no run, so the count neither wraps to -2147483648 nor changes.
    QCOMPARE(RunCount, 2147483647);
}

void tst_settings::hugeFileReadsWithoutHarm()
{
    // 8 << 20 is 8388608 bytes of 'x'; the quote put in front opens a field that never closes, and
    // the load must still end with Loaded, NextPic 0 and the run counted.
    QByteArray huge(8 << 20, 'x');
    huge.prepend("\"");
    testsupport::writeFile(m_dir.filePath(QStringLiteral("Lumivane.ini")), huge);
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(NextPic, 0);
    QCOMPARE(RunCount, 1);
}

void tst_settings::failedSaveTellsTheUserAndKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("settings folder cannot be made") << true;
    QTest::newRow("a folder in the file's place") << false;
}

void tst_settings::failedSaveTellsTheUserAndKeepsTheOldFile()
{
    QFETCH(bool, folderMissing);
    QString target;
    if (folderMissing) {
        // A program folder that is gone cannot hold the file, so it goes to
        // the configuration folder; a plain file stands in that one's way.
        target = m_dir.path();
        platform::setProgramFolderForTesting(m_dir.filePath(QStringLiteral("gone")));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("config")), "a file, not a folder");
        // XDG_CONFIG_HOME points two levels under "config", which is a plain file, so neither
        // config/deeper nor a settings folder inside it can be made.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config/deeper"))));
    } else {
        target = m_dir.path();
        // "keep" makes the folder non-empty, so the save can neither replace it with a rename nor
        // remove it.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Lumivane.ini/keep")));
    }
    testsupport::MessageRecorder recorder;
    PicFolder = QStringLiteral("/p");
    QVERIFY(!Settings::SaveSettings());
    // Exactly one message, naming the path the save aimed at, so the user learns which file was
    // not written.
    QCOMPARE(int(recorder.messages.size()), 1);
    QVERIFY2(recorder.messages[0].text.contains(Settings::settingsPath()), qPrintable(recorder.messages[0].text));
    if (!folderMissing)
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("Lumivane.ini/keep"))).exists());
    // Nothing half-written is left behind.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden),
             folderMissing ? QStringList{QStringLiteral("config")} : QStringList());
}

void tst_settings::settingsFilePathFromFacts_data()
{
    // The rows show the rule: the file stays in programFolder unless that folder equals
    // installBindir or cannot be written. Then it goes to xdgConfigHome if that path is absolute,
    // else to home + "/.config", each with "/lumivane/Lumivane.ini" added. A trailing slash does
    // not matter: "/usr/local/bin/" matches "/usr/local/bin", and "/xdg/" gives
    // "/xdg/lumivane/Lumivane.ini".
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("installBindir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("build tree") << "/home/ann/src/lumivane/build" << "/usr/local/bin" << true << ""
                                << "/home/ann/src/lumivane/build/Lumivane.ini";
    QTest::newRow("portable copy, XDG set") << "/media/stick/lumivane" << "/usr/bin" << true << "/home/ann/cfg"
                                            << "/media/stick/lumivane/Lumivane.ini";
    QTest::newRow("bindir not known") << "/opt/lumivane" << "" << true << "" << "/opt/lumivane/Lumivane.ini";
    QTest::newRow("installed, run by root") << "/usr/bin" << "/usr/bin" << true << ""
                                            << "/home/ann/.config/lumivane/Lumivane.ini";
    QTest::newRow("installed, bindir written with a slash") << "/usr/local/bin" << "/usr/local/bin/" << true << ""
                                                            << "/home/ann/.config/lumivane/Lumivane.ini";
    QTest::newRow("installed, XDG set") << "/usr/bin" << "/usr/bin" << false << "/home/ann/cfg"
                                        << "/home/ann/cfg/lumivane/Lumivane.ini";
    QTest::newRow("installed, XDG relative is ignored") << "/usr/bin" << "/usr/bin" << false << "cfg"
                                                        << "/home/ann/.config/lumivane/Lumivane.ini";
    QTest::newRow("installed, XDG with a trailing slash") << "/usr/bin" << "/usr/bin" << false << "/xdg/"
                                                          << "/xdg/lumivane/Lumivane.ini";
    QTest::newRow("folder the user cannot write") << "/opt/lumivane" << "/usr/bin" << false << ""
                                                  << "/home/ann/.config/lumivane/Lumivane.ini";
    // Another prefix's bin folder is only a folder: root may write there.
    QTest::newRow("other prefix's bin, root") << "/usr/bin" << "/usr/local/bin" << true << ""
                                              << "/usr/bin/Lumivane.ini";
    // The match is on the whole folder, not a prefix: "/usr/bin/sub" is not "/usr/bin", so the
    // file stays beside the program.
    QTest::newRow("a bin folder below the prefix's") << "/usr/bin/sub" << "/usr/bin" << true << ""
                                                     << "/usr/bin/sub/Lumivane.ini";
}

void tst_settings::settingsFilePathFromFacts()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, installBindir);
    QFETCH(bool, writable);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, expected);
    Settings::SettingsPlaceFacts facts;
    facts.programFolder = programFolder;
    facts.installBindir = installBindir;
    facts.programFolderWritable = writable;
    facts.xdgConfigHome = xdgConfigHome;
    // A fixed home makes every expected path exact, whatever HOME the test runs under.
    facts.home = QStringLiteral("/home/ann");
    QCOMPARE(Settings::settingsFilePath(facts), expected);
}

void tst_settings::leftoverNames_data()
{
    // As the rows show, a leftover is "Lumivane.ini." plus exactly six letters that mix capitals
    // and small letters. Six letters that are all small, all capitals, or one capital followed by
    // small letters do not count. Nor do other lengths, a digit, or any other name before the
    // suffix.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("leftover");
    QTest::newRow("temporary name") << "Lumivane.ini.aBcDeF" << true;
    QTest::newRow("mixed, capital last") << "Lumivane.ini.qwertY" << true;
    QTest::newRow("mixed, two capitals first") << "Lumivane.ini.QWerty" << true;
    QTest::newRow("a user's backup, lower case") << "Lumivane.ini.backup" << false;
    QTest::newRow("a user's backup, capitals") << "Lumivane.ini.BACKUP" << false;
    QTest::newRow("a user's backup, capitalised") << "Lumivane.ini.Backup" << false;
    QTest::newRow("the file itself") << "Lumivane.ini" << false;
    QTest::newRow("five letters") << "Lumivane.ini.abcde" << false;
    QTest::newRow("seven letters") << "Lumivane.ini.abcdefg" << false;
    QTest::newRow("a digit") << "Lumivane.ini.abc1ef" << false;
    QTest::newRow("a user's backup") << "Lumivane.ini.bak" << false;
    QTest::newRow("another program's file") << "Other.ini.aBcDeF" << false;
    QTest::newRow("a prefix before it") << "xLumivane.ini.aBcDeF" << false;
}

void tst_settings::leftoverNames()
{
    QFETCH(QString, name);
    QFETCH(bool, leftover);
    QCOMPARE(Settings::isLeftoverSaveName(name), leftover);
}

void tst_settings::installedProgramKeepsSettingsInConfigFolder_data()
{
    QTest::addColumn<bool>("xdgSet");
    QTest::newRow("XDG_CONFIG_HOME set") << true;
    QTest::newRow("XDG_CONFIG_HOME unset: ~/.config") << false;
}

void tst_settings::installedProgramKeepsSettingsInConfigFolder()
{
    QFETCH(bool, xdgSet);
    // The program as installed: its folder is the install's bin folder,
    // which these tests (run as root) could write but must not.
    const QString bindir = Settings::installBindir();
    // The test needs a known install bin folder; settingsFilePath_data shows that an empty one
    // keeps the file beside the program.
    QVERIFY(!bindir.isEmpty());
    // A file may already lie beside the real binary; the check at the end compares against this
    // rather than requiring that none exists.
    const bool besideBefore = QFileInfo::exists(bindir + QStringLiteral("/Lumivane.ini"));
    platform::setProgramFolderForTesting(bindir);
    const QString home = m_dir.filePath(QStringLiteral("home"));
    // With XDG set, the configuration folder is two levels, "deep/xdg", that do not exist yet, so
    // the save must make each of them.
    const QString config = xdgSet ? m_dir.filePath(QStringLiteral("deep/xdg")) : home + QStringLiteral("/.config");
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    if (xdgSet)
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    else
        qunsetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME belong to the whole process. The guard puts them back even when a
    // check fails, and unsets XDG_CONFIG_HOME if it had no value before.
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
    });

    const QString expected = config + QStringLiteral("/lumivane/Lumivane.ini");
    QCOMPARE(Settings::settingsPath(), expected);
    // FirstRun, because nothing lies at the new path yet.
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::FirstRun);
    NextPic = 4;
    PicFolder = QStringLiteral("/p");
    QVERIFY(Settings::SaveSettings());
    QFile f(expected);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // NextPic 4 as set, PicSeconds 5 from the first-run defaults, an empty PicDrive and RunCount
    // 1.
    QCOMPARE(f.readAll(), QByteArray("4\r\n0\r\n0\r\n0\r\n5\r\n\"/p\"\r\n\"\"\r\n1\r\n"));
    // Every folder the save had to make is the user's alone.
    for (const QString &made : {m_dir.filePath(QStringLiteral("deep")), config, config + QStringLiteral("/lumivane")}) {
        // Without XDG the path runs through home/.config, so "deep" is never made and is skipped.
        if (!xdgSet && made.endsWith(QLatin1String("/deep")))
            continue;
        struct stat st {};
        QVERIFY2(::stat(QFile::encodeName(made).constData(), &st) == 0, qPrintable(made));
        // The mask keeps only the permission bits; 0700 gives the owner read, write and search,
        // and nothing to group or others.
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
    // The save must not have added or removed a file beside the binary.
    QCOMPARE(QFileInfo::exists(bindir + QStringLiteral("/Lumivane.ini")), besideBefore);

    // The next start reads the very same file.
    resetState();
    QCOMPARE(Settings::LoadSettings(), Settings::LoadResult::Loaded);
    QCOMPARE(NextPic, 4);
    // The saved 1 plus this run.
    QCOMPARE(RunCount, 2);
}

void tst_settings::leftoversClearedAtNextSave()
{
    const QDir dir(m_dir.path());
    // Both leftover names fit the six-mixed-letters rule; each kept name breaks it or was never a
    // save's name.
    const QStringList leftovers = {QStringLiteral("Lumivane.ini.aBcDeF"), QStringLiteral("Lumivane.ini.ZZZZZz")};
    const QStringList kept = {QStringLiteral("Lumivane.ini.bak"), QStringLiteral("Lumivane.ini.abc123"),
                              QStringLiteral("Lumivane.ini.backup"),
                              QStringLiteral("notes.txt")};
    for (const QString &name : leftovers + kept)
        testsupport::writeFile(dir.filePath(name), "8\r\n");
    // A link of that name may point anywhere; it is not ours to remove.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("notes.txt")), dir.filePath(QStringLiteral("Lumivane.ini.LiNkEd"))));
    // In a folder the program shares with other accounts, another user's
    // save left one behind: it is theirs. Only root can make such a file.
    const QString foreign = QStringLiteral("Lumivane.ini.OtHeRs");
    // Only root may give a file to another owner with chown.
    const bool foreignMade = ::geteuid() == 0;
    if (foreignMade) {
        testsupport::writeFile(dir.filePath(foreign), "8\r\n");
        // Gives the file to a user and group other than the test's, so SaveSettings must leave it
        // even though its name fits the rule.
        QVERIFY(::chown(QFile::encodeName(dir.filePath(foreign)).constData(), 65534, 65534) == 0);
    }
    PicFolder = QStringLiteral("/p");
    QVERIFY(Settings::SaveSettings());
    QStringList expected = kept;
    // The saved file and the link join the kept names; the link stays even though its name fits
    // the rule.
    expected << QStringLiteral("Lumivane.ini") << QStringLiteral("Lumivane.ini.LiNkEd");
    if (foreignMade)
        expected << foreign;
    expected.sort();
    // QDir::System also lists links, including those whose target is gone, so the link cannot slip
    // out of the comparison.
    QStringList found = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    found.sort();
    QCOMPARE(found, expected);
}

void tst_settings::unwritableFolderWritesFileInPlace()
{
    // Root may write into any folder, so this means something only for an
    // ordinary user.
    LUMIVANE_RERUN_AS_NOBODY("unwritableFolderWritesFileInPlace");
    const QString base = testsupport::sharedTestDir(m_dir.path()) + QStringLiteral("/inplace");
    const QString prog = base + QStringLiteral("/prog");
    const QString config = base + QStringLiteral("/config");
    const QString folder = config + QStringLiteral("/lumivane");
    const QString ini = folder + QStringLiteral("/Lumivane.ini");
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(QDir().mkpath(folder));
    // The file exists before the save, so its inode can be compared afterwards.
    testsupport::writeFile(ini, "old\r\n");
    // The program's folder and the settings folder are read-only; the file
    // is the user's to write.
    for (const QString &locked : {prog, folder})
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
    // Gives the folders their write bit back at the end, even after a failed check, so the
    // temporary folder can be removed.
    auto unlock = qScopeGuard([&] {
        for (const QString &locked : {prog, folder})
            ::chmod(QFile::encodeName(locked).constData(), 0755);
    });
    platform::setProgramFolderForTesting(prog);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // The program folder is read-only, so the path moves to XDG_CONFIG_HOME + "/lumivane".
    QCOMPARE(Settings::settingsPath(), ini);

    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(ini).constData(), &before) == 0);
    testsupport::MessageRecorder recorder;
    NextPic = 9;
    PicFolder = QStringLiteral("/pictures");
    RunCount = 3;
    // With no folder in which a new file may be made, SaveSettings writes over the existing file
    // and succeeds without a message.
    QVERIFY(Settings::SaveSettings());
    QCOMPARE(recorder.texts(), QStringList());
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // PicSeconds 0 is its initial value, which nothing here sets; RunCount 3 is written exactly as
    // set.
    QCOMPARE(f.readAll(), QByteArray("9\r\n0\r\n0\r\n0\r\n0\r\n\"/pictures\"\r\n\"\"\r\n3\r\n"));
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(ini).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);  // the same file, written over
    // No temporary or leftover file in either locked folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumivane.ini")});
    QCOMPARE(QDir(prog).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file that may not be written either: the save fails, says so, and
    // the old settings stay whole.
    QVERIFY(::chmod(QFile::encodeName(ini).constData(), 0444) == 0);
    // 4 differs from the saved 3, so any write that got through would show.
    RunCount = 4;
    QVERIFY(!Settings::SaveSettings());
    QCOMPARE(int(recorder.messages.size()), 1);
    QVERIFY2(recorder.messages[0].text.contains(ini), qPrintable(recorder.messages[0].text));
    // The file opened earlier is still open; seeking to 0 reads what it holds now.
    QVERIFY(f.seek(0));
    // It still ends with RunCount 3: the failed save left the old bytes whole.
    QVERIFY(f.readAll().endsWith("\r\n3\r\n"));
}

void tst_settings::aSettingsFolderThatMayNotBeMadeIsSaidSo()
{
    // The user may not write where the settings folder belongs: the message
    // gives that cause, not a later one that follows from it.
    LUMIVANE_RERUN_AS_NOBODY("aSettingsFolderThatMayNotBeMadeIsSaidSo");
    const QString base = testsupport::sharedTestDir(m_dir.path()) + QStringLiteral("/locked-config");
    const QString config = base + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(config));
    // The folder named by XDG_CONFIG_HOME exists but may not be written, so its "lumivane" folder
    // cannot be made.
    QVERIFY(::chmod(QFile::encodeName(config).constData(), 0555) == 0);
    auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(config).constData(), 0755); });
    // A program folder that does not exist sends the save to the configuration folder.
    platform::setProgramFolderForTesting(base + QStringLiteral("/gone"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    testsupport::MessageRecorder recorder;
    PicFolder = QStringLiteral("/pictures");
    QVERIFY(!Settings::SaveSettings());
    // The whole text is compared: the path, then the strerror text of EACCES in the local
    // encoding.
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("The settings could not be saved to %1: %2")
                                               .arg(Settings::settingsPath(),
                                                    QString::fromLocal8Bit(std::strerror(EACCES)))});
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
