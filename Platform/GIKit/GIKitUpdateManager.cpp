// The CPU solver: per update one Jacobi step of every system's radiosity, then the probe sets, on the thread group;
// the outputs are written on the calling thread only.

#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Platform/GIKit/GIKitInternal.h"
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace Enlighten {
namespace {
using Rgb = std::array<float, 3>;

constexpr float kPi = 3.14159265358979f;
constexpr float kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Unit length, or zero for a zero vector.
std::array<float, 3> Normalized(const float* v)
{
    const float length = std::sqrt(Dot(v, v));
    if (!(length > 0))
        return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

Rgb EnvironmentAt(const InputEnvironment& environment, const float* normal)
{
    Rgb sum{0, 0, 0};
    float weights = 0;
    for (int face = 0; face < 6; ++face) {
        const float weight = std::max(0.0f, Dot(normal, kAxes[face]));
        weights += weight;
        for (int c = 0; c < 3; ++c)
            sum[c] += weight * environment.colour[face][c];
    }
    if (weights > 0)
        for (float& value : sum)
            value /= weights;
    return sum;
}

float SampleFalloff(const InputLight& light, float t)
{
    if (!(t >= 0) || t > 1)
        return 0;
    const float scaled = t * float(kLightFalloffTableSize - 1);
    const int index = std::min(int(scaled), kLightFalloffTableSize - 2);
    const float blend = scaled - float(index);
    return light.falloff[index] * (1 - blend) + light.falloff[index + 1] * blend;
}

// The light's Lambert term at a point and normal, with its falloff and spot cone.
float LightFactor(const InputLight& light, const float* position, const float* normal)
{
    if (light.type == kDirectionalLight) {
        const auto towards = Normalized(light.direction);
        const float lit[3] = {-towards[0], -towards[1], -towards[2]};
        return std::max(0.0f, Dot(normal, lit));
    }
    const float offset[3] = {light.position[0] - position[0], light.position[1] - position[1],
                             light.position[2] - position[2]};
    const float distance = std::sqrt(Dot(offset, offset));
    if (!(distance > 0) || !(light.range > 0))
        return 0;
    const float lit[3] = {offset[0] / distance, offset[1] / distance, offset[2] / distance};
    const float ratio = distance / light.range;
    float factor = std::max(0.0f, Dot(normal, lit)) * SampleFalloff(light, ratio * ratio);
    if (light.type == kSpotLight) {
        const auto axis = Normalized(light.direction);
        const float cosine = -Dot(lit, axis.data());
        const float width = light.cosInnerAngle - light.cosOuterAngle;
        const float cone = width > 0 ? (cosine - light.cosOuterAngle) / width : (cosine >= light.cosOuterAngle);
        factor *= std::clamp(cone, 0.0f, 1.0f);
    }
    return factor;
}

// RGBM that decodes as (scale * alpha)^exponent * rgb.
void EncodeRgbm(const Rgb& value, const SolverSettings& settings, uint8_t* out)
{
    const float largest = std::max({value[0], value[1], value[2]});
    if (!(largest > 0) || !(settings.decodeScale > 0) || !(settings.decodeExponent > 0)) {
        std::memset(out, 0, 4);
        return;
    }
    const float alpha = std::clamp(std::pow(largest, 1 / settings.decodeExponent) / settings.decodeScale, 0.0f, 1.0f);
    const float alpha8 = std::ceil(alpha * 255);
    const float scale = std::pow(settings.decodeScale * alpha8 / 255, settings.decodeExponent);
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(std::lround(std::clamp(value[c] / scale, 0.0f, 1.0f) * 255));
    out[3] = uint8_t(alpha8);
}

void AddSphericalHarmonics(const float* direction, const Rgb& radiance, float weight, float* out)
{
    const auto d = Normalized(direction);
    const float x = d[0], y = d[1], z = d[2];
    const float basis[9] = {0.282095f,
                            0.488603f * y,
                            0.488603f * z,
                            0.488603f * x,
                            1.092548f * x * y,
                            1.092548f * y * z,
                            0.315392f * (3 * z * z - 1),
                            1.092548f * x * z,
                            0.546274f * (x * x - y * y)};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            out[c * 9 + k] += weight * radiance[c] * basis[k];
}
} // namespace

struct MultithreadCpuUpdateManager::System
{
    SystemDesc desc;
    Geo::GeoGuid guid;
    int32_t clusterCount;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t formFactorCount;
    const ClusterRecord* clusters;
    const OutputTexelRecord* texels;
    const FormFactorRecord* factors;
    const float* sky;
    std::vector<float> visibility;
    std::vector<Rgb> albedo;
    std::vector<Rgb> emissive;
    std::vector<Rgb> bounce;     // B of the last published step
    std::vector<Rgb> nextBounce; // written by the step's task
    std::vector<Rgb> indirect;
    std::vector<Rgb> irradiance;     // D + I of the last published step
    std::vector<Rgb> nextIrradiance; // written by the step's task
    std::vector<uint8_t> stagedLightmap;
    int32_t pendingSolves = 0;
    Geo::GeoGuid environment{};
    CpuSystem* cpu = nullptr; // owned
    uint8_t* output = nullptr;
    size_t outputPitch = 0;

    ~System() { delete cpu; }
};

struct MultithreadCpuUpdateManager::ProbeSet
{
    ProbeSetDesc desc;
    Geo::GeoGuid guid;
    int32_t probeCount;
    int32_t samplesPerProbe;
    const ProbeSampleRecord* samples;
    System* system;
    std::vector<float> staged;
    Geo::GeoGuid environment{};
};

// What one step reads, copied when it is posted so that later calls never change a running step.
struct MultithreadCpuUpdateManager::Step
{
    std::vector<InputLight> lights;
    InputEnvironment environment;
    SolverSettings settings;
};

namespace {
struct TaskContext
{
    MultithreadCpuUpdateManager::System* const* systems;
    MultithreadCpuUpdateManager::ProbeSet* const* probeSets;
    const std::vector<InputLight>* lights;
    const InputEnvironment* environment;
    const SolverSettings* settings;
};
} // namespace

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(IThreadGroup* threads, IGpuTextureAllocator* textureAllocator)
    : m_Threads(threads), m_TextureAllocator(textureAllocator)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::Create");
    if (!m_Threads)
        return;
    m_Threads->Start();
    m_CommandThread = new Thread();
    m_CommandThread->SetName("GIKitUpdate");
    m_CommandThread->Run(CommandThreadMain, this);
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Stop();
    for (ProbeSet* probeSet : m_ProbeSets)
        delete probeSet;
    for (System* system : m_Systems)
        delete system;
}

void* MultithreadCpuUpdateManager::CommandThreadMain(void* userData)
{
    auto& manager = *static_cast<MultithreadCpuUpdateManager*>(userData);
    std::unique_lock<std::mutex> lock(manager.m_QueueMutex);
    for (;;) {
        manager.m_QueueChanged.wait(lock, [&] { return manager.m_Quit || !manager.m_Queue.empty(); });
        if (manager.m_Queue.empty())
            return nullptr; // quit once everything posted has run
        std::function<void()> command = std::move(manager.m_Queue.front());
        manager.m_Queue.pop_front();
        manager.m_Running = true;
        lock.unlock();
        gikit::WaitWhileUpdatesHeld();
        command();
        lock.lock();
        manager.m_Running = false;
        manager.m_QueueChanged.notify_all();
    }
}

void MultithreadCpuUpdateManager::Post(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (m_CommandThread) {
            m_Queue.push_back(std::move(command));
            m_QueueChanged.notify_all();
            return;
        }
    }
    command();
}

