#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class Canvas;
class CanvasRenderData;

// At most this many sub-meshes and materials of one renderer are drawn.
inline constexpr int kMaxCanvasSubMeshes = 8;

inline Matrix4x4f IdentityMatrix4x4()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Bits of CanvasRenderData::dirty.
enum CanvasRenderDataDirty : uint16_t
{
    kCanvasGeometryDirty = 2, // the batches must be rebuilt
    kCanvasElementsDirty = 4, // the element list must be rebuilt
};

// Where one renderer element lives: the render data, the element's index and the handle's place in the pointer
// list. Unregistered: (null, -1, -1).
struct CanvasRendererHandle
{
    CanvasRenderData* renderData = nullptr;
    int32_t elementIndex = -1;
    int32_t listPosition = -1;
    int32_t absoluteDepth = -1;

    void Reset()
    {
        renderData = nullptr;
        elementIndex = -1;
        listPosition = -1;
    }
};

// What one renderer (or nested-canvas marker) hands to the batching: a fixed-size record, written on the main
// thread only. The mesh reference is counted by hand so that the array may move its records bytewise.
struct alignas(16) CanvasRenderElement
{
    int32_t materials[kMaxCanvasSubMeshes] = {};
    SubMesh subMeshes[kMaxCanvasSubMeshes] = {};
    int32_t materialCount = 0;
    int32_t texture = 0;
    float texelSize[2] = {};
    float textureSize[2] = {};
    MeshGeometryData* meshData = nullptr;
    int32_t elementIndex = 0;
    Matrix4x4f localToCanvas = IdentityMatrix4x4();
    MinMaxBounds localBounds;
    MinMaxBounds canvasBounds;
    float rectMin[4] = {};
    float rectMax[4] = {};
    ColorRGBAf color{1, 1, 1, 1};
    float inheritedAlpha = 1;
    float clipRect[4] = {};
    bool isAlphaTexture = false;
    bool hasRectClipping = false;
    bool isNestedCanvas = false;
    bool isFlat = true;
    bool cull = false;

    // Takes a reference to the geometry (null drops the current one).
    void SetMesh(MeshGeometryData* data);
    void ReleaseMesh() { SetMesh(nullptr); }
    // canvasBounds, rectMin, rectMax and isFlat from localBounds and localToCanvas.
    void UpdateCanvasBounds();
};

// A canvas's elements: one per registered renderer element and one marker per nested canvas, in walk order.
class CanvasRenderData
{
public:
    CanvasRenderData();
    ~CanvasRenderData();
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    // Appends a fresh element for the handle and lists the handle.
    void Register(CanvasRendererHandle& handle);
    // The renderer leaves: its element lets go of the mesh and its pointer entry becomes null.
    void ReleaseHandle(CanvasRendererHandle& handle);
    CanvasRenderElement& AppendElement();
    // Before a rebuild: every listed handle is reset, every mesh released, counts and totals back to 0.
    void Clear();
    // As Clear, then the memory goes as well.
    void Release();

    CanvasRenderElement* ElementOf(const CanvasRendererHandle& handle);
    void SetDirty(uint16_t bits) { dirty = static_cast<uint16_t>(dirty | bits); }
    bool IsDirty(uint16_t bits) const { return (dirty & bits) != 0; }

    Matrix4x4f canvasMatrix = IdentityMatrix4x4();
    dynamic_array<CanvasRendererHandle*> elementPointers;
    dynamic_array<CanvasRenderElement> elements;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t dirty = 0;
    // The canvas holding this render data; set by the canvas.
    Canvas* owner = nullptr;

private:
    // Elements are read by the owner's batch jobs; writers that move or drop them wait first.
    void WaitForBatchJobs();
};
