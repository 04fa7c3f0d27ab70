/*
 * Helpers shared by the tests. They wait on the show's preload, record message boxes through the
 * platform hook instead of showing them, and write files and pictures. Timers polling the active
 * modal widget either act on a dialog a test expects or fail on one it does not; the two share
 * g_awaited, so the guard leaves awaited titles alone. The picture-list helpers stop any running
 * search before changing the list, and the search helpers block until the search ends. The process
 * helpers rerun a test function as nobody through setpriv, or run a body in a forked child that
 * sends back its lines through a pipe.
 */
#include "TestSupport.h"

#include "pictures/PictureSearch.h"
#include "settings/Module1.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool preloadSettled(frmLumivane &show, int ms)
{
    // True once nothing is pending or the show is ending; false if `ms` pass first. qWaitFor keeps
    // the event loop turning meanwhile.
    return QTest::qWaitFor([&] { return !show.preloadPending() || show.isEnding(); }, ms);
}

MessageRecorder::MessageRecorder()
{
    // Each message is stored with the window that would own it instead of a box being shown. The
    // destructor installs an empty hook, so destroying any recorder clears the hook, even one a
    // later recorder set.
    platform::setMsgBoxHook([this](const QString &text, platform::MsgIcon icon, const QString &detail) {
        // Only a widgets application has windows that can own a box.
        const bool widgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
        messages.push_back({text, icon, detail, widgets ? platform::messageOwner() : nullptr});
    });
}

MessageRecorder::~MessageRecorder()
{
    platform::setMsgBoxHook(platform::MsgBoxDetailHook());
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open or a short write throws, so a broken setup stops the test instead of leaving a
    // half-written file behind.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeImage(const QString &path, const QImage &image, const char *format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The parent folder is made first, as in writeFile; 90 is the quality passed to the image
    // writer.
    if (!image.save(path, format, 90))
        throw std::runtime_error("cannot save " + path.toStdString());
}

void writePicture(const QString &path, QSize size, QColor color, const char *format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    writeImage(path, img, format);
}

void settleQuit()
{
    // The zero-delay timer is queued behind the events already posted, so exec runs those and then
    // returns.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

namespace {

// Titles of the dialogs that onModal() is waiting for, once per wait.
QStringList g_awaited;

}  // namespace

void onModal(const QString &title, std::function<void(QWidget *dialog)> act)
{
    // Polls every 10 ms. `waited` lives on the heap so that every copy of the lambda counts the
    // same ticks. After more than 1000 ticks (about 10 s) it warns and gives up. The title stays
    // in g_awaited until then, so ModalGuard does not fail the wait.
    auto *poll = new QTimer(QCoreApplication::instance());
    auto *waited = new int(0);
    g_awaited << title;
    QObject::connect(poll, &QTimer::timeout, [poll, waited, title, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle() == title && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            g_awaited.removeOne(title);
            // `act` runs only after the timer is stopped and the title removed, so a dialog that
            // `act` opens in turn is policed again.
            act(modal);
            return;
        }
        if (++*waited > 1000) {
            qWarning("no dialog titled %s came up", qPrintable(title));
            poll->stop();
            poll->deleteLater();
            delete waited;
            g_awaited.removeOne(title);
        }
    });
    poll->start(10);
}

ModalGuard::ModalGuard()
{
    QObject::connect(&m_poll, &QTimer::timeout, [this] { check(); });
    m_poll.start(20);
}

ModalGuard::~ModalGuard() = default;

// Fails only when the same visible modal, whose title is not awaited, is still active on a poll at
// least 1000 ms after it was first seen. Any other modal resets `m_seen` and so restarts the
// clock.
void ModalGuard::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || g_awaited.contains(modal->windowTitle())) {
        m_seen = nullptr;
        return;
    }
    if (m_seen != modal) {
        m_seen = modal;
        m_since.start();
        return;
    }
    if (m_since.elapsed() < 1000)
        return;
    m_seen = nullptr;
    QString what = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        what += QStringLiteral(": ") + box->text();
    // qFail records the failure, and the window is then rejected or closed so that the test does
    // not hang on it.
    QTest::qFail(qPrintable(QStringLiteral("a modal window the test did not expect came up (%1)").arg(what)),
                 __FILE__, __LINE__);
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

QStringList picList()
{
    QStringList out;
    for (int i = 0; i < Module1::PicCount(); ++i)
        out << Module1::PicList.path(i);
    return out;
}

