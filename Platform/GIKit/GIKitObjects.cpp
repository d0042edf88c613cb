// Checks and queries of the precomputed objects: every count and index is tested before any use.

#include "Platform/GIKit/GIKitInternal.h"
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cmath>
#include <cstring>

namespace Enlighten {
namespace {
// A block that holds exactly count records of the type (an empty block for zero records).
template <typename Record> const Record* BlockRecords(const DataBlock& block, int64_t count)
{
    if (count < 0 || block.m_Length < 0 || int64_t(block.m_Length) != count * int64_t(sizeof(Record)))
        return nullptr;
    if (count == 0)
        return reinterpret_cast<const Record*>(&block); // never read: a non-null marker for "holds all zero"
    return static_cast<const Record*>(block.m_Data);
}

bool IsFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool ClusterInRange(int32_t cluster, int32_t clusterCount, bool allowNone)
{
    return (allowNone && cluster == -1) || (cluster >= 0 && cluster < clusterCount);
}

bool IsOutputSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxOutputSide && height <= kMaxOutputSide;
}

bool CheckInputWorkspace(const InputWorkspace& workspace)
{
    const InputWorkspaceHeader header = ReadHeader<InputWorkspaceHeader>(workspace);
    if (header.clusterCount < 0 || header.clusterCount > kMaxClusters || header.debugPointCount < 0 ||
        header.debugPointCount > kMaxClusters || !IsOutputSize(header.albedoWidth, header.albedoHeight))
        return false;
    const auto* clusters = BlockRecords<ClusterRecord>(workspace.m_Blocks[kInputClusters], header.clusterCount);
    const auto* runs = BlockRecords<AlbedoTexelRun>(workspace.m_Blocks[kInputAlbedoRuns], header.clusterCount);
    const auto* points = BlockRecords<DebugPointRecord>(workspace.m_Blocks[kInputDebugPoints], header.debugPointCount);
    if (!clusters || !runs || !points)
        return false;
    const int64_t texels = int64_t(header.albedoWidth) * header.albedoHeight;
    for (int32_t i = 0; i < header.clusterCount; ++i) {
        const float* values = clusters[i].position; // position, normal and area follow one another
        if (!IsFinite(values, 7) || clusters[i].area < 0 || runs[i].first < 0 || runs[i].count < 0 ||
            int64_t(runs[i].first) + runs[i].count > texels)
            return false;
    }
    for (int32_t i = 0; i < header.debugPointCount; ++i)
        if (!IsFinite(points[i].position, 3) || !ClusterInRange(points[i].cluster, header.clusterCount, false))
            return false;
    return true;
}

bool CheckRadSystemCore(const RadSystemCore& core)
{
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(core);
    if (!IsOutputSize(header.outputWidth, header.outputHeight) ||
        !IsOutputSize(header.albedoWidth, header.albedoHeight) || header.clusterCount < 0 ||
        header.clusterCount > kMaxClusters || header.formFactorCount < 0)
        return false;
    const int64_t texelCount = int64_t(header.outputWidth) * header.outputHeight;
    const auto* texels = BlockRecords<OutputTexelRecord>(core.m_Blocks[kCoreOutputTexels], texelCount);
    const auto* factors = BlockRecords<FormFactorRecord>(core.m_Blocks[kCoreFormFactors], header.formFactorCount);
    const auto* sky = BlockRecords<float>(core.m_Blocks[kCoreSkyVisibility], header.clusterCount);
    if (!texels || !factors || !sky)
        return false;
    for (int64_t i = 0; i < texelCount; ++i) {
        if (!IsFinite(texels[i].weight, 4))
            return false;
        for (int32_t cluster : texels[i].cluster)
            if (!ClusterInRange(cluster, header.clusterCount, true))
                return false;
    }
    for (int32_t i = 0; i < header.formFactorCount; ++i)
        if (!ClusterInRange(factors[i].receiver, header.clusterCount, false) ||
            !ClusterInRange(factors[i].sender, header.clusterCount, false) || !std::isfinite(factors[i].factor) ||
            factors[i].factor < 0)
            return false;
    for (int32_t i = 0; i < header.clusterCount; ++i)
        if (!std::isfinite(sky[i]) || sky[i] < 0 || sky[i] > 1)
            return false;
    return true;
}

bool CheckRadProbeSetCore(const RadProbeSetCore& core)
{
    const RadProbeSetCoreHeader header = ReadHeader<RadProbeSetCoreHeader>(core);
    if (header.probeCount < 0 || header.probeCount > kMaxProbes || header.samplesPerProbe < 0 ||
        header.clusterCount < 0 || header.clusterCount > kMaxClusters ||
        int64_t(header.probeCount) * header.samplesPerProbe > kMaxProbeSamples)
        return false;
    const int64_t count = int64_t(header.probeCount) * header.samplesPerProbe;
    const auto* samples = BlockRecords<ProbeSampleRecord>(core.m_Blocks[kProbeSamples], count);
    if (!samples)
        return false;
    for (int64_t i = 0; i < count; ++i)
        if (!IsFinite(samples[i].direction, 4) || samples[i].weight < 0 ||
            !ClusterInRange(samples[i].cluster, header.clusterCount, true))
            return false;
    return true;
}

bool CheckAlbedoMaterialData(const ClusterAlbedoWorkspaceMaterialData& data)
{
    const AlbedoMaterialHeader header = ReadHeader<AlbedoMaterialHeader>(data);
    if (header.clusterCount < 0 || header.clusterCount > kMaxClusters)
        return false;
    struct InstanceHash
    {
        uint8_t bytes[16];
    };
    const auto* hashes = BlockRecords<InstanceHash>(data.m_Blocks[kMaterialInstanceHashes], header.clusterCount);
    const auto* albedo = BlockRecords<ClusterAlbedoRecord>(data.m_Blocks[kMaterialAlbedo], header.clusterCount);
    if (!hashes || !albedo)
        return false;
    for (int32_t i = 0; i < header.clusterCount; ++i)
        if (!IsFinite(albedo[i].albedo, 4))
            return false;
    return true;
}
} // namespace
} // namespace Enlighten

