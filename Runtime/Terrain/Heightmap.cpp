#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Terrain/TerrainRenderer.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kUnknownError = std::numeric_limits<float>::infinity();
constexpr int kPatchArea = Heightmap::kPatchSamples * Heightmap::kPatchSamples;

PxHeightFieldSample PhysicsSample(int16_t height)
{
    PxHeightFieldSample sample;
    sample.height = height;
    // The tessellation flag with material 0.
    sample.materialIndex0 = 0x80;
    sample.materialIndex1 = 0;
    return sample;
}

int16_t QuantizeHeight(float value)
{
    const float scaled = value * Heightmap::kMaxSample;
    const float rounded = std::floor(scaled + 0.5f);
    // NaN fails both tests and lands on 0 as well.
    if (!(rounded > 0.0f))
        return 0;
    return rounded >= Heightmap::kMaxSample ? int16_t(32766) : int16_t(rounded);
}
} // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain)
{
    m_Colliders.previous = &m_Colliders;
    m_Colliders.next = &m_Colliders;
}

Heightmap::~Heightmap()
{
    while (m_Colliders.next != &m_Colliders)
        m_Colliders.next->Unlink();
    ReleaseHeightField();
}

Vector3f Heightmap::GetSize() const
{
    // Stored sides are read before the consistency step mends them: no int overflow for the smallest.
    return Vector3f(float(int64_t(m_Width) - 1) * m_Scale.x, m_Scale.y, float(int64_t(m_Height) - 1) * m_Scale.z);
}

float Heightmap::GetHeight(int x, int y) const
{
    return m_Heights.empty() ? 0.0f : SampleHeight(ClampX(x), ClampY(y));
}

size_t Heightmap::LastSampleClamped(int64_t index) const
{
    // Negative indices wrap to large ones, as an unsigned clamp does.
    const uint64_t last = m_Heights.size() - 1;
    return size_t(std::min<uint64_t>(uint64_t(index), last));
}

void Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* out) const
{
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int64_t index = (int64_t(xBase) + i) * m_Height + (int64_t(yBase) + j);
            out[size_t(j) * size_t(width) + size_t(i)] =
                m_Heights.empty() ? 0.0f : float(m_Heights[LastSampleClamped(index)]) / kMaxSample;
        }
}

Vector3f Heightmap::ComputeSampleNormal(int x, int y) const
{
    const auto h = [this](int sx, int sy) { return GetHeight(sx, sy); };
    const float dx = (-h(x - 1, y - 1) - 2.0f * h(x - 1, y) - h(x - 1, y + 1) + h(x + 1, y - 1) + 2.0f * h(x + 1, y) +
                      h(x + 1, y + 1)) /
                     m_Scale.x;
    const float dz = (-h(x - 1, y - 1) - 2.0f * h(x, y - 1) - h(x + 1, y - 1) + h(x - 1, y + 1) + 2.0f * h(x, y + 1) +
                      h(x + 1, y + 1)) /
                     m_Scale.z;
    const Vector3f n(-dx, 8.0f, -dz);
    return n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    const float fx = IndexRange(float(m_Width - 1) * u);
    const float fy = IndexRange(float(m_Height - 1) * v);
    const int ix = int(fx);
    const int iy = int(fy);
    const float tx = fx - float(ix);
    const float ty = fy - float(iy);
    const Vector3f n00 = ComputeSampleNormal(ix, iy);
    const Vector3f n10 = ComputeSampleNormal(ix + 1, iy);
    const Vector3f n01 = ComputeSampleNormal(ix, iy + 1);
    const Vector3f n11 = ComputeSampleNormal(ix + 1, iy + 1);
    const Vector3f bottom = n00 * (1.0f - tx) + n10 * tx;
    const Vector3f top = n01 * (1.0f - tx) + n11 * tx;
    const Vector3f n = bottom * (1.0f - ty) + top * ty;
    const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
    return lengthSquared == 0.0f ? n : n / std::sqrt(lengthSquared);
}

