#include "platform/MessageBox.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

const QString kAppTitle = QStringLiteral("Lumivane");

namespace {
MsgBoxHook g_hook;
}

void setMsgBoxHook(MsgBoxHook hook)
{
    g_hook = std::move(hook);
}

void MsgBox(const QString &text, MsgIcon icon)
{
    if (g_hook) {
        g_hook(text, icon);
        return;
    }
    QMessageBox::Icon qIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical: qIcon = QMessageBox::Critical; break;
    case MsgIcon::Exclamation: qIcon = QMessageBox::Warning; break;
    case MsgIcon::Information: qIcon = QMessageBox::Information; break;
    case MsgIcon::None: break;
    }
    QMessageBox box(qIcon, kAppTitle, text, QMessageBox::Ok);
    box.setFont(dialogFont());
    // The pointer may be hidden by the show; a message must be clickable.
    const bool blank = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BlankCursor;
    if (blank)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (blank)
        QApplication::restoreOverrideCursor();
}

}  // namespace platform
