/*
 * Tests the platform trash code: moveToTrash, RecycleFile and the platform::trash helpers for
 * mount tops and per-mount trash folders. The checks cover where a file lands, the bytes and modes
 * of its .trashinfo, name collisions, refusals that leave nothing behind, and the confirmation
 * question. The question is answered either through a confirm hook or by BoxWorker working the
 * real message box. init() gives each test a fresh temporary folder with HOME at its home/
 * subfolder and XDG_DATA_HOME unset, and cleanup() clears the hook and deletes that folder.
 * initTestCase() moves the working folder into an empty temporary one, and cleanupTestCase()
 * checks that it is still empty.
 */
#include "TestSupport.h"
#include "platform/Trash.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using platform::moveToTrash;
using platform::RecycleFile;

namespace {

// Yields an empty array when the file cannot be opened, so a missing file never matches expected
// non-empty contents.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool lstatOf(const QString &path, struct stat *st)
{
    // lstat rather than stat, so a symbolic link is examined itself and not its target. encodeName
    // gives the byte form of the name that the file system uses.
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

int modeOf(const QString &path)
{
    struct stat st;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits. A missing
    // path yields -1, so a comparison with 0700 fails rather than passes.
    return lstatOf(path, &st) ? int(st.st_mode & 07777) : -1;
}

bool exists(const QString &path)
{
    struct stat st;
    // Because lstat is used, a dangling link still counts as existing.
    return lstatOf(path, &st);
}

void makeDir(const QString &path, mode_t mode)
{
    // mkpath makes any parents with default modes. Only the last folder gets `mode`, set exactly
    // by chmod, so the umask has no effect and sticky modes such as 01777 take hold.
    QDir().mkpath(path);
    // A QVERIFY failing in a void helper returns only from the helper. The failure is recorded,
    // but the calling test goes on.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

void makeLink(const QString &target, const QString &link)
{
    // The target is stored as given and need not exist.
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
}

// Every file and folder under `dir`, relative to it, sorted.
QStringList tree(const QString &dir)
{
    // Hidden and System are included so that dot folders such as .Trash-uid and dangling links are
    // listed. Entries look like "files/photo.jpg", and sorting makes the list comparable
    // regardless of directory order.
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Works the next message box as soon as it is up (checked every 10 ms);
// should a box never close, it is closed after 10 s so the test ends.
class BoxWorker {
public:
    // Timers fire only while an event loop runs, such as the one of a modal box. The worker must
    // therefore be made before the call that shows the box and must outlive it.
    explicit BoxWorker(std::function<void(QMessageBox *)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            // A box counts only once it is the active modal widget and visible, so the action
            // never runs against a box that is not yet shown.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopping before acting means the action runs at most once, even if it spins events
            // while clicking or pressing keys.
            m_poll.stop();
            m_act(box);
        });
        m_poll.start();
        m_guard.setSingleShot(true);
        // The guard closes whatever modal widget is up, not only message boxes.
        QObject::connect(&m_guard, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        // Single shot after 10000 ms, armed at construction whether or not a box ever shows.
        m_guard.start(10000);
    }

private:
    std::function<void(QMessageBox *)> m_act;
    // Polls every 10 ms until a box is found, then stops for good.
    QTimer m_poll;
    QTimer m_guard;
};

QStringList entries(const QString &dir)
{
    // One level only, hidden names included and sorted by name. An empty or missing folder yields
    // an empty list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The lines of a .trashinfo; a well-formed one ends with a line break.
QList<QByteArray> infoLines(const QString &infoPath)
{
    // For "[Trash Info]\nPath=/a\nDeletionDate=x\n" the split yields four items, the last one
    // empty, which is dropped, leaving three. A file without a final line break also gives three,
    // so that break is checked separately.
    QList<QByteArray> lines = readBytes(infoPath).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The Path= value as written, or an empty array when the line is missing.
QByteArray rawPathValue(const QString &infoPath)
{
    const QList<QByteArray> lines = infoLines(infoPath);
    // Path= must be the second line. mid(5) drops the five characters "Path=", so "Path=/a%20b"
    // yields "/a%20b".
    return lines.size() > 1 && lines[1].startsWith("Path=") ? lines[1].mid(5) : QByteArray();
}

bool onMemoryFileSystem(const QString &path)
{
    struct statfs fs;
    // f_type differs in type and width between platforms, so it is cast and masked to its low 32
    // bits before being compared with the fixed type number this helper looks for. A failing
    // statfs yields false.
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0
        && (static_cast<unsigned long>(fs.f_type) & 0xffffffffUL) == 0x01021994UL;
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    // stat follows links, so a link reports the device of its target. dev_t(-1) marks a path that
    // cannot be examined.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

}  // namespace

class tst_trash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void trashLandsInDataHome_data();
    void trashLandsInDataHome();
    void pathLineIsEscaped_data();
    void pathLineIsEscaped();
    void sameNameNeverOverwrites_data();
    void sameNameNeverOverwrites();
    void strayFileInTrashIsKept();
    void givesUpAfterBoundedNames();
    void linkIsTrashedAsLink();
    void refusedWithoutTrace_data();
    void refusedWithoutTrace();
    void question_data();
    void question();
    void questionShowsHiddenPointer();
    void realQuestionBox_data();
    void realQuestionBox();
    void failureBoxShowsReason();
    void unwritableTrashFailsAtOnce();
    void memoryFileSystem_data();
    void memoryFileSystem();
    void mountTopDirIsTopOfDevice_data();
    void mountTopDirIsTopOfDevice();
    void mountTrashChoice_data();
    void mountTrashChoice();
    void mountTrashRecordsRelativePath();
    void pictureOnADriveOfItsOwn_data();
    void pictureOnADriveOfItsOwn();

private:
    // The trash location used when XDG_DATA_HOME is unset, under the HOME set by init().
    QString homeTrash() const { return m_home + QStringLiteral("/.local/share/Trash"); }
    QString picture(const QString &relative, const QByteArray &bytes) const
    {
        // Files always go under pics/ in the per-test folder, apart from home/. The full path is
        // returned for the call under test.
        const QString path = m_dir->filePath(QStringLiteral("pics/") + relative);
        testsupport::writeFile(path, bytes);
        return path;
    }

    // Lives for the whole run and becomes the working folder.
    QTemporaryDir m_cwd;
    // Held by pointer so that init() can make a new folder for each test and cleanup() can delete
    // it between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void tst_trash::initTestCase()
{
    // Whatever the trash does, it must not leave anything in the working folder.
    QVERIFY(m_cwd.isValid());
    // Any file the trash code makes by a relative path would land here and fail cleanupTestCase.
    QVERIFY(QDir::setCurrent(m_cwd.path()));
    // A zone away from UTC, so a deletion date written in UTC shows.
    qputenv("TZ", "LMV-5:30");
    ::tzset();
}

void tst_trash::init()
{
    // A new folder per test keeps the trash from one test away from the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_home));
    // Every trash path is derived from HOME. Pointing it into the temporary folder keeps the
    // user's real trash untouched.
    qputenv("HOME", QFile::encodeName(m_home));
    // Rows that do not set XDG_DATA_HOME must see it unset, even after a row that set it.
    qunsetenv("XDG_DATA_HOME");
}

void tst_trash::cleanup()
{
    // Hooks capture the locals of the test that set them by reference. Leaving one set would call
    // into a dead stack frame and would also bypass the real box in later tests.
    platform::setConfirmHook({});
    // Deleting the QTemporaryDir removes the folder and all of its contents.
    m_dir.reset();
}

void tst_trash::cleanupTestCase()
{
    // Checks that no test left anything in the working folder.
    QCOMPARE(entries(m_cwd.path()), QStringList());
}

void tst_trash::trashLandsInDataHome_data()
{
    QTest::addColumn<bool>("setXdg");
    QTest::addColumn<QString>("xdg");        // "@" stands for the test's folder
    QTest::addColumn<QString>("trashDir");   // relative to the test's folder
    QTest::addColumn<QString>("notMade");    // must not appear

    // An unset variable falls back to HOME, and .local/share need not exist beforehand.
    QTest::newRow("unset, no .local/share yet") << false << QString() << "home/.local/share/Trash" << "xdg";
    QTest::newRow("empty") << true << QString() << "home/.local/share/Trash" << "xdg";
    // A relative XDG_DATA_HOME is treated as unset, so the trash still goes under HOME and no xdg
    // folder is made.
    QTest::newRow("relative is ignored") << true << "xdg/data" << "home/.local/share/Trash" << "xdg";
    // The absolute value is used as is, and nothing may be made under home/.local.
    QTest::newRow("absolute") << true << "@/xdg/data" << "xdg/data/Trash" << "home/.local";
}

void tst_trash::trashLandsInDataHome()
{
    QFETCH(bool, setXdg);
    QFETCH(QString, xdg);
    QFETCH(QString, trashDir);
    QFETCH(QString, notMade);
    if (setXdg)
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.replace(QLatin1Char('@'), m_dir->path())));

    const QString path = picture(QStringLiteral("photo.jpg"), "picture bytes");
    const QString trash = m_dir->filePath(trashDir);
    // The date is stamped from the kernel's coarse clock in whole seconds,
    // which just after a tick may still read the second before: the bound
    // is a second back, rounded down to its whole second.
    QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    // With the clock at 12:00:00.300, `before` becomes 11:59:59.300 and is then cut to
    // 11:59:59.000.
    before.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    QString trashed, info, why;
    // The three out parameters receive the trashed path, the .trashinfo path and, on failure, the
    // reason.
    QVERIFY2(moveToTrash(path, &trashed, &info, &why), qPrintable(why));
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(trashed, trash + "/files/photo.jpg");
    QCOMPARE(info, trash + "/info/photo.jpg.trashinfo");
    QVERIFY(!exists(path));
    QCOMPARE(readBytes(trashed), QByteArray("picture bytes"));
    // Only the chosen data folder may be created. The other candidate must not appear.
    QVERIFY(!exists(m_dir->filePath(notMade)));

    const QList<QByteArray> lines = infoLines(info);
    // Exactly the header, Path= and DeletionDate= lines, with nothing else.
    QCOMPARE(lines.size(), 3);
    QVERIFY(readBytes(info).endsWith('\n'));
    QCOMPARE(lines[0], QByteArray("[Trash Info]"));
    // Escaped as a URL path is: the test's folder may hold blanks and
    // non-ASCII letters.
    QVERIFY(lines[1].startsWith("Path=/"));
    // The recorded path is the canonical one, because the temporary folder may be reached through
    // links. The comparison is on encoded bytes, not on a QString.
    QCOMPARE(QByteArray::fromPercentEncoding(lines[1].mid(5)),
             QFile::encodeName(QFileInfo(m_dir->filePath("pics")).canonicalFilePath()) + "/photo.jpg");
    // Whole seconds, with no fraction and no zone suffix.
    QVERIFY2(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                 .match(QString::fromLatin1(lines[2])).hasMatch(),
             lines[2].constData());
    // mid(13) drops "DeletionDate=". The stamp is parsed as local time, so only a local-time stamp
    // falls between before and after.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    QVERIFY(when.isValid());
    QVERIFY2(when >= before && when <= after, lines[2].constData());

    // The trash, files/ and info/ are private to the user, and so is each .trashinfo.
    QCOMPARE(modeOf(trash), 0700);
    QCOMPARE(modeOf(trash + "/files"), 0700);
    QCOMPARE(modeOf(trash + "/info"), 0700);
    QCOMPARE(modeOf(info), 0600);
}

void tst_trash::pathLineIsEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("escaped");

    QTest::newRow("plain") << "holiday.jpg" << QByteArray("holiday.jpg");
    // Spaces become %20, not "+".
    QTest::newRow("spaces") << "summer holiday 2019.jpg" << QByteArray("summer%20holiday%202019.jpg");
    QTest::newRow("percent") << "100%.jpg" << QByteArray("100%25.jpg");
    QTest::newRow("non-ASCII") << QStringLiteral("Fjällräven 100% ünïcode.jpg")
                               << QByteArray("Fj%C3%A4llr%C3%A4ven%20100%25%20%C3%BCn%C3%AFcode.jpg");
    // Characters that are reserved in URLs are all escaped, with uppercase hex digits.
    QTest::newRow("reserved") << "a#b?c&d=e;f+g:h.jpg" << QByteArray("a%23b%3Fc%26d%3De%3Bf%2Bg%3Ah.jpg");
    // Unreserved marks, quote and parentheses included, stay as they are.
    QTest::newRow("unreserved marks") << "it's (1)!~*_-.jpg" << QByteArray("it's%20(1)!~*_-.jpg");
}

void tst_trash::pathLineIsEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, escaped);
    // The "my pics" folder puts a space in the folder part too, which the suffix check at the end
    // expects as %20.
    const QString path = picture(QStringLiteral("my pics/") + name, "x");
    // Bytes of the canonical path, compared after decoding. A path that does not resolve would
    // leave this empty, hence the check.
    const QByteArray original = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QVERIFY(!original.isEmpty());

