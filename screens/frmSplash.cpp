/*
 * Shows the start-up picture in a borderless window that stays on top of other windows. showFor
 * keeps the window as a local object and runs its own polling loop instead of a modal loop. The
 * loop keeps the window painted and responsive for a minimum time, then for as long as the
 * caller's predicate asks.
 */
#include "screens/frmSplash.h"

#include "platform/Layout.h"
#include "platform/Screen.h"
#include "platform/X11Window.h"

#include <QApplication>
#include <QPainter>
#include <QThread>

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_picture(QStringLiteral(":/splash.jpg"))
{
    // The splash lives on showFor's stack, so it must not delete itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Both sides get a border: 335 + 2 = 337 by 239 + 2 = 241 pixels.
    setFixedSize(kClientWidth + 2 * kBorder, kClientHeight + 2 * kBorder);
    setWindowTitle(QString());
    platform::centreOnScreen(this);
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);  // the border
    // Without the clip, the larger artwork would paint over the right and bottom border.
    p.setClipRect(kBorder, kBorder, kClientWidth, kClientHeight);
    p.drawPixmap(kBorder, kBorder, m_picture);
}

void frmSplash::showFor(int ms, const std::function<bool()> &keepUp)
{
    frmSplash splash;
    // No caption and no icon: nothing names the splash to a task bar.
    platform::clearWindowNameAndIcon(&splash);
    splash.show();
    // Paints at once, before the loop's first pass, so the picture is visible immediately.
    splash.repaint();
    QApplication::processEvents();
    const qint64 start = platform::monotonicMs();
    // The time comes first, so keepUp is only asked once ms has passed; an empty keepUp ends the
    // loop at ms.
    while (platform::monotonicMs() - start < ms || (keepUp && keepUp())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The pause keeps the loop from spinning between event batches.
        QThread::msleep(10);
    }
    splash.close();
}
