#include "Runtime/Terrain/SpeedTreeLocalWind.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

SpeedTreeLocalWindManager* g_Manager = nullptr;
BlockPool* g_Pool = nullptr;

constexpr uint32_t kBlocksPerBubble = 20;
constexpr float kSettledDistance = 1e-5f;

// "_WindEnabled", then the fifteen vectors in table order.
const char* const kWindPropertyNames[1 + kSpeedTreeWindVectorCount] = {
    "_WindEnabled",         "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",
    "_ST_WindBranchTwitch", "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
    "_ST_WindTurbulences",  "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",
    "_ST_WindLeaf2Ripple",  "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
};
constexpr SpeedTreeWindVector kBillboardVectors[kBillboardWindVectorCount] = {kST_WindVector, kST_WindGlobal,
                                                                              kST_WindBranchAdherences};

// Interned at the manager's start-up (and on demand without one); the clean-up forgets them, so that a name table
// made again is asked again.
FastPropertyName g_WindNames[1 + kSpeedTreeWindVectorCount];
bool g_WindNamesKnown = false;

const FastPropertyName* WindPropertyNames()
{
    if (!g_WindNamesKnown) {
        for (int i = 0; i <= kSpeedTreeWindVectorCount; ++i)
            g_WindNames[i] = FastPropertyName(kWindPropertyNames[i]);
        g_WindNamesKnown = g_Manager != nullptr;
    }
    return g_WindNames;
}

int VectorCount(bool billboard)
{
    return billboard ? kBillboardWindVectorCount : kFullWindVectorCount;
}

size_t LayoutValueSize(bool billboard)
{
    return sizeof(float) + sizeof(Vector4f) * size_t(VectorCount(billboard));
}

// Whether the sheet holds the layout as PrepareWindProperties made it: its sizes and ranges (which keep every write
// in bounds) and its first and last names. Checked on every fill, so it stays short.
bool HasLayout(const ShaderPropertySheet& sheet, bool billboard)
{
    const int vectors = VectorCount(billboard);
    if (sheet.GetValueSize() != LayoutValueSize(billboard) || sheet.GetPropertyCount() != 1 + vectors ||
        sheet.GetRangeEnd(kShaderPropFloat) != 1 || sheet.GetRangeEnd(kShaderPropVector) != 1 + vectors)
        return false;
    const FastPropertyName* names = WindPropertyNames();
    const int last = billboard ? kBillboardVectors[kBillboardWindVectorCount - 1] : kSpeedTreeWindVectorCount - 1;
    return sheet.GetNameAt(0) == names[0].GetIndex() && sheet.GetOffsetAt(0) == 0 &&
           sheet.GetNameAt(vectors) == names[1 + last].GetIndex() &&
           sheet.GetOffsetAt(vectors) == int(sizeof(float) + sizeof(Vector4f) * size_t(vectors - 1));
}

bool HasEitherLayout(const ShaderPropertySheet& sheet, bool& billboard)
{
    billboard = sheet.GetPropertyCount() == 1 + kBillboardWindVectorCount;
    return HasLayout(sheet, billboard);
}

// The layout's values are written in place by position; the sheet is ours and not const, only its accessor is.
uint8_t* ValueBytes(ShaderPropertySheet& sheet)
{
    return const_cast<uint8_t*>(sheet.GetValueData());
}

void WriteVector(ShaderPropertySheet& sheet, int position, const Vector4f& value)
{
    std::memcpy(ValueBytes(sheet) + sizeof(float) + sizeof(Vector4f) * size_t(position), &value, sizeof(value));
}

void WriteEnabled(ShaderPropertySheet& sheet, float value)
{
    std::memcpy(ValueBytes(sheet), &value, sizeof(float));
}

Vector4f ReadVector(const ShaderPropertySheet& sheet, int position)
{
    Vector4f value;
    std::memcpy(&value, sheet.GetValueData() + sizeof(float) + sizeof(Vector4f) * size_t(position), sizeof(value));
    return value;
}

uint32_t RestingHash(bool billboard)
{
    ShaderPropertySheet sheet(kMemTerrain);
    PrepareWindProperties(sheet, billboard);
    return sheet.ComputeHash();
}