    QString info, why;
    QVERIFY2(moveToTrash(path, nullptr, &info, &why), qPrintable(why));
    const QByteArray raw = rawPathValue(info);
    QCOMPARE(QByteArray::fromPercentEncoding(raw), original);
    QVERIFY2(raw.endsWith("/my%20pics/" + escaped), raw.constData());
    // Each byte must be printable ASCII other than space, and each % must be followed by two
    // uppercase hex digits. "%C3" passes, while "%c3" or a trailing "%" fails.
    for (int i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        QVERIFY2(c > 0x20 && c < 0x7f, raw.constData());
        if (c == '%') {
            const QByteArray hex = raw.mid(i + 1, 2);
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$")).match(QString::fromLatin1(hex)).hasMatch(),
                     raw.constData());
        }
    }
}

void tst_trash::sameNameNeverOverwrites_data()
{
    QTest::addColumn<QString>("name");
    // The rows cover how a new name might be built around extensions and around a leading dot.
    QTest::newRow("with extension") << "photo.jpg";
    QTest::newRow("two extensions") << "photo.tar.gz";
    QTest::newRow("no extension") << "photo";
    QTest::newRow("hidden file") << ".photo";
}

void tst_trash::sameNameNeverOverwrites()
{
    QFETCH(QString, name);
    const QStringList folders{"a", "b", "c"};
    const QList<QByteArray> contents{"first", "second", "third"};
    QStringList originals, trashed, infos;
    // The three files share a name but sit in folders a, b and c, and are trashed in that order.
    for (int i = 0; i < folders.size(); ++i) {
        originals << picture(folders[i] + "/" + name, contents[i]);
        QString t, info, why;
        QVERIFY2(moveToTrash(originals[i], &t, &info, &why), qPrintable(why));
        trashed << t;
        infos << info;
    }

    // Only the first name is fixed. The others are checked only for being distinct and for pairing
    // with their .trashinfo.
    QCOMPARE(QFileInfo(trashed[0]).fileName(), name);  // the first keeps its name
    QCOMPARE(entries(homeTrash() + "/files").size(), 3);
    QCOMPARE(entries(homeTrash() + "/info").size(), 3);
    for (int i = 0; i < folders.size(); ++i) {
        QCOMPARE(QFileInfo(trashed[i]).path(), homeTrash() + "/files");
        // Each info file is named after its trashed file plus ".trashinfo", so the two can be
        // matched.
        QCOMPARE(infos[i], homeTrash() + "/info/" + QFileInfo(trashed[i]).fileName() + ".trashinfo");
        QCOMPARE(readBytes(trashed[i]), contents[i]);
        // Each record must name its own source folder, not the folder of the first file.
        QCOMPARE(QByteArray::fromPercentEncoding(rawPathValue(infos[i])),
                 QFile::encodeName(QFileInfo(m_dir->filePath("pics/" + folders[i])).canonicalFilePath() + "/" + name));
    }
}

