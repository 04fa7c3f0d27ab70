#include "platform/Fonts.h"

#include <QStringList>

namespace platform {

void registerFontSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
}

QFont dialogFont(double pointSize, bool bold)
{
    registerFontSubstitutes();
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

}  // namespace platform

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace platform {
namespace {

bool fits(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull())
            return true;
        return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
    }
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return c->sizeHint().width() <= c->width();
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        const QString plain = QString(b->text()).remove(QLatin1Char('&'));
        return b->fontMetrics().horizontalAdvance(plain) <= b->width() - 6;
    }
    return true;
}

}  // namespace

void fitTexts(QWidget *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        QFont f = w->font();
        while (!fits(w) && f.pointSizeF() > 6.0) {
            f.setPointSizeF(f.pointSizeF() - 0.25);
            w->setFont(f);
        }
    }
}

}  // namespace platform
