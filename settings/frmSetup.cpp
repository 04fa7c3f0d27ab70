#include "settings/frmSetup.h"

#include "pictures/frmDirectory.h"
#include "platform/Fonts.h"
#include "platform/Layout.h"
#include "platform/X11Window.h"
#include "platform/MessageBox.h"
#include "screens/frmAbout.h"
#include "screens/frmHelp.h"
#include "settings/Deletion.h"
#include "pictures/PictureSearch.h"
#include "settings/Module1.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace Module1;

namespace {

using platform::placed;
using platform::px;
using platform::twipRect;

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &tip, QRect geometry)
{
    return platform::placed(new QPushButton(text, parent), name, geometry, tip);
}

}  // namespace

const QString frmSetup::kSecondsWanted =
    QStringLiteral("Please enter the seconds between pictures: a whole number from 0 to 999.");

void (*frmSetup::runFolderChooser)(QWidget *) = [](QWidget *parent) { frmDirectory::showModal(parent); };
void (*frmSetup::runHelp)(QWidget *) = [](QWidget *parent) { frmHelp::showModal(parent); };
void (*frmSetup::runAbout)(QWidget *) = [](QWidget *parent) { frmAbout::showModal(parent); };

SecondsBox::SecondsBox(QWidget *parent) : QLineEdit(parent)
{
    // Typing is held to three digits in keyPressEvent; pasted text may be
    // longer and is cut down to its first three digits afterwards. What the
    // program itself puts in the box is shown as it is: a value from a
    // hand-edited settings file is not changed behind the user's back (OK
    // asks for a number from 0 to 999 instead).
    connect(this, &QLineEdit::textEdited, this, &SecondsBox::keepDigits);
}

