#pragma once

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitSystem.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

class Thread;

// The kit's CPU solver: systems and probe sets added with their precomputed objects, lights and an environment,
// and one Jacobi step of the radiosity per system at each update, run on the caller's thread group.

namespace Enlighten {
// Runs count tasks and returns when every one has finished. The engine's worker threads implement it; the
// update manager starts the group when it is made and stops it before it goes.
class IThreadGroup
{
public:
    virtual ~IThreadGroup() = default;
    virtual void Start() {}
    virtual void Stop() {}
    virtual int32_t GetThreadCount() const { return 1; }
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

// Light records as the kit's light queue takes them; fields a kind does not use stay zero.
enum LightCode
{
    kSpotLightCode = 0,
    kPointLightCode = 1,
    kDirectionalLightCode = 2,
};

// Attenuation at 16 normalised distances (GetLightFalloffSample); entry 15 is the light's own position.
constexpr int kFalloffTableEntries = 16;
struct LightFalloffTable
{
    float entries[kFalloffTableEntries];
};
// The kit's default table (entries 0 and 1 zero, 15 one).
LightFalloffTable MakeDefaultLightFalloffTable();
// The normalised distance t of an entry (1 for entries 0 and 1, 0 for 15); the entry holds the attenuation at t^2.
float GetLightFalloffSample(int entry);

struct LightRecord
{
    int32_t code = kPointLightCode;
    float position[4] = {};
    float direction[4] = {};
    float colour[4] = {};
    float reserved = 0;
    float range = 0;
    float outerAngle = 0; // radians of the full cone
    float innerAngle = 0;
    int32_t directionalTag = 0;
    const LightFalloffTable* falloff = nullptr; // read while the command runs
};

// A queued light: applied under its GUID, replacing a light of the same GUID. The record pointer is set to the
// command's own copy when the command runs.
struct LightCommand
{
    Geo::GeoGuid guid{};
    const LightRecord* record = nullptr;
    int32_t reserved0 = 0;
    int32_t reserved1 = 1;
    uint8_t directional = 0;
    uint8_t enabled = 1;
    LightRecord copy;
};

// The solver's light of a record and its falloff table (none: no falloff); values that are not finite become 0,
// others are kept within +-1e15 (squared distances stay finite) and the falloff is clamped to 0..1.
InputLight ConvertLightRecord(const LightRecord& record, const LightFalloffTable* table);
// What a converted light holds: every value finite, the falloff within 0..1 (run by tests and the fuzz program).
bool ValidateInputLight(const InputLight& light);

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

// A system's precomputed objects (kept by the caller until removed) and, for the base system, where its lightmap
// goes: width x height RGBM texels of 4 bytes, rows from the first (null: the system writes none).
struct SystemDesc
{
    const RadSystemCore* core = nullptr;
    const InputWorkspace* workspace = nullptr;
    const void* visibility = nullptr;
    int64_t visibilityLength = 0;
    const ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    uint8_t* lightmapOutput = nullptr;
};

// A probe set sampling one system (a zero GUID: the first added system of the probe set's cluster count); 27 floats per
// probe at the output (nine L2 coefficients of red, then green, then blue).
struct ProbeSetDesc
{
    const RadProbeSetCore* core = nullptr;
    Geo::GeoGuid systemGuid{};
    float* output = nullptr;
};

constexpr int kProbeCoefficientFloats = 27;

// With a thread group, commands and solves run in order on a thread of the manager's own ("GIKitUpdate"),
// whose solves hand their tasks to the group; without one everything runs at once on the calling thread.
class MultithreadCpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(IThreadGroup* threads, IGpuTextureAllocator* textureAllocator = nullptr);
    virtual ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Adds, removes and emissive changes flush first: nothing a running solve reads changes under it.
    // Refused (false) when an object fails its checks, the objects disagree on the cluster count, the GUID is
    // already added or the system cannot be made. The new system is asked for its irradiance texture; the solver
    // writes the output rows at the texture's row pitch (none when it has no memory, a pitch below a row or
    // another format).
    bool AddSystem(const SystemDesc& desc);
    // The system of that GUID (null when unknown).
    CpuSystem* GetCpuSystem(const Geo::GeoGuid& guid) const;
    bool RemoveSystem(const Geo::GeoGuid& guid);
    // Per cluster emitted RGB (three floats each); false for an unknown system or a wrong count.
    bool SetSystemEmissive(const Geo::GeoGuid& guid, const float* rgb, int32_t clusterCount);
    // Refused when the core fails its checks, its system is unknown or its cluster count differs from the system's.
    bool AddProbeSet(const ProbeSetDesc& desc);
    bool RemoveProbeSet(const Geo::GeoGuid& guid);

