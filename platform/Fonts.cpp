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
#include <algorithm>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace platform {
namespace {

// The texts that fitTexts looks after: labels that show words (or will: a
// label filled in later takes the size of the rest), check boxes, buttons
// and frame titles.
bool isText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->pixmap().isNull();
    return qobject_cast<QCheckBox *>(w) || qobject_cast<QPushButton *>(w) || qobject_cast<QGroupBox *>(w);
}

bool fits(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty())
            return true;
        if (l->wordWrap())
            return l->heightForWidth(l->width()) <= l->height();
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

void setPointSize(QWidget *w, double points)
{
    QFont f = w->font();
    f.setPointSizeF(points);
    w->setFont(f);
}

constexpr double kSmallest = 6.0;
constexpr double kStep = 0.25;

}  // namespace

void fitTexts(QWidget *dialog)
{
    // The dialog's own texts shrink together: one smaller than its
    // neighbours looks like a mistake, and a dialog whose texts are all a
    // little smaller still reads as one. A text drawn larger on purpose (a
    // title) keeps to itself.
    const double base = dialog->font().pointSizeF();
    QList<QWidget *> together;
    double size = 0;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!isText(w))
            continue;
        const double own = w->font().pointSizeF();
        if (own <= base + 0.01) {
            together.append(w);
            size = std::max(size, own);
            continue;
        }
        while (!fits(w) && w->font().pointSizeF() > kSmallest)
            setPointSize(w, w->font().pointSizeF() - kStep);
    }
    const auto allFit = [&together] {
        return std::all_of(together.begin(), together.end(), fits);
    };
    for (QWidget *w : together)
        setPointSize(w, size);
    while (!allFit() && size > kSmallest) {
        size -= kStep;
        for (QWidget *w : together)
            setPointSize(w, size);
    }
}

}  // namespace platform
