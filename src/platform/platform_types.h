// Registers every component type the engine itself provides (idempotent).
#pragma once

namespace hs {
void register_platform_types();
}
