// The surface-colour buffers of a system and its per-instance emissive table: sized from validated counts only.

#include "Platform/GIKit/GIKitInternal.h"
#include "Platform/GIKit/GIKitRecords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace Enlighten {
namespace {
constexpr size_t kColourBufferHeaderBytes = 16;
constexpr size_t kColourRecordBytes = 3 * sizeof(float);

using KitInstanceHash = std::array<uint8_t, 16>;

int32_t ClusterCountOf(const InputWorkspace* workspace)
{
    if (!workspace || !gikit::IsValidInputWorkspace(*workspace))
        return -1;
    return ReadHeader<InputWorkspaceHeader>(*workspace).clusterCount;
}

// The material data's distinct instance hashes in ascending byte order; false for data that fails validation.
bool DistinctInstanceHashes(const ClusterAlbedoWorkspaceMaterialData* data, std::vector<KitInstanceHash>& out)
{
    if (!data || !gikit::IsValidAlbedoMaterialData(*data))
        return false;
    const int32_t count = ReadHeader<AlbedoMaterialHeader>(*data).clusterCount;
    out.resize(size_t(count));
    if (count > 0)
        std::memcpy(out.data(), data->m_Blocks[kMaterialInstanceHashes].m_Data, out.size() * sizeof(KitInstanceHash));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

ClusterColourBuffer* InitColourBuffer(void* memory, int32_t clusterCount)
{
    auto* buffer = static_cast<ClusterColourBuffer*>(memory);
    std::memset(buffer, 0, kColourBufferHeaderBytes + size_t(clusterCount) * kColourRecordBytes);
    buffer->m_ClusterCount = clusterCount;
    return buffer;
}

size_t ZeroColourBufferSize(const InputWorkspace* workspace)
{
    const int32_t count = ClusterCountOf(workspace);
    return count < 0 ? 0 : kColourBufferHeaderBytes + size_t(count) * kColourRecordBytes;
}

ClusterColourBuffer* CreateZeroColourBuffer(const InputWorkspace* workspace, void* memory)
{
    const int32_t count = ClusterCountOf(workspace);
    return count < 0 || !memory ? nullptr : InitColourBuffer(memory, count);
}
} // namespace

float* GetClusterColours(ClusterColourBuffer* buffer)
{
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(buffer) + kColourBufferHeaderBytes);
}

const float* GetClusterColours(const ClusterColourBuffer* buffer)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(buffer) + kColourBufferHeaderBytes);
}

InstanceEmissiveRecord* GetInstanceEmissiveRecords(DynamicMaterialWorkspace* workspace)
{
    return reinterpret_cast<InstanceEmissiveRecord*>(reinterpret_cast<uint8_t*>(workspace) + kColourBufferHeaderBytes);
}

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
{
    gikit::Enter("Enlighten::CalcDynamicMaterialWorkspaceSize");
    std::vector<KitInstanceHash> hashes;
    if (!DistinctInstanceHashes(data, hashes))
        return 0;
    return kColourBufferHeaderBytes + hashes.size() * sizeof(InstanceEmissiveRecord);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory)
{
    std::vector<KitInstanceHash> hashes;
    if (gikit::Enter("Enlighten::CreateDynamicMaterialWorkspace") || !memory || !DistinctInstanceHashes(data, hashes))
        return nullptr;
    auto* workspace = static_cast<DynamicMaterialWorkspace*>(memory);
    std::memset(workspace, 0, kColourBufferHeaderBytes + hashes.size() * sizeof(InstanceEmissiveRecord));
    workspace->m_InstanceCount = int32_t(hashes.size());
    InstanceEmissiveRecord* records = GetInstanceEmissiveRecords(workspace);
    for (size_t i = 0; i < hashes.size(); ++i)
        std::memcpy(records[i].m_InstanceHash, hashes[i].data(), hashes[i].size());
    return workspace;
}

size_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    gikit::Enter("Enlighten::CalcAlbedoBufferSize");
    return ZeroColourBufferSize(workspace);
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                 void* memory)
{
    if (gikit::Enter("Enlighten::CreateAlbedoBuffer") || !memory || !data || !gikit::IsValidAlbedoMaterialData(*data))
        return nullptr;
    const int32_t count = ClusterCountOf(workspace);
    if (count < 0 || ReadHeader<AlbedoMaterialHeader>(*data).clusterCount != count)
        return nullptr;
    auto* buffer = static_cast<AlbedoBuffer*>(InitColourBuffer(memory, count));
    const auto* albedo = static_cast<const ClusterAlbedoRecord*>(data->m_Blocks[kMaterialAlbedo].m_Data);
    float* colours = GetClusterColours(buffer);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(colours + size_t(i) * 3, albedo[i].albedo, kColourRecordBytes);
    return buffer;
}

size_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    gikit::Enter("Enlighten::CalcEmissiveBufferSize");
    return ZeroColourBufferSize(workspace);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    if (gikit::Enter("Enlighten::CreateEmissiveBuffer"))
        return nullptr;
    return static_cast<EmissiveBuffer*>(CreateZeroColourBuffer(workspace, memory));
}

size_t CalcInputLightingBufferSize(const InputWorkspace* workspace)
{
    gikit::Enter("Enlighten::CalcInputLightingBufferSize");
    return ZeroColourBufferSize(workspace);
}

InputLightingBuffer* CreateInputLightingBuffer(const InputWorkspace* workspace, void* memory)
{
    if (gikit::Enter("Enlighten::CreateInputLightingBuffer"))
        return nullptr;
    return static_cast<InputLightingBuffer*>(CreateZeroColourBuffer(workspace, memory));
}
} // namespace Enlighten
