#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

struct ContactRecord2D;
struct RaycastHit2D;

// The managed Collision2D of a contact record for the receiving side (the record's receiver-is-A flag): B seen
// from A with the normal and relative velocity negated, or A seen from B. Null without the managed classes.
MonoObject* CreateCollision2D(const ContactRecord2D& record);

// Writes the hit into a managed RaycastHit2D at the address, its collider as the wrapper; false (nothing written)
// without the managed class.
bool WriteRaycastHit2D(void* record, const RaycastHit2D& hit);
// The managed RaycastHit2D class (null without it), and whether an array holds exactly that element type.
MonoClass* GetRaycastHit2DClass();
bool IsRaycastHit2DArray(MonoArray* array);

// The class cache of the 2D classes in the engine assembly, filled and cleared with the script domain, and the
// message dispatch's converter; installed by the module's initialisation.
void InstallCollision2DScripting();
void RemoveCollision2DScripting();
