/*
 * Counts show and hide calls, pushing one blank override cursor when the count falls below zero
 * and popping it once the count is back at zero or above.
 */
#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {
namespace {

int g_counter = 0;
bool g_blankPushed = false;

void apply()
{
    const bool wantBlank = g_counter < 0;
    // Acting only on a change keeps at most one override pushed; without an application nothing is
    // recorded, so a later call retries.
    if (wantBlank == g_blankPushed || !qGuiApp)
        return;
    if (wantBlank)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    g_blankPushed = wantBlank;
}

}  // namespace

int ShowCursor(bool show)
{
    g_counter += show ? 1 : -1;
    apply();
    return g_counter;
}

int cursorCounter()
{
    return g_counter;
}

void resetCursorCounter()
{
    g_counter = 0;
    apply();
}

}  // namespace platform
