#pragma once

#include <cstdint>

class Material;
class Shader;
struct VisibleObject;

// Sub-shader word: the low 15 bits hold the chosen sub-shader, the top bit odd negative scale.
constexpr uint16_t kSubShaderNotChosen = 0x7FFF;
constexpr uint16_t kSubShaderIndexMask = 0x7FFF;
constexpr uint16_t kSubShaderOddNegativeScale = 0x8000;

// The shader's sub-shader table index of the two deferred paths (ParsedShader::GetPathSubShader).
constexpr int kShaderPathPrePass = 3;
constexpr int kShaderPathDeferred = 4;

// The queue that splits the opaque list (at or below) from the transparent one.
constexpr int kLastOpaqueRenderQueue = 2500;

// One (visible object, material slot) of a camera render. Points into the cull results and the materials and
// owns nothing: valid only during the render that built it.
struct RenderObjectData
{
    Material* material;
    int16_t queueIndex;
    int16_t subsetIndex;
    uint16_t subShaderIndex;
    uint16_t sourceMaterialIndex;
    // Baked index in the low 16 bits, real-time in the high; 65535 is none.
    uint32_t lightmapIndex;
    int32_t staticBatchIndex;
    // Larger is nearer the camera.
    float distance;
    // Of the bounds centre along the view direction, positive in front.
    float distanceAlongView;
    VisibleObject* visibleNode;
    Shader* shader;
    uint16_t batchKeyC;
    uint32_t sortingKey;
};