bool IsZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

void WindPreUpdate()
{
    if (g_Manager)
        g_Manager->UpdateWinds(float(GetTimeManager().GetCurTime()));
}

void CreateLocalWindManagerAtStartup(void*)
{
    SpeedTreeLocalWindManager::Initialize();
}

void DestroyLocalWindManagerAtShutdown(void*)
{
    SpeedTreeLocalWindManager::Cleanup();
}

StartupRegistrar g_LocalWindManagerRegistrar(CreateLocalWindManagerAtStartup, DestroyLocalWindManagerAtShutdown, 1);

} // namespace

// ---- The shared rule and the sheets ----

void ApplySharedWindRule(SpeedTreeWind& wind, const Vector3f& sum)
{
    const float length = Magnitude(sum);
    if (std::fabs(length) <= 1e-6f)
        wind.SetDirectionAndStrength(wind.GetTargetDirection(), 0.0f);
    else
        wind.SetDirectionAndStrength(sum / length, length);
}

void PrepareWindProperties(ShaderPropertySheet& sheet, bool billboard)
{
    const FastPropertyName* names = WindPropertyNames();
    sheet.Clear(true);
    sheet.Reserve(billboard ? 4 : 16);
    sheet.AddProperty(names[0], kShaderPropFloat, sizeof(float), 0);
    for (int v = 0; v < VectorCount(billboard); ++v)
        sheet.AddProperty(names[1 + (billboard ? kBillboardVectors[v] : v)], kShaderPropVector, sizeof(Vector4f), 0);
}

void FillWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                        const SpeedTreeWindInstanceTimers& timers)
{
    if (!HasLayout(sheet, billboard))
        return;
    if (!wind) {
        const SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get();
        if (manager && sheet.GetHash() == manager->GetRestingHash(billboard))
            return;
        std::memset(ValueBytes(sheet), 0, LayoutValueSize(billboard));
        sheet.ComputeHash();
        return;
    }
    WriteEnabled(sheet, 1.0f);
    const SpeedTreeWindTable& table = wind->ShaderTable();
    if (billboard) {
        for (int v = 0; v < kBillboardWindVectorCount; ++v)
            WriteVector(sheet, v, table[kBillboardVectors[v]]);
        WriteVector(sheet, 1,
                    Vector4f(0.0f, table[kST_WindGlobal].y, table[kST_WindGlobal].z, table[kST_WindGlobal].w));
    } else {
        // The table straight into the sheet, then the tree's own clocks over its components.
        uint8_t* values = ValueBytes(sheet) + sizeof(float);
        std::memcpy(values, table.data(), sizeof(Vector4f) * kSpeedTreeWindVectorCount);
        const float* clock = timers.m_Clocks;
        const auto set = [values](int vector, int component, float value) {
            std::memcpy(values + sizeof(Vector4f) * size_t(vector) + sizeof(float) * size_t(component), &value,
                        sizeof(float));
        };
        set(kST_WindGlobal, 0, clock[0]);
        set(kST_WindBranch, 0, clock[1]);
        set(kST_WindBranch, 2, clock[2]);
        set(kST_WindLeaf1Ripple, 0, clock[3]);
        set(kST_WindLeaf1Tumble, 0, clock[4]);
        set(kST_WindLeaf1Twitch, 2, clock[5]);
        set(kST_WindLeaf2Ripple, 0, clock[6]);
        set(kST_WindLeaf2Tumble, 0, clock[7]);
        set(kST_WindLeaf2Twitch, 2, clock[8]);
        set(kST_WindFrondRipple, 0, clock[9]);
    }
    // The clocks move every frame: the hash is worked out by whoever reads it, not by every fill.
    sheet.MarkHashStale();
}

void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    PrepareWindProperties(destination, true);
    if (!HasLayout(source, false))
        return;
    float enabled;
    std::memcpy(&enabled, source.GetValueData(), sizeof(float));
    WriteEnabled(destination, enabled);
    for (int v = 0; v < kBillboardWindVectorCount; ++v) {
        Vector4f value = ReadVector(source, kBillboardVectors[v]);
        if (v == 1)
            value.x = 0.0f;
        WriteVector(destination, v, value);
    }
}

