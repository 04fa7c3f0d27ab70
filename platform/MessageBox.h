#pragma once
#include <QString>
#include <functional>

class QWidget;

// Message boxes with the program's title as their caption and an OK button.
// Tests replace the box by a hook that records the message, so a test never
// waits for a click.
namespace platform {

enum class MsgIcon { None, Critical, Exclamation, Information };

// `detail`, when given, stands in smaller print under the text (what went
// wrong, in the system's words).
void MsgBox(const QString &text, MsgIcon icon = MsgIcon::None, const QString &detail = QString());

using MsgBoxHook = std::function<void(const QString &text, MsgIcon icon)>;
void setMsgBoxHook(MsgBoxHook hook);
using MsgBoxDetailHook = std::function<void(const QString &text, MsgIcon icon, const QString &detail)>;
void setMsgBoxHook(MsgBoxDetailHook hook);

// The window a message box opens over, on that window's screen: the dialog
// that is open (the one that asked), else the show window. Without an owner
// a box would open on the monitor under the pointer, which may be another
// one than the user is looking at.
QWidget *messageOwner();
// The show window registers itself as the owner of last resort.
void setShowWindow(QWidget *show);

extern const QString kAppTitle;  // "Lumivane"

}  // namespace platform