bool gikit::IsValidInputWorkspace(const Enlighten::InputWorkspace& workspace)
{
    return Enlighten::CheckInputWorkspace(workspace);
}

bool gikit::IsValidAlbedoMaterialData(const Enlighten::ClusterAlbedoWorkspaceMaterialData& data)
{
    return Enlighten::CheckAlbedoMaterialData(data);
}

namespace Enlighten {
void ConvertEndian(Geo::EConvertEndianMode, InputWorkspace*)
{
}
void ConvertEndian(Geo::EConvertEndianMode, RadSystemCore*)
{
}
void ConvertEndian(Geo::EConvertEndianMode, RadProbeSetCore*)
{
}
void ConvertEndian(Geo::EConvertEndianMode, ClusterAlbedoWorkspaceMaterialData*)
{
}

bool ValidateInputWorkspace(const InputWorkspace& workspace)
{
    return !gikit::Enter("Enlighten::ValidateInputWorkspace") && CheckInputWorkspace(workspace);
}

bool ValidateRadSystemCore(const RadSystemCore& core)
{
    return !gikit::Enter("Enlighten::ValidateRadSystemCore") && CheckRadSystemCore(core);
}

bool ValidateRadProbeSetCore(const RadProbeSetCore& core)
{
    return !gikit::Enter("Enlighten::ValidateRadProbeSetCore") && CheckRadProbeSetCore(core);
}

bool ValidateAlbedoMaterialData(const ClusterAlbedoWorkspaceMaterialData& data)
{
    return !gikit::Enter("Enlighten::ValidateAlbedoMaterialData") && CheckAlbedoMaterialData(data);
}

bool ValidateVisibilityData(const void* data, int64_t length, const InputWorkspace& workspace)
{
    if (gikit::Enter("Enlighten::ValidateVisibilityData") || !CheckInputWorkspace(workspace) || length < 0 ||
        (length > 0 && !data))
        return false;
    const int32_t clusterCount = ReadHeader<InputWorkspaceHeader>(workspace).clusterCount;
    if (length != int64_t(clusterCount) * int64_t(sizeof(float)))
        return false;
    for (int32_t i = 0; i < clusterCount; ++i) {
        float share;
        std::memcpy(&share, static_cast<const uint8_t*>(data) + size_t(i) * sizeof(float), sizeof(share));
        if (!std::isfinite(share) || share < 0 || share > 1)
            return false;
    }
    return true;
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    gikit::Enter("Enlighten::GetNumberOfPointsInInputWorkspace");
    if (!workspace || !CheckInputWorkspace(*workspace))
        return 0;
    return ReadHeader<InputWorkspaceHeader>(*workspace).debugPointCount;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index)
{
    gikit::Enter("Enlighten::GetInputWorkspaceDebugPoint", FormatString("%d", index).c_str());
    if (!workspace || !point || !CheckInputWorkspace(*workspace) || index < 0 ||
        index >= ReadHeader<InputWorkspaceHeader>(*workspace).debugPointCount)
        return false;
    // The checks hold every point's cluster inside the cluster records.
    const auto& record = static_cast<const DebugPointRecord*>(workspace->m_Blocks[kInputDebugPoints].m_Data)[index];
    const auto& cluster = static_cast<const ClusterRecord*>(workspace->m_Blocks[kInputClusters].m_Data)[record.cluster];
    *point = InputWorkspaceDebugPoint{};
    std::memcpy(point->position, record.position, sizeof(point->position));
    std::memcpy(point->normal, cluster.normal, sizeof(point->normal));
    point->cluster = record.cluster;
    // Neighbouring clusters get far-apart colours.
    const uint32_t mixed = uint32_t(record.cluster + 1) * 2654435761u;
    point->colour[0] = uint8_t(mixed >> 24);
    point->colour[1] = uint8_t(mixed >> 16);
    point->colour[2] = uint8_t(mixed >> 8);
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* lighting)
{
    gikit::Enter("Enlighten::GetInputWorkspaceLitDebugPoint", FormatString("%d", index).c_str());
    if (!lighting || !workspace || !CheckInputWorkspace(*workspace) ||
        lighting->m_ClusterCount != ReadHeader<InputWorkspaceHeader>(*workspace).clusterCount ||
        !GetInputWorkspaceDebugPoint(workspace, point, index))
        return false;
    std::memcpy(point->lit, GetClusterColours(lighting) + size_t(point->cluster) * 3, sizeof(point->lit));
    return true;
}

bool GetTextureSize(const RadSystemCore* core, int32_t* width, int32_t* height)
{
    return GetTextureSize(core, kOutputTexture, width, height);
}

bool GetTextureSize(const RadSystemCore* core, int kind, int32_t* width, int32_t* height)
{
    if (gikit::Enter("Enlighten::GetTextureSize", FormatString("%d", kind).c_str()) || !core ||
        (kind != kOutputTexture && kind != kAlbedoTexture) || !CheckRadSystemCore(*core))
        return false;
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*core);
    *width = kind == kOutputTexture ? header.outputWidth : header.albedoWidth;
    *height = kind == kOutputTexture ? header.outputHeight : header.albedoHeight;
    return true;
}
} // namespace Enlighten
