#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Component;

// What a rect transform reads of the sprite that a sprite renderer shows.
struct SpriteLayout
{
    Rectf rect;                 // the sprite's rectangle in pixels; width and height are used
    float pixelsToUnits = 1.0f; // pixels per world unit
    Vector3f boundsCenter;      // local bounding box; x and y are used
    Vector3f boundsExtent;
};

// The renderers implement this and install it. Until one is installed no sprite renderer has a sprite.
class SpriteLayoutSource
{
public:
    virtual ~SpriteLayoutSource() = default;
    // False when the renderer's sprite reference resolves to nothing.
    virtual bool GetSpriteLayout(const Component& spriteRenderer, SpriteLayout& layout) = 0;
};

void SetSpriteLayoutSource(SpriteLayoutSource* source);
SpriteLayoutSource* GetSpriteLayoutSource();
// The layout of the renderer's sprite; false when it has none or no source is installed.
bool GetSpriteRendererLayout(const Component& spriteRenderer, SpriteLayout& layout);
