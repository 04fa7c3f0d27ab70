#include "screens/frmAbout.h"

#include "platform/Fonts.h"
#include "platform/Layout.h"
#include "platform/X11Window.h"
#include "platform/Launcher.h"
#include "platform/MessageBox.h"
#include "settings/Module1.h"
#include "settings/Settings.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

using platform::placed;
using platform::px;
using platform::twipRect;

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The pointing hand: its finger tip, the hot spot, at column 5, row 0.
QCursor handCursor()
{
    const QPixmap hand(QStringLiteral(":/hand.png"));
    if (hand.isNull())
        return QCursor(Qt::PointingHandCursor);
    return QCursor(hand, 5, 0);
}

}  // namespace

const QUrl frmAbout::kMailAddress(QStringLiteral("mailto:lumivane@example.org"));
const QUrl frmAbout::kWebAddress(QStringLiteral("https://quorvin.example.org/"));

LinkLabel::LinkLabel(const QString &text, const QUrl &address, QWidget *parent)
    : QLabel(text, parent), m_address(address)
{
    setTextFormat(Qt::PlainText);
    QFont f = platform::dialogFont();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(pal);
    setCursor(handCursor());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        platform::openAddress(m_address);
    QLabel::mouseReleaseEvent(e);
}

QString frmAbout::runText(int runCount)
{
    if (runCount > 1)
        return QStringLiteral("You have run this program ") + QString::number(runCount) + QStringLiteral(" times.");
    return QStringLiteral("This is the first time you have run this program.");
}

void frmAbout::showModal(QWidget *parent)
{
    frmAbout about(parent);
    about.exec();
}

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setFont(platform::dialogFont());
    setFixedSize(px(5895), px(3015));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipRect(120, 120, 2160, 2760));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(2);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setPixmap(QPixmap(QStringLiteral(":/logo.jpg")));

    lblTitle = label(this, "lblTitle", QString(), twipRect(2400, 120, 2775, 375));
    lblTitle->setFont(platform::dialogFont(13.5, true));
    lblVersion = label(this, "lblVersion", QString(), twipRect(2400, 600, 2415, 210));
    lblDate = label(this, "lblDate", QStringLiteral("May 21, 2001"), twipRect(2400, 840, 2055, 255));
    Label1 = label(this, "Label1", QStringLiteral("Published by:"), twipRect(2400, 1080, 1335, 255));
    lblQuorvin = placed(new LinkLabel(QStringLiteral("Quorvin"), kWebAddress, this), "lblQuorvin",
                        twipRect(3720, 1080, 1575, 255), QStringLiteral("Click here to visit the web site."));
    Label2 = label(this, "Label2", QStringLiteral("Developed by: "), twipRect(2400, 1320, 1095, 255));
    lblAuthor = placed(new LinkLabel(QStringLiteral("The Lumivane team"), kMailAddress, this), "lblAuthor",
                       twipRect(3480, 1320, 1335, 255), QStringLiteral("Click here to email the author."));
    // The first-run sentence is wider than its box in today's faces; it
    // takes a second line in the free room below rather than a smaller
    // size than the lines above it.
    lblRun = label(this, "lblRun", QStringLiteral("This is the first time you have run this program."),
                   QRect(px(2400), px(2520), px(3375), px(3015) - px(2520) - 2));
    lblRun->setWordWrap(true);
    // Where the settings file is depends on where the program runs from, so
    // the box says it, in the free rows above the run count.
    lblSettingsCaption = label(this, "lblSettingsCaption", QStringLiteral("The settings are kept in"),
                               twipRect(2400, 1800, 3375, 255));
    lblSettingsFile = label(this, "lblSettingsFile", QString(), twipRect(2400, 2040, 3375, 255));
    lblSettingsFile->setWordWrap(true);

    Form_Load();
    // Each link reads on with the label before it: the same baseline, and
    // a blank's width after its text, as in a sentence, whatever the face.
    // Fitting may set the texts smaller, so the links are placed again.
    const int columnRight = lblRun->geometry().right();
    alignLink(Label1, lblQuorvin, columnRight);
    alignLink(Label2, lblAuthor, columnRight);
    platform::fitTexts(this);
    alignLink(Label1, lblQuorvin, columnRight);
    alignLink(Label2, lblAuthor, columnRight);
    platform::keepFixedSizeHints(this);
    platform::centreOnScreen(this);
}