    void SetLights(const std::vector<InputLight>& lights) { m_Lights = lights; }
    // Queued like every command; a light of the same GUID is replaced. Lit from the next posted step on.
    void QueueLightCommand(const LightCommand& command);
    void RemoveLight(const Geo::GeoGuid& guid);
    // The queued lights the kit holds, in the order they came (after a flush).
    std::vector<std::pair<Geo::GeoGuid, LightRecord>> GetQueuedLights();
    void UpdateEnvironment(const InputEnvironment& environment);
    // The sky goes dark.
    void ClearEnvironment();
    void SetSolverSettings(const SolverSettings& settings);
    // Every system solves again at the next update (-1 for all); the stand-in solves every system at every step.
    void Invalidate(int32_t systemIndex);

    // Publishes a finished step's results to the outputs (here, on the calling thread), then posts one step
    // (the systems on the thread group, then the probe sets) over the lights, environment and settings of now.
    // wait: returns after the step, its results published.
    void Update(bool wait = true);
    // True while a posted step or command still runs.
    bool IsBusy() const;
    // Returns when every posted step and command has run.
    void Flush();
    // Flushes and ends the manager's thread and the group's workers; later posts run on the calling thread.
    void Stop();

    // The steps a system still owes; each step takes one off. False for an unknown system.
    bool SetSystemPendingSolves(const Geo::GeoGuid& guid, int32_t count);
    // Whether any system still owes a step (after a flush).
    bool HasPendingSolves();
    // Queued like every command: the system or probe set of that GUID is lit by that environment; an unknown GUID
    // drops the command.
    void QueueSetEnvironment(const Geo::GeoGuid& guid, const Geo::GeoGuid& environment);
    // The environment a system or probe set was told of (zero GUID when none or unknown).
    Geo::GeoGuid GetEnvironmentOf(const Geo::GeoGuid& guid);

    size_t GetSystemCount() const { return m_Systems.size(); }
    // The last step's bounced light of a cluster (RGB); false for an unknown system or cluster.
    bool GetClusterBounce(const Geo::GeoGuid& guid, int32_t cluster, float rgb[3]) const;
    // Queued like every command: copies the last published step's light arriving at each cluster of the system into
    // the buffer; an unknown GUID or a buffer of another cluster count leaves it as it was.
    void QueueCopyInputLighting(const Geo::GeoGuid& guid, InputLightingBuffer* buffer);
    IGpuTextureAllocator* GetGpuTextureAllocator() const { return m_TextureAllocator; }

    struct System;
    struct ProbeSet;

protected:
    // Makes the system the manager holds; the engine's update manager makes its own kind.
    virtual CpuSystem* CreateSystem(const SystemDesc& desc, const Geo::GeoGuid& guid, int32_t outputWidth,
                                    int32_t outputHeight);

private:
    struct Step;
    static void SolveSystemTask(void* context, int32_t index);
    static void SolveProbeSetTask(void* context, int32_t index);
    static void* CommandThreadMain(void* manager);
    void Run(const Step& step, void (*task)(void*, int32_t), int32_t count);
    void Solve(const Step& step);
    void Publish();
    void Post(std::function<void()> command);
    System* FindSystem(const Geo::GeoGuid& guid) const;
    // Takes the system's irradiance texture: its memory and row pitch.
    void AttachOutput(System& system);
    // The set lights, then the queued ones.
    std::vector<InputLight> StepLights() const;
    ProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;

    IThreadGroup* m_Threads;
    IGpuTextureAllocator* m_TextureAllocator;
    Thread* m_CommandThread = nullptr;
    mutable std::mutex m_QueueMutex;
    std::condition_variable m_QueueChanged;
    std::deque<std::function<void()>> m_Queue;
    bool m_Running = false; // a command is being run by the manager's thread
    bool m_Quit = false;
    bool m_StepSolved = false; // a finished step waits to be published
    std::vector<System*> m_Systems;
    std::vector<ProbeSet*> m_ProbeSets;
    std::vector<InputLight> m_Lights;
    std::vector<std::pair<Geo::GeoGuid, LightRecord>> m_QueuedLights; // changed by commands only
    struct GuidLess
    {
        bool operator()(const Geo::GeoGuid& a, const Geo::GeoGuid& b) const
        {
            return std::tie(a.A, a.B, a.C, a.D) < std::tie(b.A, b.B, b.C, b.D);
        }
    };
    std::map<Geo::GeoGuid, InputLight, GuidLess> m_QueuedInputLights;
    InputEnvironment m_Environment;
    SolverSettings m_Settings;
};
} // namespace Enlighten
