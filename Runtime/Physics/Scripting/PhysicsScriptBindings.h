#pragma once

// The physics module's internal calls of Rigidbody, Collider, the joints and ContactPoint, registered as one table.
void RegisterPhysicsBindings();