bool MultithreadCpuUpdateManager::IsBusy() const
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Running || !m_Queue.empty();
}

void MultithreadCpuUpdateManager::Flush()
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    m_QueueChanged.wait(lock, [&] { return !m_Running && m_Queue.empty(); });
}

void MultithreadCpuUpdateManager::Stop()
{
    Thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        thread = m_CommandThread;
        m_Quit = true;
        m_QueueChanged.notify_all();
    }
    if (!thread)
        return;
    thread->WaitForExit(false);
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_CommandThread = nullptr;
    }
    delete thread;
    m_Threads->Stop();
}

void MultithreadCpuUpdateManager::UpdateEnvironment(const InputEnvironment& environment)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::UpdateEnvironment");
    m_Environment = environment;
}

void MultithreadCpuUpdateManager::ClearEnvironment()
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::ClearEnvironment");
    m_Environment = InputEnvironment{};
}

void MultithreadCpuUpdateManager::SetSolverSettings(const SolverSettings& settings)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::SetSolverSettings");
    m_Settings = settings;
}

void MultithreadCpuUpdateManager::Invalidate(int32_t systemIndex)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::Invalidate", FormatString("%d", systemIndex).c_str());
}

bool MultithreadCpuUpdateManager::SetSystemPendingSolves(const Geo::GeoGuid& guid, int32_t count)
{
    Flush();
    System* system = FindSystem(guid);
    if (!system)
        return false;
    system->pendingSolves = count;
    return true;
}