float Heightmap::GetSteepness(float u, float v) const
{
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

float Heightmap::GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    const Heightmap* heightmap = this;
    if (renderer) {
        const auto step = [&renderer, &heightmap](TerrainNeighbor side) {
            const TerrainRenderer* next = renderer->GetNeighbor(side);
            const TerrainData* data = next ? next->GetTerrainData() : nullptr;
            if (!data)
                return false;
            renderer = next;
            heightmap = &data->GetHeightmap();
            return true;
        };
        if (x < 0 && step(kTerrainNeighborLeft))
            x += heightmap->m_Width - 1;
        if (x >= heightmap->m_Width) {
            const int width = heightmap->m_Width;
            if (step(kTerrainNeighborRight))
                x -= width - 1;
        }
        if (y < 0 && step(kTerrainNeighborBottom))
            y += heightmap->m_Height - 1;
        if (y >= heightmap->m_Height) {
            const int height = heightmap->m_Height;
            if (step(kTerrainNeighborTop))
                y -= height - 1;
        }
    }
    return heightmap->GetHeight(x, y);
}

Vector3f Heightmap::ComputeNormalRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    const auto h = [this, renderer](int sx, int sy) { return GetHeightRespectingNeighbors(sx, sy, renderer); };
    const float dx = (-h(x - 1, y - 1) - 2.0f * h(x - 1, y) - h(x - 1, y + 1) + h(x + 1, y - 1) + 2.0f * h(x + 1, y) +
                      h(x + 1, y + 1)) /
                     m_Scale.x;
    const float dz = (-h(x - 1, y - 1) - 2.0f * h(x, y - 1) - h(x + 1, y - 1) + h(x - 1, y + 1) + 2.0f * h(x, y + 1) +
                      h(x + 1, y + 1)) /
                     m_Scale.z;
    const Vector3f n(-dx, 8.0f, -dz);
    return n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

void Heightmap::FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                                  Vector2f* uvs, size_t uvStride, int x, int y, int level,
                                  const TerrainRenderer* renderer) const
{
    const int step = 1 << level;
    const auto advance = [](auto* pointer, size_t stride) {
        return reinterpret_cast<decltype(pointer)>(reinterpret_cast<uint8_t*>(pointer) + stride);
    };
    for (int i = 0; i < kPatchSamples; ++i) {
        const int sx = (kPatchQuads * x + i) * step;
        for (int j = 0; j < kPatchSamples; ++j) {
            const int sy = (kPatchQuads * y + j) * step;
            const bool inside = sx > 0 && sx < m_Width - 1 && sy > 0 && sy < m_Height - 1;
            if (inside) {
                // Away from the borders the eight neighbours are plain reads of this heightmap's rows.
                const int16_t* row = m_Heights.data() + size_t(sx) * size_t(m_Height) + size_t(sy);
                const int16_t* before = row - m_Height;
                const int16_t* after = row + m_Height;
                const auto h = [this](int16_t sample) { return float(sample) * m_Scale.y / kMaxSample; };
                const float dx = (-h(before[-1]) - 2.0f * h(before[0]) - h(before[1]) + h(after[-1]) +
                                  2.0f * h(after[0]) + h(after[1])) /
                                 m_Scale.x;
                const float dz = (-h(before[-1]) - 2.0f * h(row[-1]) - h(after[-1]) + h(before[1]) + 2.0f * h(row[1]) +
                                  h(after[1])) /
                                 m_Scale.z;
                const Vector3f n(-dx, 8.0f, -dz);
                *normals = n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                *positions = Vector3f(float(sx) * m_Scale.x, h(row[0]), float(sy) * m_Scale.z);
            } else {
                *normals = renderer ? ComputeNormalRespectingNeighbors(sx, sy, renderer) : ComputeSampleNormal(sx, sy);
                *positions = Vector3f(float(sx) * m_Scale.x, GetHeight(sx, sy), float(sy) * m_Scale.z);
            }
            *uvs = Vector2f(float(sx) / float(m_Width - 1), float(sy) / float(m_Height - 1));
            positions = advance(positions, positionStride);
            normals = advance(normals, normalStride);
            uvs = advance(uvs, uvStride);
        }
    }
}

