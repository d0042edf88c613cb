#pragma once

#include <cstddef>

// The physics module's internal calls of 3D physics, registered as one table of (name, function) rows in a fixed
// order; the terrain collider's two calls come with the terrain physics module.
void RegisterPhysicsBindings();
// The table's names in registration order (count through `count`).
const char* GetPhysicsBindingName(size_t index, size_t& count);
