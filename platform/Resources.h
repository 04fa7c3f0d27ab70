#pragma once

// The pictures built into the program (icon, splash, logo, hand pointer).
// They live in a static library, so they are registered explicitly: the
// linker would otherwise drop them as unreferenced.
namespace platform {
void initResources();
}