int Heightmap::GetPatchIndex(int x, int y, int level) const
{
    int index = 0;
    for (int finer = 0; finer < level; ++finer)
        index += 1 << (2 * (m_Levels - finer));
    return index + y * (1 << (m_Levels - level)) + x;
}

float Heightmap::GetPrecomputedError(int x, int y, int level) const
{
    return m_PrecomputedError[size_t(GetPatchIndex(x, y, level))];
}

AABB Heightmap::GetPatchBounds(int x, int y, int level) const
{
    const float span = float(kPatchQuads << level);
    const size_t index = size_t(GetPatchIndex(x, y, level));
    const Vector3f minimum(span * float(x) * m_Scale.x, m_MinMaxPatchHeights[2 * index] * m_Scale.y,
                           span * float(y) * m_Scale.z);
    const Vector3f maximum(span * float(x + 1) * m_Scale.x, m_MinMaxPatchHeights[2 * index + 1] * m_Scale.y,
                           span * float(y + 1) * m_Scale.z);
    Vector3f extent = (maximum - minimum) * 0.5f;
    extent.y = std::max(extent.y, 0.0001f);
    return AABB((minimum + maximum) * 0.5f, extent);
}

int Heightmap::GetAdjustedLevels(int requested)
{
    const uint32_t n = requested > 0 ? uint32_t(requested / kPatchSamples) : 0u;
    uint32_t p = n - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    int levels = 0;
    while ((1u << levels) < p)
        ++levels;
    // Past the largest heightmap the side would not fit an int, nor its samples in memory.
    return std::clamp(levels, 1, kMaxLevels);
}

int Heightmap::GetAdjustedSize(int requested)
{
    return (1 << GetAdjustedLevels(requested)) * kPatchQuads + 1;
}

void Heightmap::ApplyLevels(int levels)
{
    m_Levels = levels;
    m_Width = m_Height = (1 << levels) * kPatchQuads + 1;
}

void Heightmap::ResetFlat()
{
    m_Heights.clear();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
    m_PrecomputedError.clear();
    m_PrecomputedError.resize_initialized(size_t(GetPatchCount()), 0.0f);
    m_MinMaxPatchHeights.clear();
    m_MinMaxPatchHeights.resize_initialized(size_t(GetPatchCount()) * 2, 0.0f);
}

void Heightmap::ReadPatchSamples(int x, int y, int level, float out[kPatchArea]) const
{
    const int step = 1 << level;
    for (int r = 0; r < kPatchSamples; ++r)
        for (int c = 0; c < kPatchSamples; ++c)
            out[r * kPatchSamples + c] = SampleHeight((kPatchQuads * x + r) * step, (kPatchQuads * y + c) * step);
}

float Heightmap::ComputeMaximumHeightError(int x, int y, int level) const
{
    if (level == 0)
        return 0.0f;
    float coarse[kPatchArea];
    ReadPatchSamples(x, y, level, coarse);
    const int step = 1 << level;
    const float toLevel = 1.0f / float(kPatchSamples * step);
    const auto at = [&coarse](int r, int c) { return coarse[r * kPatchSamples + c]; };
    float largest = 0.0f;
    for (int i = 0; i <= kPatchQuads * step; ++i) {
        const float fi = float(i) * toLevel * float(kPatchSamples);
        const int r = int(fi);
        const float fr = fi - float(r);
        const int r1 = std::min(r + 1, kPatchQuads);
        for (int j = 0; j <= kPatchQuads * step; ++j) {
            const float fj = float(j) * toLevel * float(kPatchSamples);
            const int c = int(fj);
            const float fc = fj - float(c);
            const int c1 = std::min(c + 1, kPatchQuads);
            const float blended = (at(r1, c) * fr + at(r, c) * (1.0f - fr)) * (1.0f - fc) +
                                  (at(r1, c1) * fr + at(r, c1) * (1.0f - fr)) * fc;
            const float actual = SampleHeight(ClampX(kPatchQuads * step * x + i), ClampY(kPatchQuads * step * y + j));
            largest = std::max(largest, std::fabs(actual - blended));
        }
    }
    return largest;
}

