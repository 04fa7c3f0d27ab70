#include "platform/Layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void placeControl(QWidget *control, const char *name, const QRect &geometry, const QString &toolTip)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    if (!toolTip.isEmpty())
        control->setToolTip(toolTip);
}

void centreOnScreen(QWidget *window)
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        window->move(g.x() + (g.width() - window->width()) / 2, g.y() + (g.height() - window->height()) / 2);
    }
}

}  // namespace platform