float GetWindEnabled(const ShaderPropertySheet& sheet)
{
    bool billboard;
    if (!HasEitherLayout(sheet, billboard))
        return 0.0f;
    float enabled;
    std::memcpy(&enabled, sheet.GetValueData(), sizeof(float));
    return enabled;
}

Vector4f GetWindVector(const ShaderPropertySheet& sheet, SpeedTreeWindVector vector)
{
    return HasLayout(sheet, false) ? ReadVector(sheet, vector) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// ---- The manager ----

SpeedTreeLocalWindManager* SpeedTreeLocalWindManager::Get()
{
    return g_Manager;
}

void SpeedTreeLocalWindManager::Initialize()
{
    if (g_Manager)
        return;
    g_Pool = new BlockPool(false, "SpeedTreeLocalWind", uint32_t(sizeof(SpeedTreeLocalWind)),
                           uint32_t(sizeof(SpeedTreeLocalWind) * kBlocksPerBubble), kMemTerrain, 16);
    g_Pool->SetGrowthAllowed(true);
    g_WindNamesKnown = false;
    g_Manager = new SpeedTreeLocalWindManager();
    WindPropertyNames();
    GetPlayerLoopCallbacks().WindPreUpdate = &WindPreUpdate;
}

void SpeedTreeLocalWindManager::Cleanup()
{
    if (GetPlayerLoopCallbacks().WindPreUpdate == &WindPreUpdate)
        GetPlayerLoopCallbacks().WindPreUpdate = nullptr;
    delete g_Manager;
    g_Manager = nullptr;
    g_WindNamesKnown = false;
    // Blocks still held by trees go with the bubbles.
    delete g_Pool;
    g_Pool = nullptr;
}

SpeedTreeLocalWindManager::SpeedTreeLocalWindManager() : m_Shared(kMemTerrain), m_LocalWinds(kMemTerrain)
{
    m_RestingHash[0] = RestingHash(false);
    m_RestingHash[1] = RestingHash(true);
}

SpeedTreeLocalWindManager::~SpeedTreeLocalWindManager() = default;

SpeedTreeLocalWindManager::SharedEntry* SpeedTreeLocalWindManager::FindShared(const SpeedTreeWind& wind)
{
    for (SharedEntry& entry : m_Shared)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

bool SpeedTreeLocalWindManager::IsSharedWindFlagged(const SpeedTreeWind& wind) const
{
    for (const SharedEntry& entry : m_Shared)
        if (entry.wind == &wind)
            return entry.needsUpdate;
    return false;
}

void SpeedTreeLocalWindManager::RegisterSharedWind(SpeedTreeWind& wind)
{
    if (FindShared(wind))
        return;
    wind.Advance(false, double(m_Time));
    if (m_Shared.size() == m_Shared.capacity())
        m_Shared.reserve(m_Shared.empty() ? 1 : m_Shared.capacity() * 2);
    m_Shared.push_back(SharedEntry{&wind, false});
}

void SpeedTreeLocalWindManager::UnregisterSharedWind(const SpeedTreeWind& wind)
{
    if (SharedEntry* entry = FindShared(wind))
        m_Shared.erase(m_Shared.begin() + (entry - m_Shared.begin()));
}

const Vector3f& SpeedTreeLocalWindManager::DirectionalSum()
{
    if (!m_DirectionalSumKnown || m_DirectionalSumTime != m_Time) {
        const WindZoneList* zones = WindZoneList::Get();
        // Directional zones ignore the bounds.
        m_DirectionalSum = zones ? zones->SumSpeedTreeWind(WindZone::kDirectional, AABB()) : Vector3f(0, 0, 0);
        m_DirectionalSumTime = m_Time;
        m_DirectionalSumKnown = true;
    }
    return m_DirectionalSum;
}

ptrdiff_t SpeedTreeLocalWindManager::FindLocalWind(const SpeedTreeLocalWind* block) const
{
    const auto found = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), block);
    return found != m_LocalWinds.end() && *found == block ? found - m_LocalWinds.begin() : -1;
}

