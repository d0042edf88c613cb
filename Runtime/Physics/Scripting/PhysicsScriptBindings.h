#pragma once

#include <cstddef>

// The physics module's internal calls of 3D physics, registered as one table of (name, function) rows in a fixed
// order; the terrain collider's two calls come with the terrain physics module.
void RegisterPhysicsBindings();
// Row `index` of the table in registration order (null past the end) and the table's size through `count`.
struct PhysicsBindingRow
{
    const char* name;
    const void* function;
};
const PhysicsBindingRow* GetPhysicsBinding(size_t index, size_t& count);