void tst_trash::strayFileInTrashIsKept()
{
    // A file in files/ that lost its .trashinfo still must not be replaced.
    testsupport::writeFile(homeTrash() + "/files/photo.jpg", "stray");
    // info/ exists but holds no record for the stray file.
    QDir().mkpath(homeTrash() + "/info");
    const QString path = picture(QStringLiteral("photo.jpg"), "new");

    QString trashed, info, why;
    QVERIFY2(moveToTrash(path, &trashed, &info, &why), qPrintable(why));
    // The name is taken by a file in files/, even though no info record claims it.
    QVERIFY(trashed != homeTrash() + "/files/photo.jpg");
    QCOMPARE(readBytes(homeTrash() + "/files/photo.jpg"), QByteArray("stray"));
    QCOMPARE(readBytes(trashed), QByteArray("new"));
    // Only the new file's record is added, and the stray file gets none.
    QCOMPARE(entries(homeTrash() + "/info"), QStringList{QFileInfo(info).fileName()});
}

void tst_trash::givesUpAfterBoundedNames()
{
    // Every name the trash would try is taken: the move must end, not loop.
    const QString infoDir = homeTrash() + "/info";
    QVERIFY(QDir().mkpath(homeTrash() + "/files"));
    // Names are taken through info/ alone, with files/ left empty, so a name is blocked by its
    // record. For a limit of 3, the taken names would be photo.jpg, photo.2.jpg and photo.3.jpg.
    testsupport::writeFile(infoDir + "/photo.jpg.trashinfo", "");
    for (int n = 2; n <= platform::trash::kMaxNameTries; ++n)
        testsupport::writeFile(infoDir + QStringLiteral("/photo.%1.jpg.trashinfo").arg(n), "");
    // A failed move must leave the trash byte for byte as it was, with no reserved info file left
    // over.
    const QStringList before = tree(homeTrash());
    const QString path = picture(QStringLiteral("photo.jpg"), "keep");

    QElapsedTimer timer;
    timer.start();
    QString why;
    QVERIFY(!moveToTrash(path, nullptr, nullptr, &why));
    // Giving up must be quick, well under a second.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!why.isEmpty());
    QCOMPARE(readBytes(path), QByteArray("keep"));
    QCOMPARE(tree(homeTrash()), before);
}

