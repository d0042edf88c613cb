#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class GfxBuffer;
class ShaderPropertySheet;
class VertexDeclaration;
struct CanvasRenderElement;

// Canvas vertex layout: position, normal, colour, uv0, uv1, tangent (the field order of UIVertex).
inline constexpr uint32_t kCanvasVertexChannelMask = 159;
inline constexpr int kCanvasVertexStride = 60;
// A sub-batch's vertices must stay addressable by 16-bit indices relative to its base vertex.
inline constexpr int kMaxCanvasSubBatchVertices = 65535;
// Instruction slots per element (one per sub-mesh).
inline constexpr int kCanvasInstructionsPerElement = 8;
// Elements per instruction job range, at least.
inline constexpr int kCanvasMinElementsPerJob = 1024;

// One visible sub-mesh (or nested-canvas marker) of one element.
struct CanvasDrawInstruction
{
    int32_t material = 0;
    int32_t texture = 0;
    float texelSize[2] = {};
    float textureSize[2] = {};
    MeshGeometryData* meshData = nullptr; // a drawn instruction holds one reference
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f localToCanvas;
    float rectMin[4] = {};
    float rectMax[4] = {};
    MinMaxBounds canvasBounds;
    ColorRGBAf color{1, 1, 1, 1};
    float inheritedAlpha = 1;
    float clipRect[4] = {};
    bool isAlphaTexture = false;
    bool hasRectClipping = false;
    bool isNestedCanvas = false;
    bool isFlat = true;
    bool cull = false;
    bool drawn = false;
};

struct CanvasBatch
{
    bool isNestedCanvas = false;
    int32_t material = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

struct CanvasSubBatch
{
    ShaderPropertySheet* properties = nullptr; // reference-counted, reused from update to update
    DrawBufferRange range{static_cast<uint32_t>(-1), 0, 0, 0, 0, 0, 0};
};

// One sorted instruction as the geometry job writes it.
struct CanvasDrawItem
{
    MeshGeometryData* meshData = nullptr;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f localToCanvas;
    float tint[4] = {1, 1, 1, 1};
    int32_t baseVertex = 0;
    bool holdsMesh = false;
};

// What a canvas's batch update leaves for drawing. The main thread reads it only after waiting for jobTicket and
// finishing the fill job named by fillFence.
struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasSubBatch> subBatches;
    int32_t usedSubBatches = 0;
    MinMaxBounds bounds;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    int32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobTicket jobTicket;
    uint32_t fillFence = 0;
    // Counts rebuilds (Canvas::OnBatchesRebuilt): a draw range saved under another generation may lie outside the
    // buffers held now.
    uint32_t generation = 0;
};
