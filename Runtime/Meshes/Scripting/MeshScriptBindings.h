#pragma once

// The internal calls of the managed Mesh that scripts build geometry with: creation, Clear and the list forms
// of the vertex, colour, texture-coordinate and triangle setters.
void RegisterMeshScriptBindings();