void tst_trash::linkIsTrashedAsLink()
{
    const QString target = picture(QStringLiteral("target.jpg"), "target");
    const QString link = m_dir->filePath(QStringLiteral("pics/link.jpg"));
    // The link is made with an absolute target, so symLinkTarget can be compared with it directly.
    makeLink(target, link);

    QString trashed, info, why;
    QVERIFY2(moveToTrash(link, &trashed, &info, &why), qPrintable(why));
    struct stat st;
    // The trashed entry must still be a link and not a copy of the target.
    QVERIFY(lstatOf(trashed, &st) && S_ISLNK(st.st_mode));
    QCOMPARE(QFileInfo(trashed).symLinkTarget(), target);
    QVERIFY(!exists(link));
    QCOMPARE(readBytes(target), QByteArray("target"));
    // The record names the link's own path, with only its folder resolved and the link name kept.
    QCOMPARE(QByteArray::fromPercentEncoding(rawPathValue(info)),
             QFile::encodeName(QFileInfo(m_dir->filePath("pics")).canonicalFilePath() + "/link.jpg"));
}

void tst_trash::refusedWithoutTrace_data()
{
    QTest::addColumn<QString>("kind");

    // RecycleFile asks only about what it could move.
    QTest::newRow("vanished file") << "vanished";
    // For this row the path stays an empty QString.
    QTest::newRow("empty path") << "empty";
    QTest::newRow("folder") << "folder";
}

void tst_trash::refusedWithoutTrace()
{
    QFETCH(QString, kind);
    QString path;
    // "empty" takes neither branch, so path is never set.
    if (kind == "vanished") {
        path = picture(QStringLiteral("gone.jpg"), "x");
        QVERIFY(QFile::remove(path));
    } else if (kind == "folder") {
        path = m_dir->filePath(QStringLiteral("pics/folder.jpg"));
        QVERIFY(QDir().mkpath(path));
    }
    // A trash that is ready, so a stray .trashinfo would have somewhere to go.
    QDir().mkpath(homeTrash() + "/files");
    QDir().mkpath(homeTrash() + "/info");

    QString why;
    // The direct call gives the reason that RecycleFile must repeat word for word.
    QVERIFY(!moveToTrash(path, nullptr, nullptr, &why));
    QVERIFY(!why.isEmpty());

    int questions = 0;
    // The hook answers yes, so a Failed result cannot come from a declined question.
    platform::setConfirmHook([&](const QString &) {
        ++questions;
        return true;
    });
    QString told;
    QCOMPARE(RecycleFile(path, &told), platform::RecycleResult::Failed);
    QCOMPARE(questions, 0);
    QCOMPARE(told, why);

    // The trash holds its two empty folders and nothing more.
    QCOMPARE(tree(homeTrash()), (QStringList{"files", "info"}));
    if (kind == "folder")
        QVERIFY(QFileInfo(path).isDir());
}

void tst_trash::question_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void tst_trash::question()
{
    QFETCH(bool, yes);
    // The literal %1 in the name would be consumed if the question were built by running
    // QString::arg over text that contains the name.
    const QString path = picture(QStringLiteral("my pics/Sunset %1 at sea.jpg"), "sunset");
    QStringList questions;
    platform::setConfirmHook([&](const QString &q) {
        questions << q;
        return yes;
    });

    // The hook's answer decides the result: yes gives Recycled and no gives Declined.
    QCOMPARE(RecycleFile(path), yes ? platform::RecycleResult::Recycled : platform::RecycleResult::Declined);
    QCOMPARE(questions.size(), 1);
    // The file name is quoted, and the folder is shown with native separators.
    QVERIFY2(questions[0].contains(QStringLiteral("'Sunset %1 at sea.jpg'")), qPrintable(questions[0]));
    QVERIFY2(questions[0].contains(QDir::toNativeSeparators(m_dir->filePath("pics/my pics"))), qPrintable(questions[0]));
    // The hook receives exactly the text that recycleQuestion builds, which realQuestionBox also
    // compares with the box.
    QCOMPARE(questions[0], platform::recycleQuestion(path));
    if (yes) {
        QVERIFY(!exists(path));
        QCOMPARE(readBytes(homeTrash() + "/files/Sunset %1 at sea.jpg"), QByteArray("sunset"));
    } else {
        QCOMPARE(readBytes(path), QByteArray("sunset"));
        // Declining must not even create the trash folders under home.
        QCOMPARE(tree(m_home), QStringList());   // no trash made at all
    }
}