bool MultithreadCpuUpdateManager::HasPendingSolves()
{
    Flush();
    for (const System* system : m_Systems)
        if (system->pendingSolves > 0)
            return true;
    return false;
}

void MultithreadCpuUpdateManager::QueueSetEnvironment(const Geo::GeoGuid& guid, const Geo::GeoGuid& environment)
{
    Post([this, guid, environment] {
        if (System* system = FindSystem(guid))
            system->environment = environment;
        else if (ProbeSet* probeSet = FindProbeSet(guid))
            probeSet->environment = environment;
    });
}

Geo::GeoGuid MultithreadCpuUpdateManager::GetEnvironmentOf(const Geo::GeoGuid& guid)
{
    Flush();
    if (const System* system = FindSystem(guid))
        return system->environment;
    if (const ProbeSet* probeSet = FindProbeSet(guid))
        return probeSet->environment;
    return Geo::GeoGuid{};
}

MultithreadCpuUpdateManager::ProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& guid) const
{
    for (ProbeSet* probeSet : m_ProbeSets)
        if (probeSet->guid == guid)
            return probeSet;
    return nullptr;
}

MultithreadCpuUpdateManager::System* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& guid) const
{
    for (System* system : m_Systems)
        if (system->guid == guid)
            return system;
    return nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const SystemDesc& desc, const Geo::GeoGuid& guid,
                                                     int32_t outputWidth, int32_t outputHeight)
{
    return new CpuSystem(guid, outputWidth, outputHeight, desc.lightmapOutput);
}

CpuSystem* MultithreadCpuUpdateManager::GetCpuSystem(const Geo::GeoGuid& guid) const
{
    const System* system = FindSystem(guid);
    return system ? system->cpu : nullptr;
}

