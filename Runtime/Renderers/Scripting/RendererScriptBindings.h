#pragma once

// Internal calls of OrbelEngine.Renderer (its switches, materials, bounds, lightmap placement, probes, static-batch
// facts, matrices, property block and sorting) and of OrbelEngine.MeshRenderer.
void RegisterRendererScriptBindings();

// Material slots a script may give a renderer: SetSubsetIndex takes slot indices 0 to 65535, the material setters
// arrays of at most this many.
constexpr int kMaxScriptMaterialSlots = 65536;