void tst_trash::questionShowsHiddenPointer()
{
    const QString path = picture(QStringLiteral("photo.jpg"), "x");
    int shapeDuring = -1;
    platform::setConfirmHook([&](const QString &) {
        // -2 marks that no override cursor was set. -1 means the hook was never called.
        shapeDuring = QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -2;
        return false;
    });
    // Stands in for an application that hides the pointer, for example during a slideshow.
    QApplication::setOverrideCursor(Qt::BlankCursor);
    const bool trashed = RecycleFile(path) == platform::RecycleResult::Recycled;
    const QCursor *after = QApplication::overrideCursor();
    const int shapeAfter = after ? int(after->shape()) : -2;
    QApplication::restoreOverrideCursor();
    // After this one restore, nothing may be left on the stack, so RecycleFile pushed and popped
    // cursors in equal number.
    const bool stackEmpty = QApplication::overrideCursor() == nullptr;

    QVERIFY(!trashed);
    // While the question is up, the pointer must be the arrow. Afterwards the caller's blank
    // cursor must be back on top.
    QCOMPARE(shapeDuring, int(Qt::ArrowCursor));
    QCOMPARE(shapeAfter, int(Qt::BlankCursor));
    QVERIFY(stackEmpty);
}

void tst_trash::realQuestionBox_data()
{
    QTest::addColumn<int>("key");   // 0: click Yes
    QTest::addColumn<bool>("trashed");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    // Return activates the default button, which must be No.
    QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << false;
    QTest::newRow("Yes clicked") << 0 << true;
}

void tst_trash::realQuestionBox()
{
    QFETCH(int, key);
    QFETCH(bool, trashed);
    const QString path = picture(QStringLiteral("photo.jpg"), "x");
    QString title, text;
    int icon = -1;
    QMessageBox::StandardButtons buttons;
    bool noIsDefault = false, noIsEscape = false;
    // Made before RecycleFile so that its timers poll during the box's own event loop.
    const BoxWorker worker([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        icon = int(box->icon());
        buttons = box->standardButtons();
        // Pointer comparisons: No must be both the default button and the Escape button.
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        noIsEscape = box->escapeButton() == box->button(QMessageBox::No);
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(QMessageBox::Yes)->click();
    });

    // No hook is set in this test (cleanup() cleared it), so RecycleFile shows the real box.
    QCOMPARE(RecycleFile(path) == platform::RecycleResult::Recycled, trashed);
    QCOMPARE(title, QStringLiteral("Lumivane"));
    QCOMPARE(icon, int(QMessageBox::Question));
    QCOMPARE(text, platform::recycleQuestion(path));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QVERIFY(noIsDefault);
    QVERIFY(noIsEscape);
    QCOMPARE(exists(path), !trashed);
    // The file is in the home trash exactly when Yes was clicked.
    QCOMPARE(exists(homeTrash() + "/files/photo.jpg"), trashed);
}

