#pragma once

#include "Runtime/Foundation/Containers/OwnedListNode.h"

// A terrain collider's link in its heightmap's list: the heightmap calls rebuild(collider) after every change of
// the samples, size or thickness that the physics height field carries. A link leaves its list when destroyed.
// It sits below both the terrain and the physics areas, which meet only through the terrain module's interface.
struct TerrainColliderLink
{
    TerrainColliderLink() = default;
    ~TerrainColliderLink() { node.Unlink(); }
    TerrainColliderLink(const TerrainColliderLink&) = delete;
    TerrainColliderLink& operator=(const TerrainColliderLink&) = delete;

    OwnedListNode<TerrainColliderLink> node;
    void (*rebuild)(void* collider) = nullptr;
    void* collider = nullptr;
};