const SpeedTreeWind* SpeedTreeLocalWindManager::RequestWind(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                                            SpeedTreeWindAsset& asset)
{
    const Vector3f directional = DirectionalSum();
    SharedEntry* shared = FindShared(asset.m_Wind);
    if (shared) {
        const SpeedTreeWind& wind = *shared->wind;
        if (wind.GetTargetStrength() != 0.0f || wind.IsTransitioning() || !IsZero(directional))
            shared->needsUpdate = true;
        else
            shared = nullptr;
    }
    // A slot from before a clean-up, or already released, is not ours.
    if (slot && FindLocalWind(slot) < 0)
        slot = nullptr;

    const WindZoneList* zones = WindZoneList::Get();
    const Vector3f local = zones ? zones->SumSpeedTreeWind(WindZone::kSpherical, bounds) : Vector3f(0, 0, 0);
    if (!slot && !IsZero(local) && g_Pool) {
        if (void* memory = g_Pool->Allocate()) {
            SpeedTreeLocalWind* block = new (memory) SpeedTreeLocalWind();
            if (shared) {
                block->wind = *shared->wind;
            } else {
                block->wind.CopyStoredParameters(asset.m_Wind);
                block->wind.Advance(true, double(m_Time));
            }
            ApplySharedWindRule(block->wind, local + directional);
            if (m_LocalWinds.size() == m_LocalWinds.capacity())
                m_LocalWinds.reserve(m_LocalWinds.capacity() + std::max<size_t>(1, m_LocalWinds.capacity() / 2));
            m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), block), block);
            slot = block;
        }
    }
    if (slot) {
        SpeedTreeLocalWind& block = *slot;
        block.bounds = bounds;
        const SpeedTreeWind& wind = block.wind;
        const Vector3f offset = directional - wind.GetTargetDirection() * wind.GetTargetStrength();
        if (!wind.IsTransitioning() && SqrMagnitude(offset) <= kSettledDistance * kSettledDistance) {
            ReleaseLocalWind(slot);
            slot = nullptr;
        } else {
            block.needsUpdate = true;
            return &block.wind;
        }
    }
    return shared ? shared->wind : nullptr;
}

const SpeedTreeWind* SpeedTreeLocalWindManager::RequestWindAndAdvanceTimers(SpeedTreeWindInstanceTimers& timers,
                                                                            SpeedTreeLocalWind*& slot,
                                                                            const AABB& bounds,
                                                                            SpeedTreeWindAsset& asset)
{
    const SpeedTreeWind* wind = RequestWind(bounds, slot, asset);
    if (!wind) {
        timers.Reset();
    } else if (timers.m_LastTime != m_Time) {
        timers.m_LastTime = m_Time;
        timers.Advance(*wind);
    }
    return wind;
}

void SpeedTreeLocalWindManager::ReleaseLocalWind(SpeedTreeLocalWind* block)
{
    if (!block)
        return;
    const ptrdiff_t index = FindLocalWind(block);
    if (index < 0)
        return;
    m_LocalWinds.erase(m_LocalWinds.begin() + index);
    block->~SpeedTreeLocalWind();
    g_Pool->Free(block);
}

void SpeedTreeLocalWindManager::UpdateWinds(float time)
{
    const Vector3f directional = DirectionalSum();
    const double now = double(time);
    for (SharedEntry& entry : m_Shared) {
        if (entry.needsUpdate) {
            ApplySharedWindRule(*entry.wind, directional);
            entry.wind->Advance(true, now);
            entry.needsUpdate = false;
        } else {
            entry.wind->SetLastTime(now);
        }
    }
    const WindZoneList* zones = WindZoneList::Get();
    for (SpeedTreeLocalWind* block : m_LocalWinds) {
        if (block->needsUpdate) {
            const Vector3f local =
                zones ? zones->SumSpeedTreeWind(WindZone::kSpherical, block->bounds) : Vector3f(0, 0, 0);
            ApplySharedWindRule(block->wind, local + directional);
            block->wind.Advance(true, now);
            block->needsUpdate = false;
        } else {
            block->wind.SetLastTime(now);
        }
    }
    m_Time = time;
}