void tst_trash::failureBoxShowsReason()
{
    // The required sentence stays the box's text; the reason stands under it.
    QString title, text, detail;
    const BoxWorker worker([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        detail = box->informativeText();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The reason goes in the third argument and appears as the box's informative text.
    platform::MsgBox(QStringLiteral("There was a problem deleting /p/a.jpg"), platform::MsgIcon::None,
                     QStringLiteral("/p is on a file system in memory"));
    QCOMPARE(title, QStringLiteral("Lumivane"));
    QCOMPARE(text, QStringLiteral("There was a problem deleting /p/a.jpg"));
    QCOMPARE(detail, QStringLiteral("/p is on a file system in memory"));
}

void tst_trash::unwritableTrashFailsAtOnce()
{
    LUMIVANE_RERUN_AS_NOBODY("unwritableTrashFailsAtOnce");
    const QString base = testsupport::sharedTestDir(m_dir->path());
    struct Setup {
        const char *what;
        const char *locked;  // under the data folder; the Trash is made only when it is inside
    };
    // Two rows lock a folder inside an existing Trash. The third locks the data folder itself, so
    // no Trash can be made.
    const Setup setups[] = {
        {"info/ read-only", "Trash/info"},
        {"files/ read-only", "Trash/files"},
        {"data folder read-only, no Trash yet", ""},
    };
    int n = 0;
    for (const Setup &s : setups) {
        // Each setup gets its own numbered folder, such as unwritable-1/home, so the setups cannot
        // affect one another.
        const QString home = QStringLiteral("%1/unwritable-%2/home").arg(base).arg(++n);
        const QString data = home + "/.local/share";
        const QString locked = QString::fromLatin1(s.locked);
        if (locked.isEmpty()) {
            makeDir(data, 0500);
        } else {
            QVERIFY(QDir().mkpath(data + "/Trash/files"));
            QVERIFY(QDir().mkpath(data + "/Trash/info"));
            // The Trash is built fully first, and then only the one named subfolder is made
            // read-only.
            makeDir(data + "/" + locked, 0500);
        }
        // XDG_DATA_HOME is unset by init(), so the trash is looked for under this HOME.
        qputenv("HOME", QFile::encodeName(home));
        const QString pics = QStringLiteral("%1/unwritable-%2/pics").arg(base).arg(n);
        const QString path = pics + "/photo.jpg";
        testsupport::writeFile(path, "keep me");
        // The state to compare with after the failed move.
        const QStringList before = tree(home);

        QElapsedTimer timer;
        timer.start();
        QString why;
        const bool ok = moveToTrash(path, nullptr, nullptr, &why);
        const qint64 ms = timer.elapsed();
        ::chmod(QFile::encodeName(locked.isEmpty() ? data : data + "/" + locked).constData(), 0700);

        // Write access was restored just before, so an early return from a failing check leaves no
        // read-only folder behind that the temporary folder could not remove.
        QVERIFY2(!ok, s.what);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1: %2 ms").arg(s.what).arg(ms)));
        QVERIFY2(!why.isEmpty(), s.what);
        QVERIFY2(readBytes(path) == "keep me", s.what);
        // The failure must create nothing under home, not even a partial Trash.
        QVERIFY2(tree(home) == before, qPrintable(QStringLiteral("%1: %2").arg(s.what, tree(home).join(' '))));
        // The picture's folder keeps exactly the one file.
        QVERIFY2(tree(pics) == QStringList{"photo.jpg"}, s.what);
    }
}

void tst_trash::memoryFileSystem_data()
{
    QTest::addColumn<bool>("homeThere");
    QTest::newRow("home trash elsewhere: refused") << false;
    QTest::newRow("home trash on the same memory mount: trashed") << true;
}

void tst_trash::memoryFileSystem()
{
    QFETCH(bool, homeThere);
    const QString shm = QStringLiteral("/dev/shm");
    if (!onMemoryFileSystem(shm))
        QSKIP("no memory file system at /dev/shm");
    // When home is on the same device, the home trash would always share the mount and the refusal
    // row could not happen.
    if (deviceOf(shm) == deviceOf(m_home))
        QSKIP("the test's home is on /dev/shm itself");
    QTemporaryDir dir(shm + "/tst_trash-XXXXXX");
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pics/photo.jpg"));
    testsupport::writeFile(path, "in memory");
    if (homeThere)
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    // Takes /dev/shm as the top of its mount for the per-user trash name .Trash-uid.
    const QString mountTrash = shm + "/.Trash-" + QString::number(::getuid());
    const bool hadMountTrash = exists(mountTrash);
    // Should the file wrongly go to that mount's trash, take it away again.
    const auto removeNewMountTrash = qScopeGuard([&] {
        if (!hadMountTrash && exists(mountTrash))
            QDir(mountTrash).removeRecursively();
    });

    // Whether the file can go is known before the question: where it
    // cannot, the user is told why at once and never asked.
    int questions = 0;
    platform::setConfirmHook([&](const QString &) {
        ++questions;
        return false;
    });
    QString told;
    // With the home trash on the same mount, the question is asked and the hook's no gives
    // Declined. Otherwise RecycleFile fails without asking.
    QCOMPARE(RecycleFile(path, &told), homeThere ? platform::RecycleResult::Declined : platform::RecycleResult::Failed);
    QCOMPARE(questions, homeThere ? 1 : 0);
    if (!homeThere)
        QVERIFY2(told.contains(QLatin1String("memory")) && told.contains(QLatin1String("/dev/shm")), qPrintable(told));

    QString trashed, why;
    // moveToTrash does not consult the hook, so it succeeds exactly when the home trash is on the
    // same mount.
    QCOMPARE(moveToTrash(path, &trashed, nullptr, &why), homeThere);
    if (homeThere) {
        QCOMPARE(trashed, dir.filePath(QStringLiteral("data/Trash/files/photo.jpg")));
        QCOMPARE(readBytes(trashed), QByteArray("in memory"));
    } else {
        QVERIFY(!why.isEmpty());
        QCOMPARE(readBytes(path), QByteArray("in memory"));
        // A refused move changes nothing on the memory mount.
        QCOMPARE(tree(dir.path()), (QStringList{"pics", "pics/photo.jpg"}));
        QCOMPARE(tree(m_home), QStringList());
        if (!hadMountTrash)
            QVERIFY(!exists(mountTrash));
    }
}

void tst_trash::mountTopDirIsTopOfDevice_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("temporary folder") << QDir::tempPath();
    QTest::newRow("memory folder") << QStringLiteral("/dev/shm");
}

void tst_trash::mountTopDirIsTopOfDevice()
{
    QFETCH(QString, folder);
    if (!QFileInfo(folder).isDir())
        QSKIP("no such folder here");
    QTemporaryDir dir(folder + "/tst_trash-XXXXXX");
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deeper/still/photo.jpg"));
    testsupport::writeFile(path, "x");

    // Expected to be the highest folder on the path's device: same device as the file, while its
    // parent is on another. With /tmp mounted on its own, a file under /tmp gives "/tmp".
    const QString top = platform::trash::mountTopDir(path);
    const QString real = QFileInfo(path).canonicalFilePath();
    QVERIFY(!top.isEmpty());
    // A top of "/" is used as the prefix itself, to avoid checking for "//".
    QVERIFY2(real.startsWith(top == "/" ? top : top + "/"), qPrintable(top));
    QCOMPARE(deviceOf(top), deviceOf(path));
    if (top != "/")
        QVERIFY2(deviceOf(QFileInfo(top).path()) != deviceOf(path), qPrintable(top));
}

void tst_trash::mountTrashChoice_data()
{
    // The state of $topdir before the choice; "%1" in `expected` is the uid.
    QTest::addColumn<QString>("dotTrash");  // "", sticky, plain, link, file
    QTest::addColumn<QString>("uidEntry");  // in .Trash: "", link
    QTest::addColumn<QString>("dashed");    // .Trash-$uid: "", dir, link, file, foreign
    QTest::addColumn<QString>("expected");  // relative to $topdir; empty: refused
    QTest::addColumn<int>("topMode");       // of $topdir
    QTest::addColumn<QString>("reason");    // the end of why it was refused

    const QString none = QStringLiteral("has no trash that can be used.");
    // With nothing prepared, the per-user folder .Trash-uid is made at the top.
    QTest::newRow("nothing yet") << "" << "" << "" << ".Trash-%1" << 0755 << "";
    QTest::newRow("sticky .Trash") << "sticky" << "" << "" << ".Trash/%1" << 0755 << "";
    // A .Trash without the sticky bit is passed over in favour of .Trash-uid.
    QTest::newRow(".Trash without sticky bit") << "plain" << "" << "" << ".Trash-%1" << 0755 << "";
    // .Trash as a link, even to a sticky folder, is passed over.
    QTest::newRow(".Trash is a link to a sticky folder") << "link" << "" << "" << ".Trash-%1" << 0755 << "";
    QTest::newRow(".Trash is a file") << "file" << "" << "" << ".Trash-%1" << 0755 << "";
    // A link in place of the uid folder inside .Trash is passed over as well.
    QTest::newRow("uid entry in .Trash is a link") << "sticky" << "link" << "" << ".Trash-%1" << 0755 << "";
    QTest::newRow(".Trash-uid already there") << "" << "" << "dir" << ".Trash-%1" << 0755 << "";
    // When .Trash-uid exists but is a link, a file or another user's folder, there is no fallback
    // and the choice is refused.
    QTest::newRow(".Trash-uid is a link") << "" << "" << "link" << "" << 0755 << none;
    QTest::newRow(".Trash-uid is a file") << "" << "" << "file" << "" << 0755 << none;
    QTest::newRow(".Trash-uid is someone else's") << "" << "" << "foreign" << "" << 0755 << none;
    // A mount whose top folder the user may not write (checked as an
    // ordinary user: root may write anywhere).
    QTest::newRow("top folder not writable") << "" << "" << "" << "" << 0555
                                             << ": you may not write in its top folder.";
    // The usual shared mount: the administrator made a sticky .Trash, and
    // the user may not write in the top folder itself.
    QTest::newRow("top folder not writable, a sticky .Trash") << "sticky" << "" << "" << ".Trash/%1" << 0555 << "";
}

void tst_trash::mountTrashChoice()
{
    QFETCH(QString, dotTrash);
    QFETCH(QString, uidEntry);
    QFETCH(QString, dashed);
    QFETCH(QString, expected);
    QFETCH(int, topMode);
    QFETCH(QString, reason);
    // Only the rows with a locked top folder take this path. The row is named as
    // "mountTrashChoice:" plus its tag.
    if (topMode != 0755) {
        const QByteArray row = QByteArray("mountTrashChoice:") + QTest::currentDataTag();
        LUMIVANE_RERUN_AS_NOBODY(row.constData());
    }
    // "Someone else" is a uid other than ours owning the folder we made.
    const unsigned uid = ::getuid() + (dashed == "foreign" ? 1 : 0);
    const QString top = m_dir->filePath(QStringLiteral("top"));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    // top starts writable so the setup can build inside it, and its final mode is set at the end.
    makeDir(top, 0755);
    // A world-writable sticky folder, which would pass the checks if a link to it were followed.
    // Anything created in it shows that a link was followed.
    makeDir(elsewhere, 01777);
    // Restores write access so the temporary folder can be removed whatever the outcome.
    const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(top).constData(), 0755); });
    const QString dot = top + "/.Trash";
    // For the "foreign" row, uid is one more than ours, while the folder made below is owned by
    // us.
    const QString dash = top + "/.Trash-" + QString::number(uid);

    if (dotTrash == "sticky")
        makeDir(dot, 01777);
    else if (dotTrash == "plain")
        makeDir(dot, 0777);
    else if (dotTrash == "link")
        makeLink(elsewhere, dot);
    else if (dotTrash == "file")
        testsupport::writeFile(dot, "");
    if (uidEntry == "link")
        makeLink(elsewhere, dot + "/" + QString::number(uid));
    // "foreign" makes the folder ourselves, so its owner differs from the uid asked about.
    if (dashed == "dir" || dashed == "foreign")
        makeDir(dash, 0700);
    else if (dashed == "link")
        makeLink(elsewhere, dash);
    else if (dashed == "file")
        testsupport::writeFile(dash, "");

    // Applied last, once everything inside has been made.
    QVERIFY(::chmod(QFile::encodeName(top).constData(), mode_t(topMode)) == 0);

    // Asked first, the check makes nothing and agrees with the choice.
    const QStringList before = tree(top);
    QString why;
    // The check answers yes exactly when the row expects a trash folder.
    QCOMPARE(platform::trash::mountTrashAvailable(top, uid, &why), !expected.isEmpty());
    QCOMPARE(tree(top), before);
    // A reason is given exactly when the trash is refused.
    QCOMPARE(why.isEmpty(), !expected.isEmpty());
    // A refusal says why.
    if (!reason.isEmpty())
        QVERIFY2(why.endsWith(reason), qPrintable(why));

    const QString chosen = platform::trash::mountTrashDir(top, uid);
    // With uid 1000, ".Trash/%1" expects top/.Trash/1000 and ".Trash-%1" expects top/.Trash-1000.
    // A refusal yields an empty string.
    QCOMPARE(chosen, expected.isEmpty() ? QString() : top + "/" + expected.arg(uid));
    if (!chosen.isEmpty()) {
        struct stat st;
        QVERIFY(lstatOf(chosen, &st));
        QVERIFY(S_ISDIR(st.st_mode));
        // The chosen folder is a real folder, not a link, with mode 0700.
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }
    QCOMPARE(entries(elsewhere), QStringList());   // nothing made through a link
}

