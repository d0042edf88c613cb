#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstddef>
#include <cstdint>

class Camera;

// One ribbon vertex as the vertex buffer holds it: the default layout of position, colour and UV0.
struct StripVertex
{
    Vector3f position;
    uint32_t color; // bytes r, g, b, a (b, g, r, a when the device asks for them)
    Vector2f uv;
};
static_assert(sizeof(StripVertex) == 24, "the strip vertex is position, colour and uv0");

constexpr uint32_t kStripVertexStride = sizeof(StripVertex);
// Position, colour and texture coordinate 0.
constexpr uint32_t kStripChannelMask = 1u | 4u | 8u;

// What one ribbon build needs. Colours are words with r in the lowest byte.
struct StripBuildParams
{
    StripVertex* output = nullptr;  // 2 vertices per polyline point
    MinMaxBounds* bounds = nullptr; // grown by every polyline point
    uint32_t gradient[5] = {};      // at t = 0, 0.25, 0.5, 0.75 and 1
    uint32_t startColor = 0;
    uint32_t endColor = 0;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    bool useGradient = false; // lines: start and end colours; trails: the five gradient colours
    bool swapRedBlue = false; // the device takes b, g, r, a vertex colours

    StripBuildParams()
    {
        worldToCamera.SetIdentity();
        cameraToWorld.SetIdentity();
    }
};

// Writes 2n vertices of the camera-facing ribbon through the n world-space points (n at least 2) and grows the
// bounds by every point.
void BuildStripGeometry(const StripBuildParams& params, const Vector3f* points, size_t n);

// The gradient's colour at t in [0, 1]: keys k and k + 1 blended by the fixed-point weight of t.
uint32_t StripGradientColor(const uint32_t gradient[5], float t);
// start and end blended in floats by t, each channel rounded to a byte.
uint32_t StripLerpColor(uint32_t start, uint32_t end, float t);

// The last ribbon a renderer built: its chunk (valid only in the frame that made it), its first vertex byte in
// the chunk and vertex count, and the camera it faced.
struct StripCache
{
    DynamicGeometryChunkHandle chunk;
    uint32_t vertexOffset = 0;
    uint32_t vertexCount = 0;
    Matrix4x4f worldToClip;
    uint32_t cullingMask = 0;
};

// One fill job's data, allocated from TempJobAlloc with the points after it, and freed by the job.
struct StripJob
{
    BufferFillJobOutput output;
    Matrix4x4f localToWorld;
    StripBuildParams params;
    bool localPoints = false; // the points are in localToWorld's space
    uint32_t pointCount = 0;

    Vector3f* Points() { return reinterpret_cast<Vector3f*>(this + 1); }
    static StripJob* Create(uint32_t pointCount);
    static void Destroy(StripJob* job);
};
static_assert(sizeof(StripJob) % alignof(Vector3f) == 0, "the points follow the header");

// The fill job: builds the ribbon into the output the device gave it (nothing without one) and frees its data.
void BuildStripGeometryJob(void* jobData);

// A renderer drawn as a camera-facing ribbon (lines and trails). The ribbon is built per camera by fill jobs
// into the frame's dynamic geometry and reused while the camera is unchanged.
class StripRenderer : public Renderer
{
public:
    StripRenderer(uint8_t rendererType, int label, ObjectCreationMode mode) : Renderer(rendererType, label, mode) {}

    // Points of the polyline the next preparation builds; below 2 nothing is built or drawn.
    virtual uint32_t GetStripPointCount() const = 0;
    // Writes the polyline (GetStripPointCount points) and the renderer's colours, widths and space into the job.
    virtual void FillStripJob(StripJob& job) const = 0;

    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    bool SupportsBatchedRender() const override { return true; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;

    const StripCache& GetStripCache() const { return m_StripCache; }

    // The preparation callback of renderer type rendererType (list 28 + type): builds the ribbons of the sources
    // of that type that the camera has no current ribbon of.
    static void PrepareForCamera(RenderNodeSource* const* sources, int count, const Camera& camera,
                                 uint8_t rendererType);
    // Draws the prepared ribbons of the renderers with one call per chunk.
    static void DrawStrips(StripRenderer* const* renderers, size_t count, const ShaderChannelMap* channels);

protected:
    StripCache m_StripCache;
};
