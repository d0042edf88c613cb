#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Meshes/BatchVertices.h"

#include <cstdint>
#include <vector>

class Texture2D;
class Sprite;
class Polygon2D;

using SpriteOutlinePaths = std::vector<std::vector<Vector2f>>;

// What Sprite::GenerateOutline reads and which of its results are wanted (null: not wanted).
struct SpriteOutlineRequest
{
    Texture2D* texture = nullptr;
    float pixelsToUnits = 100.0f;
    Rectf rect;
    // The pivot's offset from the rect centre, in pixels.
    Vector2f offset;
    // 0..1 asks for less to more detail; negative for the generator's own choice.
    float detail = -1.0f;
    uint8_t alphaTolerance = 0;
    bool holes = true;
    uint32_t extrude = 0;
    int option = 1;
    // Trace nothing: the given paths (in pixels about the pivot) are the outline.
    bool useGivenPaths = false;
    SpriteOutlinePaths* paths = nullptr;
    dynamic_array<SpriteVertex>* vertices = nullptr;
    dynamic_array<uint16_t>* indices = nullptr;
    Rectf* coveredRect = nullptr;
    Vector4f* uvTransform = nullptr;
};

// The whole-pixel region of a rect within a texture of the given size; false when it lies outside.
bool ClampSpritePixelRegion(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1);
// How a detail and an extrude reach the generator.
float SpriteOutlineAmount(float detail);
int SpriteOutlineExtrude(uint32_t extrude);

// Traces or takes the outline and fills what the request asks for.
void GenerateSpriteOutline(const SpriteOutlineRequest& request);
// The boundary of a triangle mesh as one path, every loop after the other.
void TraceMeshBoundary(const uint16_t* indices, size_t indexCount, const SpriteVertex* vertices, size_t vertexCount,
                       std::vector<Vector2f>& path);

// Replaces the container's paths with the sprite's outline in units, moved by offset.
void GenerateFromSprite(Polygon2D& polygon, Sprite& sprite, const Vector2f& offset, float detail,
                        uint8_t alphaTolerance, bool holes);