void Heightmap::RecalculatePatchMinMax(int x, int y, int level)
{
    float samples[kPatchArea];
    ReadPatchSamples(x, y, level, samples);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (float sample : samples) {
        minimum = std::min(minimum, sample);
        maximum = std::max(maximum, sample);
    }
    const size_t index = size_t(GetPatchIndex(x, y, level));
    // A zero height scale would store NaN; every sample is 0 then.
    m_MinMaxPatchHeights[2 * index] = m_Scale.y != 0.0f ? minimum / m_Scale.y : 0.0f;
    m_MinMaxPatchHeights[2 * index + 1] = m_Scale.y != 0.0f ? maximum / m_Scale.y : 0.0f;
}

void Heightmap::RecomputeErrorAndMinMax(int xBase, int yBase, int width, int height, bool delay)
{
    for (int level = 0; level <= m_Levels; ++level) {
        const int step = 1 << level;
        const int patches = 1 << (m_Levels - level);
        for (int y = 0; y < patches; ++y)
            for (int x = 0; x < patches; ++x) {
                const int64_t left = int64_t(kPatchQuads) * step * x;
                const int64_t bottom = int64_t(kPatchQuads) * step * y;
                const int64_t reach = int64_t(kPatchSamples) * step;
                if (!(left + reach >= xBase && int64_t(xBase) + width >= left && bottom + reach >= yBase &&
                      bottom <= int64_t(yBase) + height))
                    continue;
                m_PrecomputedError[size_t(GetPatchIndex(x, y, level))] =
                    delay ? kUnknownError : ComputeMaximumHeightError(x, y, level);
                RecalculatePatchMinMax(x, y, level);
            }
    }
}

void Heightmap::ResolveDelayedPatches(dynamic_array<int>& changedPatches)
{
    changedPatches.clear();
    for (int level = 0; level <= m_Levels; ++level) {
        const int patches = 1 << (m_Levels - level);
        for (int y = 0; y < patches; ++y)
            for (int x = 0; x < patches; ++x) {
                const int index = GetPatchIndex(x, y, level);
                if (m_PrecomputedError[size_t(index)] != kUnknownError)
                    continue;
                m_PrecomputedError[size_t(index)] = ComputeMaximumHeightError(x, y, level);
                RecalculatePatchMinMax(x, y, level);
                changedPatches.push_back(index);
            }
    }
}

void Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* in, bool delayLOD)
{
    if (m_Heights.empty() || width <= 0 || height <= 0)
        return;
    dynamic_array<PxHeightFieldSample> physics(kMemTempAlloc);
    physics.resize_initialized(size_t(width) * size_t(height));
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) {
            const int16_t q = QuantizeHeight(in[size_t(j) * size_t(width) + size_t(i)]);
            m_Heights[LastSampleClamped((int64_t(xBase) + i) * m_Height + (int64_t(yBase) + j))] = q;
            physics[size_t(i) * size_t(height) + size_t(j)] = PhysicsSample(q);
        }
    if (m_HeightField) {
        PxHeightFieldDesc desc;
        desc.nbRows = PxU32(width);
        desc.nbColumns = PxU32(height);
        desc.format = PxHeightFieldFormat::eS16_TM;
        desc.samples.data = physics.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        desc.thickness = -m_Thickness;
        desc.convexEdgeThreshold = 4.0f;
        desc.flags = 0;
        m_HeightField->modifySamples(yBase, xBase, desc, false);
        TellColliders();
    }
    physics.clear();
    RecomputeErrorAndMinMax(xBase, yBase, width, height, delayLOD);
    NotifyOwner(delayLOD ? kTerrainDelayedHeightmapUpdate : kTerrainHeightmap);
}

void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    if (!m_Heights.empty())
        RecomputeAll();
    RecreateHeightField();
    TellColliders();
    NotifyOwner(kTerrainHeightmap);
}

void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreateHeightField();
    TellColliders();
    NotifyOwner(kTerrainHeightmap);
}

