#pragma once

// The physics module's internal calls of Rigidbody, Collider and ContactPoint, registered as one table.
void RegisterPhysicsBindings();
// The wheel collider's calls (WheelColliderBindings.cpp), registered by RegisterPhysicsBindings.
void RegisterWheelColliderBindings();
