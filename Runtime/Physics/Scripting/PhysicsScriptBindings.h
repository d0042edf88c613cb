#pragma once

// The physics module's internal calls of Rigidbody, Collider, the joints and ContactPoint, registered as one table.
void RegisterPhysicsBindings();
// The character controller's calls (CharacterControllerBindings.cpp), registered by RegisterPhysicsBindings.
void RegisterCharacterControllerBindings();