void tst_trash::mountTrashRecordsRelativePath()
{
    // An ordinary folder that is passed as the top explicitly. It need not be a mount.
    const QString top = m_dir->filePath(QStringLiteral("volume"));
    const QString name = QStringLiteral("Fjällräven 100%.jpg");
    const QString path = top + "/holiday pics/" + name;
    testsupport::writeFile(path, "on the volume");
    const QString outside = picture(QStringLiteral("outside.jpg"), "outside");

    // Nothing exists under the top, so the per-user .Trash-uid is chosen and made.
    const QString trashDir = platform::trash::mountTrashDir(top, ::getuid());
    QCOMPARE(trashDir, top + "/.Trash-" + QString::number(::getuid()));
    QString trashed, info, why;
    QVERIFY2(platform::trash::moveIntoTrashDir(path, trashDir, top, &trashed, &info, &why), qPrintable(why));
    QCOMPARE(trashed, trashDir + "/files/" + name);
    QCOMPARE(readBytes(trashed), QByteArray("on the volume"));
    QVERIFY(!exists(path));
    const QByteArray raw = rawPathValue(info);
    // A mount trash records the path relative to the top, without a leading slash, and escaped
    // like the home trash.
    QVERIFY2(!raw.startsWith('/') && !raw.contains(' '), raw.constData());
    // Decodes to "holiday pics/" plus the name, relative to the top.
    QCOMPARE(QByteArray::fromPercentEncoding(raw), QFile::encodeName("holiday pics/" + name));

    // A file that is not under the mount's top has no place in its trash.
    QVERIFY(!platform::trash::moveIntoTrashDir(outside, trashDir, top, nullptr, nullptr, &why));
    QCOMPARE(readBytes(outside), QByteArray("outside"));
    // The refusal added no record or file to the mount trash.
    QCOMPARE(entries(trashDir + "/info"), QStringList{QFileInfo(info).fileName()});
    QCOMPARE(entries(trashDir + "/files"), QStringList{name});
}

