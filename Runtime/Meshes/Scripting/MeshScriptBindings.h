#pragma once

// The internal calls of the managed Mesh that scripts build and read geometry with: creation, Clear, the list
// forms of the vertex, colour, texture-coordinate and triangle setters, the vertex, normal and triangle getters,
// recalculated normals, the blend shapes' count and names, and combining (with the mesh of a CombineInstance).
void RegisterMeshScriptBindings();