void Heightmap::SetResolution(int requested)
{
    ApplyLevels(GetAdjustedLevels(requested));
    ResetFlat();
    RecreateHeightField();
    TellColliders();
    NotifyOwner(kTerrainHeightmap);
}

void Heightmap::CheckConsistency()
{
    // Anything above would ask for more memory than any heightmap can have; the asset keeps a flat one instead.
    if (m_Levels < 0 || m_Levels > kMaxLevels) {
        ReportMessage(
            FormatString("Terrain data '%s' has %d heightmap levels (at most %d are possible); its heightmap is "
                         "replaced by a flat one",
                         m_Owner ? m_Owner->GetName() : "", int(m_Levels), kMaxLevels)
                .c_str(),
            0, "", __LINE__, kReportError, m_Owner ? m_Owner->GetInstanceID() : 0);
        ApplyLevels(1);
        ResetFlat();
        return;
    }
    ApplyLevels(m_Levels);
    if (m_Heights.size() != size_t(m_Width) * size_t(m_Height)) {
        m_Heights.clear();
        m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
    }
    const size_t patches = size_t(GetPatchCount());
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches)
        return;
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
    RecomputeAll();
}

bool Heightmap::BuildHeightFieldDescription(PxHeightFieldDesc& desc)
{
    const size_t bytes = size_t(m_Width) * size_t(m_Height) * sizeof(PxHeightFieldSample);
    void* block = AllocateWithOptions(bytes, 16, kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!block) {
        ReportMessage(
            FormatString("Insufficient memory for allocating terrain physics data of %lld bytes", (long long)bytes)
                .c_str(),
            0, "", __LINE__, kReportError, m_Owner ? m_Owner->GetInstanceID() : 0);
        return false;
    }
    auto* samples = static_cast<PxHeightFieldSample*>(block);
    for (size_t index = 0; index < m_Heights.size(); ++index)
        samples[index] = PhysicsSample(m_Heights[index]);
    desc.nbRows = PxU32(m_Width);
    desc.nbColumns = PxU32(m_Height);
    desc.samples.data = samples;
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0f;
    return true;
}

void Heightmap::CreateHeightField()
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    // A heightmap not sized yet (a factory-made asset) has no field to describe.
    if (!physics || m_Heights.empty())
        return;
    ReleaseHeightField();
    PxHeightFieldDesc desc;
    desc.format = PxHeightFieldFormat::eS16_TM;
    desc.flags = 0;
    if (!BuildHeightFieldDescription(desc))
        return;
    m_HeightField = physics->CreateHeightField(desc);
    FreeWithLabel(const_cast<void*>(desc.samples.data), kMemTempAlloc);
}

void Heightmap::RecreateHeightField()
{
    if (m_HeightField)
        CreateHeightField();
}

void Heightmap::ReleaseHeightField()
{
    if (m_HeightField)
        m_HeightField->release();
    m_HeightField = nullptr;
}

PxHeightField* Heightmap::GetHeightField()
{
    if (!m_HeightField)
        CreateHeightField();
    return m_HeightField;
}

void Heightmap::UpdateHeightFieldAndColliders()
{
    CreateHeightField();
    TellColliders();
}

void Heightmap::LinkCollider(TerrainColliderLink& link)
{
    link.node.owner = &link;
    link.node.InsertBefore(m_Colliders);
}

void Heightmap::TellColliders()
{
    // A rebuild leaves the list and joins it again at its end: the walk goes over the links as they were, once each.
    dynamic_array<TerrainColliderLink*> links(kMemTempAlloc);
    for (OwnedListNode<TerrainColliderLink>* node = m_Colliders.next; node != &m_Colliders; node = node->next)
        if (node->owner)
            links.push_back(node->owner);
    for (TerrainColliderLink* link : links)
        if (link->node.IsLinked() && link->rebuild)
            link->rebuild(link->collider);
}

void Heightmap::NotifyOwner(int flags)
{
    if (m_Owner)
        m_Owner->NotifyUsers(flags);
}
