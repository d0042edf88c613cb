#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Component;
class Mesh;
class Transform;
class AABB;

// What a cloth needs of the skinned renderer it simulates. Physics lies below the renderers, so the renderers area
// installs this table when its skinned renderer class initialises; while it is absent no cloth finds a renderer.
struct ClothRendererCalls
{
    // The skinned renderer on the cloth's game object (its class or a derived one), or null.
    Component* (*findRenderer)(Component& cloth);
    Mesh* (*getMesh)(Component& renderer);
    // The root transform whose world position and rotation give the cloth's frame; null without one.
    Transform* (*getRootTransform)(Component& renderer);
    // The renderer's cloth pointer: set by a cloth that drives it, cleared (null) when the cloth lets it go.
    void (*setCloth)(Component& renderer, Component* cloth);
    // The cloth's simulated bounds in world space, taken by the renderer when it finishes the cloth skinning.
    void (*setClothBounds)(Component& renderer, const AABB& worldBounds);
    // The per-frame cloth pass: skins every visible renderer that carries a cloth into its CPU array and hands the
    // result to its cloth; the renderers prepared are appended to out.
    void (*runClothPass)(dynamic_array<Component*>& out);
    // After the cloth simulation: the CPU arrays of the renderers go to their output buffers, their bounds become
    // the cloth's.
    void (*finishClothSkinning)(const dynamic_array<Component*>& renderers);
};

const ClothRendererCalls* GetClothRendererCalls();
void SetClothRendererCalls(const ClothRendererCalls* calls);
