#pragma once
#include <QDialog>
#include <QString>

class DriveList;
class FolderList;
class FileList;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// "There are no pictures in this directory!"
extern const QString kNoPictures;

// The folder chooser: drive, folder and "Include subfolders"; OK rebuilds
// the picture list for the chosen folder, Cancel puts the old one back.
//
// Like a classic form it is "loaded" once and then used: shown modally, or
// left hidden while the setup dialog reads which folder its file list
// shows. Closing it unloads it; the next use loads it afresh.
class frmDirectory : public QDialog {
    Q_OBJECT
public:
    // The loaded chooser, loading it (hidden) if it is not.
    static frmDirectory *loaded();
    // Whether a chooser is loaded at the moment.
    static bool isLoaded();
    // Loads if need be, shows modally, and unloads when it closes.
    static void showModal(QWidget *parent = nullptr);
    // The folder its file list shows (loading it, hidden, if need be).
    static QString fileListFolder();
    // Unloads the chooser if it is loaded.
    static void unload();

    DriveList *Drive1 = nullptr;
    FolderList *Dir1 = nullptr;
    FileList *File1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *chkRecurse = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();

    // Where the lists go when no folder was ever chosen.
    static QString startFolder();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    frmDirectory();
    ~frmDirectory() override;
    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void pointListsAtStoredFolder();
    void showLabel();
};
