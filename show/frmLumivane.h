#pragma once
#include "platform/ScreenSaver.h"
#include "show/ShowCommands.h"
#include "show/SpaceRepeatFilter.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

class ImageView;
struct ScreenMetrics;
class PictureDecoder;
namespace platform {
struct LoadedPicture;
}
class QScreen;
class QTimer;

// The show window: a borderless black window over the whole screen that
// shows the pictures one after another. Its start-up (Form_Load) is the
// program's start-up.
class frmLumivane : public QWidget {
    Q_OBJECT
public:
    frmLumivane();
    ~frmLumivane() override;

    // Start-up. False when the program is to end without showing the window
    // (another copy runs, Exit was chosen, or no picture could be loaded).
    bool Form_Load();
    // The folder to show instead of the saved one, as if it had been chosen
    // in the folder chooser, and the picture in it to start at (empty: its
    // first); from the command line, before Form_Load.
    void startFrom(const QString &folder, const QString &picture);
    // The program's exit status after a Form_Load that returned false.
    int exitStatus() const { return m_exitStatus; }

    // The timer's step: puts the preloaded picture on the screen and
    // preloads the next one. When that picture is still being decoded, the
    // switch waits for it as the timer's, which any command may drop.
    void SwitchPic();
    // Chooses the picture after `counter` and loads it into the buffer;
    // returns the index of the picture the buffer now waits for. Entries
    // that failed to load earlier in this run are passed over; when every
    // entry has failed, the settings are saved and the program ends.
    int NewCounter(int counter);

    // The show's commands, by virtual-key number and mouse button number.
    void Form_KeyDown(int keyCode);
    void Form_MouseUp(int button);
    void Image1_MouseUp(int button);

    // Saves the settings and the place and ends, as Escape does: for the
    // requests to end that come from outside (a logout's signal).
    void saveAndEnd();

    // True once the program has begun to end; callers go no further.
    bool isEnding() const { return m_ending; }
    // True while the next picture is still being decoded (or a switch waits
    // for it); the window answers meanwhile.
    bool preloadPending() const { return !m_bufferReady || m_waiting != showcommands::Waiting::Nothing; }
    // Which switch, if any, waits for its picture.
    showcommands::Waiting waiting() const { return m_waiting; }
    // True when no decode is running on the decoding thread.
    bool decoderIdle() const;

    // The preload buffer: the next picture, decoded and ready.
    struct PictureBuffer {
        QImage image;
        QSize natural;  // natural size in pixels (0 x 0 for an empty picture)
    };

    ImageView *Image1 = nullptr;
    PictureBuffer Picture1;
    QTimer *Timer1 = nullptr;
    bool Paused = false;

    // How long the splash stays up at start-up (tests shorten it).
    static int splashMs;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    // The screen the show covers, in the units the placement works in.
    static ScreenMetrics screenMetrics();
    void Form_QueryUnload();
    void unloadShow();
    void enableTimer();
    void showPointer();
    // The setup dialog, then (unless Exit was chosen) a freshly chosen next
    // picture in the buffer; false when the program is ending.
    bool setupThenPreload();
    void setupCommand();
    void helpCommand();
    void deleteCommand();
    void firstPictureCommand();
    // The handlers themselves, run when the command rule says so.
    void keyCommand(int keyCode);
    void marginButton(int button);
    void pictureButton(int button);
    void command(showcommands::Command command, std::function<void()> handler, bool key);
    void switchPicture(showcommands::Waiting asWhat);
    int loadIntoBuffer(int index, int error);
    void takeDecoded(quint64 id, const platform::LoadedPicture &picture);
    int reportLoadError(int error, int index, bool loadFailed);
    int usableFrom(int index) const;
    // The picture list has grown, or its walk has ended.
    void walkProgressed();
    // Whether the picture after `counter` is known yet (the walk of a large
    // tree may not have reached it).
    bool nextIsKnown(int counter) const;
    // Start-up: the picture to begin with is in the list, or never will be.
    bool startPictureKnown();
    void stopTimer();
    void runHeldCommands();

