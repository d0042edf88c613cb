#pragma once

// The internal calls of the managed Physics2D settings and layer filters and of PhysicsMaterial2D.
void RegisterPhysics2DScriptBindings();
