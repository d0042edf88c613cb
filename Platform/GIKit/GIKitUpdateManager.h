#pragma once

#include "Platform/GIKit/GIKit.h"

#include <cstdint>
#include <vector>

// The kit's CPU solver: systems and probe sets added with their precomputed objects, lights and an environment,
// and one Jacobi step of the radiosity per system at each update, run on the caller's thread group.

namespace Enlighten {
// Runs count tasks and returns when every one has finished. The engine's worker threads implement it.
class IThreadGroup
{
public:
    virtual ~IThreadGroup() = default;
    virtual void Execute(void (*task)(void* context, int32_t index), void* context, int32_t count) = 0;
};

constexpr int kLightFalloffTableSize = 32;

enum InputLightType
{
    kDirectionalLight = 0,
    kPointLight = 1,
    kSpotLight = 2,
};

// A light as the kit takes it: the colour already times the intensity; the falloff table samples the attenuation
// at (distance / range)^2 from 0 to 1 (nothing beyond the range).
struct InputLight
{
    int32_t type = kDirectionalLight;
    float colour[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1}; // where the light shines
    float range = 10;
    float cosOuterAngle = 0; // spot cone: full light inside the inner angle, none outside the outer
    float cosInnerAngle = 1;
    float falloff[kLightFalloffTableSize] = {};
};

// The sky's light from six directions (+X, -X, +Y, -Y, +Z, -Z), weighted at a normal by its cosines.
struct InputEnvironment
{
    float colour[6][3] = {};
};

struct SolverSettings
{
    float bounceScale = 1;
    float indirectScale = 1;
    // The decode values of the output lightmaps: value = (x * alpha)^y * rgb.
    float decodeScale = 5;
    float decodeExponent = 1;
};

// A system's precomputed objects (kept by the caller until removed) and where its lightmap goes: width x height
// RGBM texels of 4 bytes, rows from the first.
struct SystemDesc
{
    const RadSystemCore* core = nullptr;
    const InputWorkspace* workspace = nullptr;
    const void* visibility = nullptr;
    int64_t visibilityLength = 0;
    const ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    uint8_t* lightmapOutput = nullptr;
};

// A probe set sampling one system; 27 floats per probe at the output (nine L2 coefficients of red, then green,
// then blue).
struct ProbeSetDesc
{
    const RadProbeSetCore* core = nullptr;
    Geo::GeoGuid systemGuid{};
    float* output = nullptr;
};

constexpr int kProbeCoefficientFloats = 27;

class MultithreadCpuUpdateManager
{
public:
    // Null thread group: the tasks run on the calling thread.
    explicit MultithreadCpuUpdateManager(IThreadGroup* threads);
    ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Refused (false) when an object fails its checks, the objects disagree on the cluster count, the output is
    // missing or the GUID is already added.
    bool AddSystem(const SystemDesc& desc);
    bool RemoveSystem(const Geo::GeoGuid& guid);
    // Per cluster emitted RGB (three floats each); false for an unknown system or a wrong count.
    bool SetSystemEmissive(const Geo::GeoGuid& guid, const float* rgb, int32_t clusterCount);
    // Refused when the core fails its checks, its system is unknown or its cluster count differs from the system's.
    bool AddProbeSet(const ProbeSetDesc& desc);
    bool RemoveProbeSet(const Geo::GeoGuid& guid);

    void SetLights(const std::vector<InputLight>& lights) { m_Lights = lights; }
    void UpdateEnvironment(const InputEnvironment& environment) { m_Environment = environment; }
    void SetSolverSettings(const SolverSettings& settings) { m_Settings = settings; }

    // One step: the systems on the thread group, then the probe sets; the results are written to the outputs
    // here, on the calling thread.
    void Update();

    size_t GetSystemCount() const { return m_Systems.size(); }
    // The last step's bounced light of a cluster (RGB); false for an unknown system or cluster.
    bool GetClusterBounce(const Geo::GeoGuid& guid, int32_t cluster, float rgb[3]) const;

    struct System;
    struct ProbeSet;

private:
    static void SolveSystemTask(void* context, int32_t index);
    static void SolveProbeSetTask(void* context, int32_t index);
    void Run(void (*task)(void*, int32_t), int32_t count);
    System* FindSystem(const Geo::GeoGuid& guid) const;

    IThreadGroup* m_Threads;
    std::vector<System*> m_Systems;
    std::vector<ProbeSet*> m_ProbeSets;
    std::vector<InputLight> m_Lights;
    InputEnvironment m_Environment;
    SolverSettings m_Settings;
};
} // namespace Enlighten