void tst_trash::pictureOnADriveOfItsOwn_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: into that drive's trash") << true;
    QTest::newRow("No: the drive as it was") << false;
}

// A picture on a drive of its own (a USB stick, a second disk): asked about,
// then moved into the trash at the top of that drive; declined, nothing is
// made on the drive. The drive is an overlay mounted in a mount namespace
// of the test's own: a file system of its own that lives on the disk.
void tst_trash::pictureOnADriveOfItsOwn()
{
    QFETCH(bool, yes);
    const QString base = m_dir->filePath(QStringLiteral("drive"));
    // lower, upper and work are the overlay's layers, and top is where it is mounted.
    for (const char *sub : {"lower", "upper", "work", "top"})
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub)));
    const QString top = base + QStringLiteral("/top");
    const QString uid = QString::number(::getuid());
    // Everything inside the lambda happens in its own mount namespace. Only the returned list
    // comes back, and its first item is "skip" or "ok".
    const QStringList answer = testsupport::inChild([&]() -> QStringList {
        if (::unshare(CLONE_NEWNS) != 0)
            return {"skip", QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno))};
        // Makes every mount private first, so the overlay does not spread to mounts outside the
        // namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return {"skip", QStringLiteral("mounts cannot be made private: %1").arg(qt_error_string(errno))};
        // Commas and colons separate the options; in a path they are escaped.
        QString escaped = base;
        // Backslashes are doubled first, so the backslashes added for commas and colons are not
        // doubled again. For example, "/tmp/a,b" becomes "/tmp/a\,b".
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char(','), QStringLiteral("\\,"))
            .replace(QLatin1Char(':'), QStringLiteral("\\:"));
        const QByteArray options = QFile::encodeName(
            QStringLiteral("lowerdir=%1/lower,upperdir=%1/upper,workdir=%1/work").arg(escaped));
        // The first argument is only a label for the overlay. The file system type and the options
        // do the work.
        if (::mount("lumivane-test", QFile::encodeName(top).constData(), "overlay", 0, options.constData()) != 0)
            return {"skip", QStringLiteral("no overlay can be mounted: %1").arg(qt_error_string(errno))};
        const QString path = top + QStringLiteral("/pics/photo.jpg");
        // Written through the mounted overlay, so the file lies on a device other than home.
        testsupport::writeFile(path, "on the drive");
        int asked = 0;
        platform::setConfirmHook([&](const QString &) {
            ++asked;
            return yes;
        });
        QString why;
        const platform::RecycleResult result = platform::RecycleFile(path, &why);
        // Cleared before returning, because the hook refers to `asked`, which ends with the
        // lambda.
        platform::setConfirmHook({});
        // The layout is: "ok", the result as a number, the number of questions, the reason, then
        // the tree of top.
        return QStringList{QStringLiteral("ok"), QString::number(int(result)), QString::number(asked), why}
             + tree(top);
    });
    if (answer.value(0) == QLatin1String("skip"))
        QSKIP(qPrintable(answer.value(1)));
    QCOMPARE(answer.value(0), QStringLiteral("ok"));
    QCOMPARE(answer.value(2), QStringLiteral("1"));  // asked once
    if (yes) {
        QCOMPARE(answer.value(1), QString::number(int(platform::RecycleResult::Recycled)));
        QCOMPARE(answer.value(3), QString());
        // The trash is made at the top of the drive, next to pics, and not in the home trash.
        QCOMPARE(answer.mid(4), QStringList({".Trash-" + uid, ".Trash-" + uid + "/files",
                                             ".Trash-" + uid + "/files/photo.jpg", ".Trash-" + uid + "/info",
                                             ".Trash-" + uid + "/info/photo.jpg.trashinfo", "pics"}));
    } else {
        QCOMPARE(answer.value(1), QString::number(int(platform::RecycleResult::Declined)));
        // Declined, the drive keeps only the picture, with no trash folder.
        QCOMPARE(answer.mid(4), QStringList({"pics", "pics/photo.jpg"}));
    }
}

// The message boxes and override cursors need an application object, which QTEST_MAIN creates
// before running the tests.
QTEST_MAIN(tst_trash)
#include "tst_trash.moc"