void frmAbout::alignLink(QLabel *lead, LinkLabel *link, int columnRight)
{
    const QFontMetrics leadFm = lead->fontMetrics();
    const QFontMetrics linkFm = link->fontMetrics();
    // The label's box holds its whole text; what follows it is the link.
    const int leadNeeds = leadFm.horizontalAdvance(lead->text()) + lead->contentsMargins().left()
                        + lead->contentsMargins().right();
    if (lead->width() < leadNeeds)
        lead->resize(leadNeeds, lead->height());
    const QString leadText = lead->text().trimmed();
    const int textEnd = lead->x() + lead->contentsMargins().left() + leadFm.horizontalAdvance(leadText);
    const int left = textEnd + leadFm.horizontalAdvance(QLatin1Char(' '));
    const int top = std::max(0, lead->contentsMargins().top() + leadFm.ascent() - linkFm.ascent());
    // The link's box starts where the blank ends, and reaches as far right
    // as its text needs, within the column of texts (the run line's).
    const QRect box = link->geometry();
    const int right = std::max(box.right(), std::min(columnRight, left + linkFm.horizontalAdvance(link->text()) - 1));
    link->setGeometry(QRect(QPoint(left, box.top()), QPoint(right, box.bottom())));
    link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    link->setContentsMargins(0, top, 0, 0);
}

void frmAbout::Form_Load()
{
    setWindowTitle(QStringLiteral("About ") + platform::kAppTitle);
    lblVersion->setText(QStringLiteral("Version %1.%2.%3").arg(kMajor).arg(kMinor).arg(kRevision));
    lblTitle->setText(platform::kAppTitle);
    if (Module1::RunCount > 1)
        lblRun->setText(runText(Module1::RunCount));
    showSettingsPath();
}

void frmAbout::showSettingsPath()
{
    // The whole path, broken after a '/' where a line is full. When it
    // needs more lines than the row under its caption, the caption and the
    // path move up into the free room below the authors' row, a row at a
    // time; only a path longer than all that room gives way in its middle
    // (the tool tip holds it whole).
    const QString path = Settings::settingsPath();
    const QFontMetrics fm = lblSettingsFile->fontMetrics();
    const int rowPitch = px(240);
    const int bottom = lblRun->geometry().top();  // the path ends above the run count
    const int designedTop = lblSettingsCaption->geometry().top() + rowPitch;
    const int highestTop = Label2->geometry().top() + 2 * rowPitch;
    const int left = lblSettingsFile->x();
    const int width = lblSettingsFile->width();
    // Line heights as the label lays its lines out.
    lblSettingsFile->setText(QStringLiteral("/"));
    const int firstLine = lblSettingsFile->heightForWidth(width);
    lblSettingsFile->setText(QStringLiteral("/\n/"));
    const int line = std::max(1, lblSettingsFile->heightForWidth(width) - firstLine);
    const int maxLines = std::max(1, 1 + (bottom - highestTop - firstLine) / line);
    // The label breaks lines by its own layout too, which may break one
    // that the metrics say fits: the lines are then made a little narrower.
    for (int w = width; w > width / 2; w -= 4) {
        const QString fitted = platform::fitInLines(QString(), path, QString(), fm, w, maxLines);
        const QString text = fitted.isEmpty() ? path : fitted;
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        const int top = std::min(designedTop, bottom - firstLine - (lines - 1) * line);
        lblSettingsFile->setGeometry(left, top, width, bottom - top);
        lblSettingsFile->setText(text);
        if (lblSettingsFile->heightForWidth(width) <= lblSettingsFile->height())
            break;
    }
    lblSettingsCaption->move(lblSettingsCaption->x(), lblSettingsFile->y() - rowPitch);
    lblSettingsFile->setToolTip(path);
}

void frmAbout::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.drawLine(px(2400), px(480), px(5160), px(480));  // Line1, under the title
}

void frmAbout::keyPressEvent(QKeyEvent *e)
{
    // No default and no cancel button: keys do nothing here.
    e->accept();
}
