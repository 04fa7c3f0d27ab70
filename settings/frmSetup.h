#pragma once
#include <QDialog>
#include <QLineEdit>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

// The seconds box: digits only, at most three. Typed characters other than
// digits and Backspace never reach it, and pasted text keeps its digits.
class SecondsBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SecondsBox(QWidget *parent = nullptr);
    static constexpr int kMaxDigits = 3;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void keepDigits();
};

// The setup dialog: seconds between pictures, random order, zoom, the
// picture folder and its count, and the way to the folder chooser, the
// deletion, help, about and Exit. It works on the shared settings and on
// the show's picture timer.
class frmSetup : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally; `showTimer` is the show window's picture
    // timer, whose interval OK sets (and which a failed deletion restarts).
    static void showModal(QWidget *parent, QTimer *showTimer);

    frmSetup(QWidget *parent, QTimer *showTimer);

    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdHelp = nullptr;
    QPushButton *cmdAbout = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdFolder = nullptr;
    QCheckBox *chkRandom = nullptr;
    QCheckBox *chkZoom = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtFolder = nullptr;
    QLabel *lblFileCount = nullptr;
    SecondsBox *txtTime = nullptr;
    QLabel *Label2 = nullptr;

    void Form_Load();
    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdFolder_Click();
    void cmdDelete_Click();
    void cmdHelp_Click();
    void cmdAbout_Click();
    void cmdExit_Click();

    // "This folder structure contains N pictures."
    static QString countText(int count);

    // What OK says when the seconds box holds no number.
    static const QString kSecondsWanted;

    // Child dialogs of the setup dialog; tests replace them to go on
    // without waiting for a person.
    static void (*runFolderChooser)(QWidget *parent);
    static void (*runHelp)(QWidget *parent);
    static void (*runAbout)(QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QTimer *m_timer;
};
