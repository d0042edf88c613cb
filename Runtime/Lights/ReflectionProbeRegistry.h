#pragma once

#include "Runtime/Culling/ReflectionProbeBlendData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/AABB.h"

#include <cstdint>
#include <deque>

class ReflectionProbe;
class RenderTexture;
class Texture;
class Transform;

// A pair of render textures a real-time capture borrows; probes with equal keys share entries over time.
struct ReflectionProbeRenderTextures
{
    Hash128 key;
    bool free = true;
    RenderTexture* target = nullptr;
    RenderTexture* scratch = nullptr;
    bool ownsTextures = false;
};

// One step of a real-time render: 0 faces in the mask, 1 filter mip 1, 2 filter the rest and complete, 3 all of it
// once per bounce.
struct ReflectionProbeJob
{
    ReflectionProbe* probe = nullptr;
    int32_t faceMask = 63;
    int32_t step = 0;
};

// What a real-time capture needs of the cameras and the device; the camera area installs it. Without it (or
// without cube render targets) jobs wait, as with real-time probes off.
struct ReflectionProbeCaptureFunctions
{
    bool (*canCapture)() = nullptr;
    // Makes the probe's render texture; useMips asks for a mip chain.
    RenderTexture* (*createTexture)(ReflectionProbe& probe) = nullptr;
    void (*destroyTexture)(RenderTexture* texture) = nullptr;
    void (*renderFaces)(ReflectionProbe& probe, RenderTexture& target, int faceMask) = nullptr;
    void (*convolveMips)(RenderTexture& target, RenderTexture& scratch, int firstMip, int lastMip,
                         bool finish) = nullptr;
    // Copies source into destination (a texture by instance ID, or the probe's own texture).
    void (*copyCube)(RenderTexture& source, Texture& destination) = nullptr;
    // The key inputs the device decides: the active GPU.
    int (*activeGPUIndex)() = nullptr;
};
void SetReflectionProbeCaptureFunctions(const ReflectionProbeCaptureFunctions& functions);
const ReflectionProbeCaptureFunctions& GetReflectionProbeCaptureFunctions();

struct ProbeWeight
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

// Knows every enabled reflection probe: rebuilds their shading records each frame, picks the two probes that shade
// a renderer and runs the real-time captures.
class ReflectionProbeRegistry
{
public:
    struct CubeProbeData
    {
        uint32_t textureID = 0;
        Vector4f hdrDecodeValues;
        Vector4f positionAndBoxProjection;
        int32_t importance = 0;
    };

    ReflectionProbeRegistry();
    ~ReflectionProbeRegistry();

    void SetDefaultReflection(int textureID, float intensity);
    ReflectionProbeBlendData GetDefaultBlendData() const { return m_DefaultBlendData; }
    Texture* GetDefaultReflectionTexture() const;
    Vector4f GetDefaultReflectionHDRDecodeValues() const;

    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    bool HasProbe(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void RebuildProbeData();
    void UpdateProbeData(ReflectionProbe& probe, int index);
    void SetProbeDataTexture(ReflectionProbe& probe, Texture* texture);

    void ComputeBlendData(const AABB& bounds, int anchorID, int usage, ReflectionProbeBlendData& out) const;
    void GetClosestProbes(const AABB& bounds, Transform* anchor, int usage, dynamic_array<ProbeWeight>& out) const;

    // Real-time rendering.
    void AddJob(const ReflectionProbeJob& job);
    // Once per frame after the off-screen cameras: schedules every-frame probes, rebuilds, runs the jobs.
    void Update();
    // True when a step-2 job ran.
    bool ProcessJobs();
    void ReleaseTexturePool(bool destroyTextures);
    size_t GetImmediateJobCount() const { return m_ImmediateJobs.size(); }
    size_t GetQueuedJobCount() const { return m_TimeSlicedJobs.size(); }
    const dynamic_array<ReflectionProbeRenderTextures*>& GetTexturePool() const { return m_TexturePool; }

    const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const dynamic_array<CubeProbeData>& GetCubeData() const { return m_CubeData; }

private:
    void ExecuteJob(const ReflectionProbeJob& job);
    void RenderFaces(ReflectionProbe& probe, int faceMask);
    void Convolve(ReflectionProbe& probe, int firstMip, int lastMip, bool finish);
    void CompleteRender(ReflectionProbe& probe);
    ReflectionProbeRenderTextures& AcquireRenderTextures(ReflectionProbe& probe);
    ReflectionProbeShaderData Entry(size_t index) const;

    int m_DefaultTextureID = 0;
    float m_DefaultIntensity = 1.0f;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_LastRealtimeFlag = -1;
    dynamic_array<ReflectionProbeRenderTextures*> m_TexturePool;
    dynamic_array<ReflectionProbeJob> m_ImmediateJobs;
    std::deque<ReflectionProbeJob> m_TimeSlicedJobs;
    dynamic_array<AABB> m_CubeBounds;
    dynamic_array<CubeProbeData> m_CubeData;
    // The cube bounds as minimum and maximum, for the per-renderer scan.
    dynamic_array<MinMaxBounds> m_CubeMinMax;
    ReflectionProbeBlendData m_DefaultBlendData;
};

// Null before the render settings' class start-up and after their clean-up.
ReflectionProbeRegistry* GetReflectionProbeRegistry();
void CreateReflectionProbeRegistry();
void DestroyReflectionProbeRegistry();

// Overlap volume of two boxes: -1 when disjoint, at least 0.00001 when they touch.
float ComputeBoundsIntersectionVolume(const AABB& a, const AABB& b);
// Weight of the first of two chosen probes (the second with volume 0 and importance -1 when absent).
float CalculateProbeBlendFactor(const AABB& bounds, const AABB& box0, float volume0, int importance0, const AABB& box1,
                                float volume1, int importance1, int usage);
// The anchor's registered cube probe, or null after moving bounds to the anchor.
ReflectionProbe* FindAnchorProbe(Transform* anchor, AABB& bounds);
Vector4f GetTextureHDRDecodeValues(const Texture* texture, float intensity);
