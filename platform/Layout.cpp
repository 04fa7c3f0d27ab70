#include "platform/Layout.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QWidget>

namespace platform {

void placeControl(QWidget *control, const char *name, const QRect &geometry, const QString &toolTip)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    if (!toolTip.isEmpty())
        control->setToolTip(toolTip);
}

namespace {

// Keeps a window's frame, title bar and all, in the middle of the screen:
// the frame is known only once a window manager has put one round the
// shown window, and then the window is placed again. A frame that stays
// the size it was (the user moving the window) is left where it is put.
class FrameCentrer : public QObject {
public:
    explicit FrameCentrer(QWidget *window) : QObject(window)
    {
        setObjectName(QStringLiteral("frameCentrer"));
        window->installEventFilter(this);
    }

    void place(QWidget *window)
    {
        QScreen *s = QGuiApplication::primaryScreen();
        if (!s)
            return;
        m_frame = window->frameGeometry().size();
        window->move(centredTopLeft(s->geometry(), m_frame));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *window = static_cast<QWidget *>(watched);
        const QEvent::Type t = e->type();
        if ((t == QEvent::Show || t == QEvent::Move || t == QEvent::Resize) && window->isVisible()
            && window->frameGeometry().size() != m_frame)
            place(window);
        return false;
    }

private:
    QSize m_frame;
};

}  // namespace

QPoint centredTopLeft(const QRect &screen, const QSize &frame)
{
    return {screen.x() + (screen.width() - frame.width()) / 2, screen.y() + (screen.height() - frame.height()) / 2};
}

void centreOnScreen(QWidget *window)
{
    auto *centrer = dynamic_cast<FrameCentrer *>(
        window->findChild<QObject *>(QStringLiteral("frameCentrer"), Qt::FindDirectChildrenOnly));
    if (!centrer)
        centrer = new FrameCentrer(window);
    centrer->place(window);
}

namespace {

// The longest start of `text` from `from` that fits `width`.
int fittingLength(const QString &text, int from, const QFontMetrics &fm, int width)
{
    int lo = 0;
    int hi = int(text.size()) - from;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.mid(from, mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool breakIntoLines(const QString &text, const QFontMetrics &fm, int width, int maxLines, QStringList *lines)
{
    lines->clear();
    int pos = 0;
    while (pos < text.size()) {
        if (lines->size() == maxLines)
            return false;
        int n = fittingLength(text, pos, fm, width);
        if (n == 0)
            return false;
        if (pos + n < text.size()) {
            // A break after a folder separator or a blank reads best, as
            // long as it does not leave the line mostly empty.
            for (int i = n; i > n / 2; --i) {
                const QChar c = text.at(pos + i - 1);
                if (c == QLatin1Char('/') || c == QLatin1Char(' ')) {
                    n = i;
                    break;
                }
            }
        }
        lines->append(text.mid(pos, n));
        pos += n;
    }
    return true;
}

}  // namespace

QString fitInLines(const QString &prefix, const QString &middle, const QString &suffix, const QFontMetrics &fm,
                   int width, int maxLines)
{
    QStringList lines;
    if (breakIntoLines(prefix + middle + suffix, fm, width, maxLines, &lines))
        return lines.join(QLatin1Char('\n'));
    // Keep as much of both ends of the middle as fits, `keep` characters
    // in all. The end is the folder's own name, the part the user looks
    // for: it stays whole, with the '/' before it, so that "…/name" says
    // the name is complete, as long as the start keeps enough to tell
    // where the path begins; a short name leaves the start half the room.
    const QString ellipsis(QChar(0x2026));
    const int nameLength = int(middle.size()) - int(middle.lastIndexOf(QLatin1Char('/')));
    const int enoughOfTheStart = 12;
    auto shortened = [&](int keep) {
        const int tail = std::max(keep - keep / 2, std::min(nameLength, keep - enoughOfTheStart));
        return prefix + middle.left(keep - tail) + ellipsis + middle.right(tail) + suffix;
    };
    int keep = -1;
    int hi = int(middle.size()) - 1;
    while (keep < hi) {
        const int mid = (keep + hi + 1) / 2;
        if (breakIntoLines(shortened(mid), fm, width, maxLines, &lines))
            keep = mid;
        else
            hi = mid - 1;
    }
    if (keep < 0 || !breakIntoLines(shortened(keep), fm, width, maxLines, &lines))
        return {};
    return lines.join(QLatin1Char('\n'));
}

}  // namespace platform
