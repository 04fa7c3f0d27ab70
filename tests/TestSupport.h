#pragma once
#include "platform/MessageBox.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class frmLumivane;

namespace testsupport {

// Records every message box instead of showing it, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    struct Message {
        QString text;
        platform::MsgIcon icon;
        QString detail;
        QWidget *owner;  // the window the box would open over
    };
    std::vector<Message> messages;
    QStringList texts() const;
};

// Creates a file (and its folders) with the given bytes.
void writeFile(const QString &path, const QByteArray &bytes);

// Saves a picture of one colour (or a given image) in the format the
// file's extension or `format` names.
void writePicture(const QString &path, QSize size, QColor color = Qt::red, const char *format = nullptr);
void writeImage(const QString &path, const QImage &image, const char *format = nullptr);

// Ending the show asks the application to quit, and until its main loop
// has run once more every later modal loop would return at once. Tests that
// go on after a show has ended run that loop here.
void settleQuit();

// Runs `act` on the next modal dialog titled `title` as soon as it is up
// (checked every 10 ms, for at most 10 s), so a test can work a dialog that
// the code under test opens and waits for.
void onModal(const QString &title, std::function<void(QWidget *dialog)> act);

// For as long as it lives, a modal window that no onModal() is waiting for
// fails the running test once it has stood for a second (long enough for a
// test's own timer to work it), and is then closed: a test that goes wrong
// in a way that opens a dialog or box fails at once instead of waiting for
// a click until the test runner gives up.
class ModalGuard {
public:
    ModalGuard();
    ~ModalGuard();

private:
    void check();
    QTimer m_poll;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_since;
};

// Picture list entries 0 .. PicCount-1.
QStringList picList();
// The picture list made of these paths, no walk running.
void setPicList(const QStringList &paths);
// The whole walk of a folder tree, or of PicFolder alone, waited for; the
// list it gives.
QStringList searchWhole(const QString &folder);
QStringList listWhole();

// The show decodes the next picture on a thread of its own. Waits (running
// the event loop) until that picture is in the buffer and no switch waits
// for it, or the show is ending: the state the show used to be in as soon
// as a command had returned. False after `ms` without that.
bool preloadSettled(frmLumivane &show, int ms = 10000);

}  // namespace testsupport

namespace testsupport {

// Root passes every permission check, so checks of unreadable files and
// folders mean something only for an ordinary user. When the test runs as
// root, this runs the named test function of this same test program again
// as the user "nobody" (a copy of the program in a shared temporary folder,
// whose path the child finds in LUMIVANE_TEST_DIR) and returns true with
// `ok` telling whether it passed. When the test already runs unprivileged,
// it returns false and the caller performs the check itself.
bool rerunAsNobody(const char *testFunction, bool &ok, QString &output);

// The folder an unprivileged rerun works in (a temporary folder otherwise).
QString sharedTestDir(const QString &fallback);

// Runs `body` in a child process, for a check that needs a view of the
// disk that this process must not take itself (its own mounts, another
// root). The child answers with lines: "ok" and its findings, or "skip"
// and why the view could not be had. Returns those lines.
QStringList inChild(const std::function<QStringList()> &body);

// A folder for temporary folders that another account may reach: the
// temporary folder when everyone may pass through every folder on its
// way, /tmp otherwise.
QString othersMayEnter();

}  // namespace testsupport

// Runs the current test function (or "function:row", one row of it) as
// "nobody" when running as root, and returns from it with that run's verdict.
#define LUMIVANE_RERUN_AS_NOBODY(fn)                                                   \
    do {                                                                               \
        bool rerunOk_ = false;                                                         \
        QString rerunOut_;                                                             \
        if (testsupport::rerunAsNobody(fn, rerunOk_, rerunOut_)) {                     \
            QVERIFY2(rerunOk_, qPrintable(rerunOut_));                                 \
            return;                                                                    \
        }                                                                              \
    } while (0)
