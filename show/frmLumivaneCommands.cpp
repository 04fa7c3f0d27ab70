// The show window's commands: what each key and mouse button does, and the
// dialogs and list changes they lead to.

#include "show/frmLumivane.h"

#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/KeyCodes.h"
#include "screens/frmHelp.h"
#include "settings/Deletion.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "settings/frmSetup.h"

#include <QTimer>
#include <algorithm>

using namespace Module1;
using showcommands::Action;
using showcommands::Command;
using showcommands::Waiting;

void frmLumivane::command(Command c, std::function<void()> handler, bool key)
{
    // The rule of show/ShowCommands.h. A key shows the pointer at once, also
    // when its work waits: the user sees that it was taken.
    switch (showcommands::actionFor(m_waiting, c)) {
    case Action::Run:
        handler();
        return;
    case Action::DropRun:
        // The picture being decoded stays wanted in the buffer.
        m_waiting = Waiting::Nothing;
        handler();
        return;
    case Action::TakeOver:
        if (key)
            showPointer();
        m_waiting = Waiting::PressSwitch;
        enableTimer();
        break;
    case Action::Hold:
        if (key)
            showPointer();
        m_held.push_back(std::move(handler));
        break;
    case Action::Ignore:
        break;
    }
    keepScreenAwake();
}

void frmLumivane::Form_KeyDown(int keyCode)
{
    command(showcommands::commandOfKey(keyCode), [this, keyCode] { keyCommand(keyCode); }, true);
}

void frmLumivane::keyCommand(int keyCode)
{
    using namespace platform;
    stopTimer();
    showPointer();
    switch (keyCode) {
    case vbKeyP:
    case vbKeyPause:
        if (Paused) {
            Paused = false;
            enableTimer();
        } else {
            Paused = true;
        }
        break;
    case vbKeyEscape:
        savePlace();
        unloadShow();
        break;
    case vbKeySpace:
        switchPicture(Waiting::PressSwitch);
        enableTimer();
        break;
    case vbKeyS:
        setupCommand();
        break;
    case vbKeyD:
    case vbKeyDelete:
        deleteCommand();
        break;
    case vbKeyH:
    case vbKeyF1:
        helpCommand();
        break;
    case vbKeyL:
        firstPictureCommand();
        break;
    default:
        enableTimer();
        break;
    }
    keepScreenAwake();
}

void frmLumivane::Form_MouseUp(int button)
{
    command(showcommands::commandOfButton(button), [this, button] { marginButton(button); }, false);
}

void frmLumivane::Image1_MouseUp(int button)
{
    command(showcommands::commandOfButton(button), [this, button] { pictureButton(button); }, false);
}

void frmLumivane::marginButton(int button)
{
    stopTimer();
    if (button == 1) {
        switchPicture(Waiting::PressSwitch);
        enableTimer();
    } else if (button == 2) {
        setupCommand();
    }
    // Any other button leaves the show standing still.
    keepScreenAwake();
}

void frmLumivane::pictureButton(int button)
{
    stopTimer();
    if (button == 1) {
        switchPicture(Waiting::PressSwitch);
        enableTimer();
    } else if (button == 2) {
        showPointer();
        setupCommand();
    }
    keepScreenAwake();
}

bool frmLumivane::setupThenPreload()
{
    runSetupDialog();
    if (ExitRequested) {
        unloadShow();
        return false;
    }
    NextPic = NewCounter(NextPic);
    return !m_ending;
}

void frmLumivane::setupCommand()
{
    // After the dialog the show always moves on to a freshly chosen picture.
    if (!setupThenPreload())
        return;
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

void frmLumivane::helpCommand()
{
    frmHelp::showModal(this);
    enableTimer();
}

void frmLumivane::deleteCommand()
{
    // The picture on the screen goes to the trash and leaves the list. The
    // buffer may hold that very picture (random order can pick the one on
    // the screen), and the last entry moves into the gap: both are put
    // right so that the deleted picture never comes back and ShownPic keeps
    // naming what is on the screen.
    const bool bufferHoldsDeleted = NextPic == ShownPic;
    switch (Deletion::recycleShownPicture()) {
    case Deletion::Outcome::Recycled:
        break;
    case Deletion::Outcome::Declined:
    case Deletion::Outcome::Failed:
    case Deletion::Outcome::NothingToDelete:
        enableTimer();
        return;
    }
    const int formerLast = PicCount() - 1;
    Deletion::removeEntry(PicList, ShownPic);
    if (m_awaitingWalk && RandomOrder != 1) {
        // The walk's next picture will come right after the new last one.
        m_awaitCounter = std::min(m_awaitCounter, PicCount() - 1);
        NextPic = m_awaitCounter + 1;
    } else if (PicCount() == 0 && !pictures::currentSearch().running()) {
        runFolderChooser();
        if (!setupThenPreload())
            return;
    } else if (bufferHoldsDeleted) {
        NextPic = NewCounter(NextPic);
        if (m_ending)
            return;
    } else if (NextPic == formerLast) {
        NextPic = ShownPic;  // the buffered picture now stands in the gap
    }
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

void frmLumivane::firstPictureCommand()
{
    // The list's first entry goes on the screen and becomes ShownPic, so a
    // deletion that follows acts on the picture the user sees.
    if (PicCount() < 1) {
        enableTimer();
        return;
    }
    // The first entry that has not failed in this run.
    NextPic = loadIntoBuffer(std::max(usableFrom(0), 0), 0);
    if (m_ending)
        return;
    switchPicture(Waiting::PressSwitch);
    enableTimer();
}

QWidget *frmLumivane::dialogParent()
{
    // At start-up the show window is not on the screen yet.
    return isVisible() ? this : nullptr;
}

void frmLumivane::runFolderChooser()
{
    frmDirectory::showModal(dialogParent());
}

void frmLumivane::runSetupDialog()
{
    frmSetup::showModal(dialogParent(), Timer1);
    // A deletion in the dialog may have taken the last picture: a new
    // folder is needed before the show can go on, as after the key.
    while (!ExitRequested && Deletion::takeDialogEmptiedList()) {
        runFolderChooser();
        frmSetup::showModal(dialogParent(), Timer1);
    }
}
