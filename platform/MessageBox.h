#pragma once
#include <QString>
#include <functional>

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

extern const QString kAppTitle;  // "Lumivane"

}  // namespace platform