bool MultithreadCpuUpdateManager::AddSystem(const SystemDesc& desc)
{
    Flush();
    if (gikit::Enter("Enlighten::MultithreadCpuUpdateManager::AddSystem") || !desc.core || !desc.workspace ||
        !desc.material || !ValidateRadSystemCore(*desc.core) || !ValidateInputWorkspace(*desc.workspace) ||
        !ValidateAlbedoMaterialData(*desc.material) ||
        !ValidateVisibilityData(desc.visibility, desc.visibilityLength, *desc.workspace))
        return false;
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*desc.core);
    if (ReadHeader<InputWorkspaceHeader>(*desc.workspace).clusterCount != header.clusterCount ||
        ReadHeader<AlbedoMaterialHeader>(*desc.material).clusterCount != header.clusterCount || FindSystem(header.guid))
        return false;
    CpuSystem* cpu = CreateSystem(desc, header.guid, header.outputWidth, header.outputHeight);
    if (!cpu)
        return false;
    auto* system = new System();
    system->cpu = cpu;
    AttachOutput(*system);
    system->desc = desc;
    system->guid = header.guid;
    system->clusterCount = header.clusterCount;
    system->outputWidth = header.outputWidth;
    system->outputHeight = header.outputHeight;
    system->formFactorCount = header.formFactorCount;
    system->clusters = static_cast<const ClusterRecord*>(desc.workspace->m_Blocks[kInputClusters].m_Data);
    system->texels = static_cast<const OutputTexelRecord*>(desc.core->m_Blocks[kCoreOutputTexels].m_Data);
    system->factors = static_cast<const FormFactorRecord*>(desc.core->m_Blocks[kCoreFormFactors].m_Data);
    system->sky = static_cast<const float*>(desc.core->m_Blocks[kCoreSkyVisibility].m_Data);
    const size_t clusters = size_t(header.clusterCount);
    system->visibility.resize(clusters);
    if (clusters != 0)
        std::memcpy(system->visibility.data(), desc.visibility, clusters * sizeof(float));
    const auto* albedo = static_cast<const ClusterAlbedoRecord*>(desc.material->m_Blocks[kMaterialAlbedo].m_Data);
    for (size_t i = 0; i < clusters; ++i)
        system->albedo.push_back({albedo[i].albedo[0], albedo[i].albedo[1], albedo[i].albedo[2]});
    system->emissive.assign(clusters, Rgb{0, 0, 0});
    system->bounce.assign(clusters, Rgb{0, 0, 0});
    system->nextBounce.assign(clusters, Rgb{0, 0, 0});
    system->indirect.assign(clusters, Rgb{0, 0, 0});
    system->irradiance.assign(clusters, Rgb{0, 0, 0});
    system->nextIrradiance.assign(clusters, Rgb{0, 0, 0});
    system->stagedLightmap.assign(size_t(header.outputWidth) * size_t(header.outputHeight) * 4, 0);
    m_Systems.push_back(system);
    return true;
}

bool MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::RemoveSystem");
    Flush();
    System* system = FindSystem(guid);
    if (!system)
        return false;
    // Probe sets sampling the system go with it.
    std::erase_if(m_ProbeSets, [&](ProbeSet* probeSet) {
        const bool sampling = probeSet->system == system;
        if (sampling)
            delete probeSet;
        return sampling;
    });
    std::erase(m_Systems, system);
    delete system;
    return true;
}

bool MultithreadCpuUpdateManager::SetSystemEmissive(const Geo::GeoGuid& guid, const float* rgb, int32_t clusterCount)
{
    Flush();
    System* system = FindSystem(guid);
    if (!system || !rgb || clusterCount != system->clusterCount)
        return false;
    for (int32_t i = 0; i < clusterCount; ++i)
        system->emissive[size_t(i)] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    return true;
}

bool MultithreadCpuUpdateManager::AddProbeSet(const ProbeSetDesc& desc)
{
    Flush();
    if (gikit::Enter("Enlighten::MultithreadCpuUpdateManager::AddProbeSet") || !desc.core || !desc.output ||
        !ValidateRadProbeSetCore(*desc.core))
        return false;
    const RadProbeSetCoreHeader header = ReadHeader<RadProbeSetCoreHeader>(*desc.core);
    System* system = FindSystem(desc.systemGuid);
    if (desc.systemGuid == Geo::GeoGuid{})
        for (System* candidate : m_Systems)
            if (!system && candidate->clusterCount == header.clusterCount)
                system = candidate;
    if (!system || system->clusterCount != header.clusterCount)
        return false;
    for (const ProbeSet* probeSet : m_ProbeSets)
        if (probeSet->guid == header.guid)
            return false;
    auto* probeSet = new ProbeSet();
    probeSet->desc = desc;
    probeSet->guid = header.guid;
    probeSet->probeCount = header.probeCount;
    probeSet->samplesPerProbe = header.samplesPerProbe;
    probeSet->samples = static_cast<const ProbeSampleRecord*>(desc.core->m_Blocks[kProbeSamples].m_Data);
    probeSet->system = system;
    probeSet->staged.assign(size_t(header.probeCount) * kProbeCoefficientFloats, 0);
    m_ProbeSets.push_back(probeSet);
    return true;
}

