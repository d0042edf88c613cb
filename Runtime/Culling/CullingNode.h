#pragma once

#include <cstdint>

class RenderNodeSource;

// One node of the renderer node scene (the same record serves the intermediate renderers).
struct CullingNode
{
    // Null for a placeholder of a static object whose renderer is missing; culling skips such nodes.
    RenderNodeSource* source = nullptr;
    int32_t layer = 0;
    // Index of the object in the loaded occlusion data, -1 for a dynamic node.
    int32_t staticIndex = -1;
    // Which LOD-visibility array the culling consults and the group's index in it.
    uint16_t lodArray = 0;
    uint16_t lodGroup = 0;
    // Bit i set when the renderer is listed in LOD i of its group; 0 outside any group (never culled by LOD).
    uint32_t lodMask = 0;
    // Something on the game object handles "OnWillRenderObject".
    uint8_t needsWillRenderCallback = 0;
    // Queued in the dirty list.
    uint8_t dirtyBounds = 0;
    // Removal asked while callbacks ran; the node stays until the pending removals are flushed.
    uint8_t pendingRemoval = 0;
    // Kept in the list but never visible (a tree without size).
    uint8_t disabled = 0;
};