void SecondsBox::keyPressEvent(QKeyEvent *e)
{
    // Characters other than digits are discarded as they are typed;
    // Backspace, cursor keys and shortcuts (paste among them) act as usual.
    const QString t = e->text();
    if (t.size() == 1 && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && !(t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9'))) {
        e->accept();
        return;
    }
    if (t.size() == 1 && t.at(0).isDigit() && text().size() - selectedText().size() >= kMaxDigits) {
        e->accept();  // full: a fourth digit is refused
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void SecondsBox::keepDigits()
{
    const QString t = text();
    QString digits;
    for (QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < kMaxDigits)
            digits += c;
    }
    if (digits != t) {
        const int pos = std::min(cursorPosition(), int(digits.size()));
        setText(digits);
        setCursorPosition(pos);
    }
}

QString frmSetup::countText(int count)
{
    return QStringLiteral("This folder structure contains ") + QString::number(count) + QStringLiteral(" pictures.");
}

void frmSetup::showModal(QWidget *parent, QTimer *showTimer)
{
    frmSetup dialog(parent, showTimer);
    dialog.Form_Load();
    dialog.Form_Activate();
    dialog.exec();
}

frmSetup::frmSetup(QWidget *parent, QTimer *showTimer)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_timer(showTimer)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Lumivane Setup"));
    setFont(platform::dialogFont());
    setFixedSize(px(9495), px(2175));

    cmdOK = button(this, "cmdOK", QStringLiteral("&OK"), QString(), twipRect(120, 1680, 1452, 375));
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", QStringLiteral("&Cancel"), QString(), twipRect(1680, 1680, 1452, 375));
    cmdDelete = button(this, "cmdDelete", QStringLiteral("&Delete"),
                       QStringLiteral("Move the current picture to the trash."), twipRect(3240, 1680, 1452, 375));
    cmdHelp = button(this, "cmdHelp", QStringLiteral("&Help"), QStringLiteral("Display the help screen."),
                     twipRect(4800, 1680, 1452, 375));
    cmdAbout = button(this, "cmdAbout", QStringLiteral("&About"), QString(), twipRect(6360, 1680, 1452, 375));
    cmdExit = button(this, "cmdExit", QStringLiteral("E&xit"), QStringLiteral("Exit the program."),
                     twipRect(7920, 1680, 1452, 375));

    Frame1 = placed(new QGroupBox(QStringLiteral("Location of Pictures"), this), "Frame1",
                    twipRect(120, 120, 9255, 930));
    // This style draws the frame's line below its title, lower than the
    // classic frame did (through the title): the folder's row starts just
    // below the line, and the count follows as closely as the frame allows.
    cmdFolder = button(Frame1, "cmdFolder", QStringLiteral("..."), QStringLiteral("Choose a folder."),
                       twipRect(8760, 300, 375, 315));
    txtFolder = placed(new QLineEdit(Frame1), "txtFolder", twipRect(120, 300, 8655, 315));
    txtFolder->setReadOnly(true);  // shown only: the folder is chosen with "..."
    lblFileCount = placed(new QLabel(Frame1), "lblFileCount", twipRect(120, 630, 5325, 255));

    chkRandom = placed(new QCheckBox(QStringLiteral("Random order"), this), "chkRandom",
                       twipRect(240, 1185, 1455, 252), QStringLiteral("Display the pictures in random order."));
    chkZoom = placed(new QCheckBox(QStringLiteral("Zoom pictures"), this), "chkZoom",
                     twipRect(1800, 1182, 1455, 255), QStringLiteral("Resize small pictures to fill the screen."));

    txtTime = placed(new SecondsBox(this), "txtTime", twipRect(3360, 1152, 375, 285));
    txtTime->setTextMargins(0, 0, 0, 0);
    txtTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = placed(new QLabel(QStringLiteral("Seconds between pictures"), this), "Label2",
                    twipRect(3840, 1200, 2175, 255));

    // Tab order as the controls are numbered.
    const QList<QWidget *> order = {cmdOK, cmdCancel, cmdDelete, cmdHelp, cmdAbout, cmdExit,
                                    cmdFolder, chkRandom, chkZoom, txtFolder, txtTime};
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    connect(cmdOK, &QPushButton::clicked, this, &frmSetup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetup::cmdCancel_Click);
    connect(cmdFolder, &QPushButton::clicked, this, &frmSetup::cmdFolder_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSetup::cmdDelete_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmSetup::cmdHelp_Click);
    connect(cmdAbout, &QPushButton::clicked, this, &frmSetup::cmdAbout_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmSetup::cmdExit_Click);

    platform::fitTexts(this);
    // A large tree is still being walked while the show runs: the count
    // follows it.
    connect(pictures::SearchProgress::instance(), &pictures::SearchProgress::progressed, this,
            [this] { lblFileCount->setText(countText(PicCount())); });

    platform::keepFixedSizeHints(this);
    platform::centreOnScreen(this);
}

void frmSetup::Form_Load()
{
    chkZoom->setChecked(ZoomPics == 1);
    txtTime->setText(QString::number(PicSeconds));
    chkRandom->setChecked(RandomOrder == 1);
}

void frmSetup::Form_Activate()
{
    RandomOrderSaved = RandomOrder;
    ZoomPicsSaved = ZoomPics;
    PicSecondsSaved = PicSeconds;
    chkRandom->setChecked(RandomOrder == 1);
    txtFolder->setText(frmDirectory::fileListFolder());
    lblFileCount->setText(countText(PicCount()));
}

void frmSetup::cmdOK_Click()
{
    bool ok = false;
    const int seconds = txtTime->text().toInt(&ok);
    if (!ok || seconds < 0 || seconds > 999) {
        // An empty box has no number to take: say what it wants.
        platform::MsgBox(kSecondsWanted, platform::MsgIcon::Exclamation);
        txtTime->setFocus();
        txtTime->selectAll();
        return;
    }
    RandomOrder = chkRandom->isChecked() ? 1 : 0;
    ZoomPics = chkZoom->isChecked() ? 1 : 0;
    PicSeconds = int16_t(seconds);
    if (m_timer)
        m_timer->setInterval(PicSeconds > 0 ? PicSeconds * 1000 : 1);
    accept();
}

void frmSetup::cmdCancel_Click()
{
    ZoomPics = ZoomPicsSaved;
    RandomOrder = RandomOrderSaved;
    PicSeconds = PicSecondsSaved;
    reject();
}

void frmSetup::cmdFolder_Click()
{
    runFolderChooser(this);
    txtFolder->setText(frmDirectory::fileListFolder());
    lblFileCount->setText(countText(PicCount()));
    Form_Activate();
}

void frmSetup::cmdDelete_Click()
{
    // Declined, nothing was deleted: the dialog stays as the user left it,
    // with its edits, and the show is not moved on.
    if (Deletion::deleteFromDialog(m_timer) == Deletion::Outcome::Declined)
        return;
    reject();
}

void frmSetup::cmdHelp_Click()
{
    runHelp(this);
    Form_Activate();
}

void frmSetup::cmdAbout_Click()
{
    runAbout(this);
    Form_Activate();
}

void frmSetup::cmdExit_Click()
{
    Settings::SaveSettings();
    ExitRequested = true;
    reject();
}

void frmSetup::keyPressEvent(QKeyEvent *e)
{
    // Escape presses Cancel (the window's close box closes without it).
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}