bool MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::RemoveProbeSet");
    Flush();
    for (auto it = m_ProbeSets.begin(); it != m_ProbeSets.end(); ++it) {
        if ((*it)->guid == guid) {
            delete *it;
            m_ProbeSets.erase(it);
            return true;
        }
    }
    return false;
}

void MultithreadCpuUpdateManager::SolveSystemTask(void* context, int32_t index)
{
    const auto& task = *static_cast<const TaskContext*>(context);
    System& s = *task.systems[index];
    const SolverSettings& settings = *task.settings;
    for (Rgb& value : s.indirect)
        value = {0, 0, 0};
    for (int32_t f = 0; f < s.formFactorCount; ++f) {
        const FormFactorRecord& factor = s.factors[f];
        for (int c = 0; c < 3; ++c)
            s.indirect[size_t(factor.receiver)][c] += factor.factor * s.bounce[size_t(factor.sender)][c];
    }
    for (int32_t i = 0; i < s.clusterCount; ++i) {
        const ClusterRecord& cluster = s.clusters[i];
        const auto normal = Normalized(cluster.normal);
        Rgb direct{0, 0, 0};
        for (const InputLight& light : *task.lights) {
            const float factor = LightFactor(light, cluster.position, normal.data());
            for (int c = 0; c < 3; ++c)
                direct[c] += light.colour[c] * factor;
        }
        const Rgb sky = EnvironmentAt(*task.environment, normal.data());
        Rgb& indirect = s.indirect[size_t(i)];
        for (int c = 0; c < 3; ++c) {
            indirect[c] += s.sky[i] * sky[c];
            direct[c] *= s.visibility[size_t(i)];
            s.nextIrradiance[size_t(i)][c] = direct[c] + indirect[c];
            s.nextBounce[size_t(i)][c] =
                s.emissive[size_t(i)][c] + settings.bounceScale * s.albedo[size_t(i)][c] * (direct[c] + indirect[c]);
        }
    }
    const size_t texelCount = size_t(s.outputWidth) * size_t(s.outputHeight);
    for (size_t t = 0; t < texelCount; ++t) {
        const OutputTexelRecord& texel = s.texels[t];
        Rgb value{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (texel.cluster[k] < 0)
                continue;
            for (int c = 0; c < 3; ++c)
                value[c] += texel.weight[k] * s.indirect[size_t(texel.cluster[k])][c] * settings.indirectScale;
        }
        EncodeRgbm(value, settings, &s.stagedLightmap[t * 4]);
    }
}

void MultithreadCpuUpdateManager::SolveProbeSetTask(void* context, int32_t index)
{
    const auto& task = *static_cast<const TaskContext*>(context);
    ProbeSet& p = *task.probeSets[index];
    std::fill(p.staged.begin(), p.staged.end(), 0.0f);
    for (int32_t probe = 0; probe < p.probeCount; ++probe) {
        float* out = &p.staged[size_t(probe) * kProbeCoefficientFloats];
        for (int32_t sample = 0; sample < p.samplesPerProbe; ++sample) {
            const ProbeSampleRecord& record = p.samples[size_t(probe) * size_t(p.samplesPerProbe) + size_t(sample)];
            Rgb radiance;
            if (record.cluster < 0) {
                radiance = EnvironmentAt(*task.environment, Normalized(record.direction).data());
            } else {
                const Rgb& bounce = p.system->nextBounce[size_t(record.cluster)];
                radiance = {bounce[0] / kPi, bounce[1] / kPi, bounce[2] / kPi};
            }
            AddSphericalHarmonics(record.direction, radiance, record.weight, out);
        }
    }
}

