#include "platform/MessageBox.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace platform {

const QString kAppTitle = QStringLiteral("Lumivane");

namespace {
MsgBoxDetailHook g_hook;
QPointer<QWidget> g_show;
}

QWidget *messageOwner()
{
    // Every dialog of the program is modal, so the one on top of them is
    // the one that is asking.
    if (QWidget *dialog = QApplication::activeModalWidget())
        return dialog;
    return g_show.data();
}

void setShowWindow(QWidget *show)
{
    g_show = show;
}

void setMsgBoxHook(MsgBoxHook hook)
{
    if (hook)
        g_hook = [hook = std::move(hook)](const QString &text, MsgIcon icon, const QString &) { hook(text, icon); };
    else
        g_hook = nullptr;
}

void setMsgBoxHook(MsgBoxDetailHook hook)
{
    g_hook = std::move(hook);
}

void MsgBox(const QString &text, MsgIcon icon, const QString &detail)
{
    if (g_hook) {
        g_hook(text, icon, detail);
        return;
    }
    QMessageBox::Icon qIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical: qIcon = QMessageBox::Critical; break;
    case MsgIcon::Exclamation: qIcon = QMessageBox::Warning; break;
    case MsgIcon::Information: qIcon = QMessageBox::Information; break;
    case MsgIcon::None: break;
    }
    QMessageBox box(qIcon, kAppTitle, text, QMessageBox::Ok, messageOwner());
    box.setFont(dialogFont());
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    // The pointer may be hidden by the show; a message must be clickable.
    const bool blank = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BlankCursor;
    if (blank)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (blank)
        QApplication::restoreOverrideCursor();
}

}  // namespace platform
