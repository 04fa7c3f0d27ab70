/*
 * Registers the built-in picture resources once per process; later calls to initResources do
 * nothing.
 */
#include "platform/Resources.h"

#include <QtGlobal>

static void registerBuiltInPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace platform {

void initResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        registerBuiltInPictures();
    }
}

}  // namespace platform
