/*
 * Answers two session questions without starting Qt: isatty on standard error, and a throwaway xcb
 * connection that is opened, checked for errors and closed at once.
 */
#include "platform/Session.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool xDisplayAnswers()
{
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (!qpa.isEmpty() && !qpa.startsWith("xcb"))
        return false;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(conn) == 0;
    xcb_disconnect(conn);
    return answers;
}

}  // namespace platform