void setPicList(const QStringList &paths)
{
    // The running search is stopped first, so that it cannot append to the list after it is
    // cleared.
    pictures::currentSearch().stop();
    Module1::PicList.clear();
    for (const QString &p : paths)
        Module1::PicList.append(p);
}

QStringList searchWhole(const QString &folder)
{
    pictures::SearchFolder(folder);
    pictures::currentSearch().waitForEnd();
    return picList();
}

QStringList listWhole()
{
    pictures::ListFolder();
    pictures::currentSearch().waitForEnd();
    return picList();
}

}  // namespace testsupport

namespace testsupport {

bool rerunAsNobody(const char *testFunction, bool &ok, QString &output)
{
    // False means the caller is not root and runs the check itself; when true, `ok` and `output`
    // hold the unprivileged run's result.
    if (geteuid() != 0)
        return false;
    ok = false;
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        output = QStringLiteral("setpriv is needed to run this check as an ordinary user");
        return true;
    }
    // The folder lies under a path others can enter and is made world-writable. The test binary is
    // copied in because nobody may be unable to read the build tree.
    QTemporaryDir shared(othersMayEnter() + QStringLiteral("/lumivane nobody, ü-XXXXXX"));
    if (!shared.isValid()) {
        output = QStringLiteral("no temporary folder");
        return true;
    }
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    const QString copy = shared.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QFile::copy(QCoreApplication::applicationFilePath(), copy);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    QDir().mkpath(shared.filePath(QStringLiteral("home")));
    ::chmod(QFile::encodeName(shared.filePath(QStringLiteral("home"))).constData(), 0777);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMIVANE_TEST_DIR"), shared.path());
    env.insert(QStringLiteral("HOME"), shared.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), shared.filePath(QStringLiteral("home/.local/share")));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Its temporary files go where it may write too.
    QDir().mkpath(shared.filePath(QStringLiteral("tmp")));
    ::chmod(QFile::encodeName(shared.filePath(QStringLiteral("tmp"))).constData(), 0777);
    env.insert(QStringLiteral("TMPDIR"), shared.filePath(QStringLiteral("tmp")));
    // The build tree may lie where nobody cannot read (under /root, say):
    // the plain offscreen screen needs no file of it.
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QLatin1String("offscreen")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(shared.path());
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), copy,
                                            QString::fromLatin1(testFunction)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        output = QStringLiteral("the unprivileged run did not finish");
        return true;
    }
    output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    // "function" or "function:row"; the child reports "function(row)".
    const QString function = QString::fromLatin1(testFunction).section(QLatin1Char(':'), 0, 0);
    // A pass needs a normal exit with code 0, a PASS line, and the function's name in the output.
    // For example, "testLoad:row2" is matched as "testLoad".
    ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
      && output.contains(QStringLiteral("PASS   : ")) && output.contains(function);
    return true;
}

QStringList inChild(const std::function<QStringList()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("skip"), QStringLiteral("no pipe")};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {QStringLiteral("failed"), QStringLiteral("no child process")};
    }
    // In the child, the alarm kills a hung body after 60 s. The exit code is 0 only if every byte
    // of the joined lines was written.
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(60);  // never outlive a hung look-up
        const QByteArray out = body().join(QLatin1Char('\n')).toUtf8();
        const bool written = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    // Reads until end of file, which comes once the child's write end closes at its exit. The
    // parent's copy was closed above, or this would never end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed child yields the two-element list "failed" plus a reason, the same shape as the
    // "skip" answer when no pipe can be made.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("failed"), QStringLiteral("the child process did not finish")};
    return QString::fromUtf8(got).split(QLatin1Char('\n'));
}

QString othersMayEnter()
{
    // Every folder on the way must let others pass.
    const QString temp = QDir::tempPath();
    // Walks up from the temp path: for /tmp/a/b it checks /tmp/a/b, /tmp/a and /tmp, then stops at
    // "/". Any folder that cannot be read with stat or lacks others' search bit gives "/tmp".
    for (QString at = temp; at.size() > 1; at = QFileInfo(at).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return QStringLiteral("/tmp");
    }
    return temp;
}

QString sharedTestDir(const QString &fallback)
{
    // rerunAsNobody sets this variable for its child, so both runs share one folder.
    const QString dir = qEnvironmentVariable("LUMIVANE_TEST_DIR");
    return dir.isEmpty() ? fallback : dir;
}

}  // namespace testsupport