void MultithreadCpuUpdateManager::Run(const Step& step, void (*task)(void*, int32_t), int32_t count)
{
    if (count == 0)
        return;
    const TaskContext context{m_Systems.data(), m_ProbeSets.data(), &step.lights, &step.environment, &step.settings};
    if (m_Threads) {
        m_Threads->Execute(task, const_cast<TaskContext*>(&context), count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        task(const_cast<TaskContext*>(&context), i);
}

void MultithreadCpuUpdateManager::Solve(const Step& step)
{
    Run(step, SolveSystemTask, int32_t(m_Systems.size()));
    Run(step, SolveProbeSetTask, int32_t(m_ProbeSets.size()));
    for (System* system : m_Systems)
        if (system->pendingSolves > 0)
            --system->pendingSolves;
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_StepSolved = true;
}

void MultithreadCpuUpdateManager::Publish()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_StepSolved)
            return;
        m_StepSolved = false;
    }
    for (System* system : m_Systems) {
        system->bounce.swap(system->nextBounce);
        system->irradiance.swap(system->nextIrradiance);
        if (!system->output)
            continue;
        const size_t rowBytes = size_t(system->outputWidth) * 4;
        for (int32_t row = 0; row < system->outputHeight; ++row)
            std::memcpy(system->output + size_t(row) * system->outputPitch,
                        system->stagedLightmap.data() + size_t(row) * rowBytes, rowBytes);
        system->cpu->SetOutputUpdated(kIrradianceOutput, true);
        system->cpu->OnOutputsUpdated();
    }
    for (ProbeSet* probeSet : m_ProbeSets)
        if (!probeSet->staged.empty()) // a set of no probes has nothing to write
            std::memcpy(probeSet->desc.output, probeSet->staged.data(), probeSet->staged.size() * sizeof(float));
}

void MultithreadCpuUpdateManager::Update(bool wait)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::Update",
                 FormatString("%zu %zu", m_Systems.size(), m_ProbeSets.size()).c_str());
    Flush();
    Publish();
    auto step = std::make_shared<Step>(Step{StepLights(), m_Environment, m_Settings});
    Post([this, step] { Solve(*step); });
    if (!wait)
        return;
    Flush();
    Publish();
}

void MultithreadCpuUpdateManager::AttachOutput(System& system)
{
    IGpuTexture* texture = system.cpu->CreateOutputTexture(m_TextureAllocator, kIrradianceOutput, kOutputFormatRgbm8);
    IGpuTextureUpdater* updater = texture ? texture->GetUpdater() : nullptr;
    if (!updater || !updater->IsFormatSupported(kOutputFormatRgbm8))
        return;
    const int32_t pitch = updater->GetRowPitch();
    if (pitch < 0 || int64_t(pitch) < int64_t(system.cpu->GetOutputWidth()) * 4)
        return; // rows would overlap
    system.output = static_cast<uint8_t*>(updater->GetTexelMemory(0));
    system.outputPitch = size_t(pitch);
}

void MultithreadCpuUpdateManager::QueueCopyInputLighting(const Geo::GeoGuid& guid, InputLightingBuffer* buffer)
{
    Post([this, guid, buffer] {
        const System* system = FindSystem(guid);
        if (!system || !buffer || buffer->m_ClusterCount != system->clusterCount)
            return;
        float* colours = GetClusterColours(buffer);
        for (size_t i = 0; i < system->irradiance.size(); ++i)
            std::memcpy(colours + i * 3, system->irradiance[i].data(), sizeof(float) * 3);
    });
}

bool MultithreadCpuUpdateManager::GetClusterBounce(const Geo::GeoGuid& guid, int32_t cluster, float rgb[3]) const
{
    const System* system = FindSystem(guid);
    if (!system || cluster < 0 || cluster >= system->clusterCount)
        return false;
    std::memcpy(rgb, system->bounce[size_t(cluster)].data(), sizeof(float) * 3);
    return true;
}
} // namespace Enlighten
