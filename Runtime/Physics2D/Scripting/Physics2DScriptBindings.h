#pragma once

// The internal calls of 2D physics: Physics2D, PhysicsMaterial2D and the 2D components.
void RegisterPhysics2DScriptBindings();
