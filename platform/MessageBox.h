#pragma once
#include <QString>
#include <functional>

// Message boxes with the program's title as their caption and an OK button.
// Tests replace the box by a hook that records the message, so a test never
// waits for a click.
namespace platform {

enum class MsgIcon { None, Critical, Exclamation, Information };

void MsgBox(const QString &text, MsgIcon icon = MsgIcon::None);

using MsgBoxHook = std::function<void(const QString &text, MsgIcon icon)>;
void setMsgBoxHook(MsgBoxHook hook);

extern const QString kAppTitle;  // "Lumivane"

}  // namespace platform
