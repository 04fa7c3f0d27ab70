/*
 * Builds the fixed-size help dialog: a two-column table of shortcut keys and what they do, under
 * bold headings. Every place and size is given in twips and turned into pixels by px. Once all the
 * labels exist, their texts are fitted, the window's resize hints are dropped and the dialog is
 * centred. paintEvent draws the rule under the headings and the line between the columns, and key
 * presses are swallowed.
 */
#include "screens/frmHelp.h"

#include "platform/Fonts.h"
#include "platform/Layout.h"
#include "platform/X11Window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Twips to pixels at the layout's 15 twips a pixel.
using platform::px;

// Each label is one row, 255 twips high and without focus; rightAligned puts the key names flush
// against the right edge of their box.
QLabel *addLabel(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
                 bool rightAligned, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(platform::dialogFont(8.25, bold));
    l->setGeometry(px(left), px(top), px(width), px(255));
    l->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    l->setFocusPolicy(Qt::NoFocus);
    return l;
}

}  // namespace

frmHelp::frmHelp(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Lumivane Help"));
    setFont(platform::dialogFont());
    setFixedSize(px(4215), px(2775));
    setFocusPolicy(Qt::NoFocus);

    addLabel(this, "Label11", QStringLiteral("Shortcut"), 240, 240, 1335, false, true);
    addLabel(this, "Label12", QStringLiteral("Function"), 1800, 240, 2295, false, true);
    // Rows sit 360 twips apart, the first at 600, below the heading rule at 480; key boxes span
    // 120 to 1575 twips, left of the column line at 1680.
    const struct {
        const char *keyName;
        const char *key;
        const char *functionName;
        const char *function;
        int top;
    } rows[] = {
        {"Label4", "Space, Left Mouse", "Label9", "Next Picture", 600},
        {"Label2", "S, Right Mouse", "Label7", "Setup", 960},
        {"Label3", "P, Pause", "Label8", "Pause", 1320},
        {"Label13", "D, Delete", "Label6", "Delete Picture", 1680},
        {"Label1", "H, F1", "Label14", "Help Screen", 2040},
        {"Label5", "Escape", "Label10", "Exit", 2400},
    };
    for (const auto &r : rows) {
        addLabel(this, r.keyName, QLatin1String(r.key), 120, r.top, 1455, true, false);
        addLabel(this, r.functionName, QLatin1String(r.function), 1800, r.top, 2295, false, false);
    }
    // Fitting comes after every label is made, so that it reaches all of them.
    platform::fitTexts(this);
    platform::keepFixedSizeHints(this);
    platform::centreOnScreen(this);
}

void frmHelp::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.drawLine(px(120), px(480), px(4080), px(480));    // Line1, under the headings
    p.drawLine(px(1680), px(480), px(1680), px(2640));  // Line2, between the columns
}

void frmHelp::keyPressEvent(QKeyEvent *e)
{
    // No default and no cancel button: Escape and Enter leave it open.
    e->accept();
}

// The dialog lives on the stack: exec blocks until it is closed, and it is destroyed on return.
void frmHelp::showModal(QWidget *parent)
{
    frmHelp help(parent);
    help.exec();
}