    // The living folder: its list is followed once complete, and what
    // changes in the folder is taken in while the show runs.
    void followFolder();
    void folderChanged();
    // A picture that could not be loaded because its file is gone leaves
    // the list without a word; true when it was so.
    bool pictureVanished(int index);
    // The picture folder has gone, or holds no picture any more: one
    // message, then the place is kept and the show ends.
    void folderLost(int error);
    // Saves the settings with the place of the picture on the screen.
    void savePlace();
    // A load error as the message box words it.
    static QString loadErrorText(int number);
    QWidget *dialogParent();
    void runFolderChooser();
    void runSetupDialog();
    bool takeStartFolder();
    int startIndex();

    // The screen stays awake while pictures change, not while the show is
    // paused or halted, a window of ours stands over it, or it ends.
    void keepScreenAwake();

    bool m_ending = false;
    int m_exitStatus = 0;
    QString m_startFolder;
    QString m_startPicture;
    bool m_blocked = false;  // a modal window of ours is open
    // A Space press's work lasts until its switch is made and the picture
    // after it is decoded; key repeats that come meanwhile are stale.
    SpaceRepeatFilter m_spaceFilter;
    platform::ScreenSaverHold m_screenSaver;

    // The buffer is filled on the decoding thread: `m_wanted` is the request
    // whose answer the buffer waits for (0 when none). A switch asked for
    // before that answer is in waits for it, with the picture on the screen
    // left as it is; what commands do meanwhile is the rule of
    // show/ShowCommands.h, and those it holds follow the switch in order.
    PictureDecoder *m_decoder = nullptr;
    quint64 m_wanted = 0;
    bool m_bufferReady = false;
    // The buffer waits for the walk to find the picture after
    // `m_awaitCounter`, as it waits for a decode.
    bool m_awaitingWalk = false;
    int m_awaitCounter = 0;
    // How far start-up has looked for the picture named to start at.
    int m_startScanned = 0;
    int m_startFound = -1;
    showcommands::Waiting m_waiting = showcommands::Waiting::Nothing;
    bool m_timerAfterSwitch = false;
    std::vector<std::function<void()>> m_held;
    bool m_runningHeld = false;
    // Where the picture on the screen stands in the list: its index, or,
    // once it has left the list, the index of the entry before its spot.
    int m_shownAt = -1;
    bool m_shownGone = false;
    bool m_hasShown = false;
    uint64_t m_followedList = 0;  // the list whose folder is followed
    // Pictures that could not be loaded are left out for the rest of the
    // run, by path: deletions and a new list move the entries around.
    QSet<QString> m_leftOut;

    // Following the screen (show/frmLumivaneScreen.cpp): the show covers
    // the screen it is on, moves to the one that remains when that one goes,
    // and fits the picture on the screen and the one decoded ahead to it.
public:
    // Covers the show's screen as it is now and fits both pictures to it;
    // run a moment after the last signal of a change, so one change is one
    // refit. Nothing happens when the screen is as it was.
    void refitToScreen();

private:
    void followScreens();
    void scheduleRefit();
    QScreen *screenToCover() const;
    // The picture that goes on the screen now, as it is to be decoded again.
    void noteShownPicture();
    void refitShownPicture(const ScreenMetrics &screen, bool newScreen);
    void takeRefitted(quint64 id, const platform::LoadedPicture &picture);
    bool refitDecoderIdle() const;
    QPointer<QScreen> m_screen;  // the screen covered, and its state then
    QRect m_coveredArea;
    double m_coveredDpr = 0;
    QTimer *m_refitTimer = nullptr;
    QString m_shownPath;
    QSize m_shownNatural;
    PictureDecoder *m_shownDecoder = nullptr;  // made on the first refit
    quint64 m_shownWanted = 0;
};
