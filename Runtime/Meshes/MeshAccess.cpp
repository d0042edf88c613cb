#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshChannelAccess.h"

#include <algorithm>

StrideIterator<Vector2f> Mesh::GetUVAccessor(int set) const
{
    if (set < 0 || set > 3)
        return StrideIterator<Vector2f>(nullptr, 0);
    return MakeAccessor<Vector2f>(kShaderChannelTexCoord0 + set, kChannelFormatFloat, 2, false);
}

void Mesh::CopyChannelAsFloats(int channel, float* out, uint32_t dimension) const
{
    VertexData wrapped;
    wrapped.WrapChannel(out, GetVertexCount(), channel, kChannelFormatFloat, dimension);
    CopyVertexDataChannels(GetVertexCount(), 1u << channel, GetVertexData(), wrapped);
}

void Mesh::GetVertices(Vector3f* out) const
{
    CopyChannelAsFloats(kShaderChannelVertex, reinterpret_cast<float*>(out), 3);
}

void Mesh::GetNormals(Vector3f* out) const
{
    CopyChannelAsFloats(kShaderChannelNormal, reinterpret_cast<float*>(out), 3);
}

void Mesh::GetTangents(Vector4f* out) const
{
    CopyChannelAsFloats(kShaderChannelTangent, reinterpret_cast<float*>(out), 4);
}

void Mesh::GetUVs(int set, float* out, int dimension) const
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > kMaxChannelDimension)
        return;
    CopyChannelAsFloats(kShaderChannelTexCoord0 + set, out, static_cast<uint32_t>(dimension));
}

void Mesh::GetColors32(PackedColor32* out) const
{
    const VertexData& data = GetVertexData();
    if (data.HasChannel(kShaderChannelColor) && data.GetChannel(kShaderChannelColor).format == kChannelFormatColor) {
        uint32_t* words = reinterpret_cast<uint32_t*>(out);
        if (m_ChangeFlags & kMeshColorsSwizzled)
            CopyStridedToPackedWithConverter(GetColorBegin(), GetColorEnd(), words, SwapRedBlue);
        else
            CopyStridedToPacked(GetColorBegin(), GetColorEnd(), words);
        return;
    }
    VertexData wrapped;
    wrapped.WrapChannel(out, GetVertexCount(), kShaderChannelColor, kChannelFormatColor, 4);
    CopyVertexDataChannels(GetVertexCount(), 1u << kShaderChannelColor, data, wrapped);
}

void Mesh::GetColors(Vector4f* out) const
{
    const VertexData& data = GetVertexData();
    if (data.HasChannel(kShaderChannelColor) && data.GetChannel(kShaderChannelColor).format == kChannelFormatColor) {
        CopyColorsToFloats(GetColorBegin(), GetColorEnd(), out,
                           (m_ChangeFlags & kMeshColorsSwizzled) ? SwapRedBlue : nullptr);
        return;
    }
    VertexData wrapped;
    wrapped.WrapChannel(out, GetVertexCount(), kShaderChannelColor, kChannelFormatFloat, 4);
    CopyVertexDataChannels(GetVertexCount(), 1u << kShaderChannelColor, data, wrapped);
}

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    if (!m_SharedData->skin.empty() || !m_Shapes.channels.empty())
        return kSkinnedStreamsLayout;
    VertexStreamsLayout layout = GetVertexData().GetStreamsLayout();
    layout.channelMasks[0] =
        kAllVertexChannelsMask & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

void Mesh::RemoveVertexChannel(int channel)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    GetVertexData().Resize(GetVertexCount(), 0, 1u << channel, GetStreamsLayout(), kDefaultChannelFormats);
}

void Mesh::FillNewVertexDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    GetVertexData().FillChannelDefaults(firstVertex, count, channelMask);
}

void Mesh::SwapColorBytes()
{
    CopyStridedWithConverter(GetColorBegin(), GetColorEnd(), GetColorBegin(), SwapRedBlue);
}

void Mesh::SwizzleColorsForDevice(bool convert)
{
    const VertexData& data = GetVertexData();
    if (!data.HasChannel(kShaderChannelColor) || data.GetChannel(kShaderChannelColor).format != kChannelFormatColor) {
        m_ChangeFlags &= ~kMeshColorsSwizzled;
        return;
    }
    const bool deviceWantsBGRA = GetGpuCaps().needsBGRAVertexColors;
    const bool heldAsBGRA = (m_ChangeFlags & kMeshColorsSwizzled) != 0;
    if (deviceWantsBGRA == heldAsBGRA)
        return;
    if (convert)
        SwapColorBytes();
    m_ChangeFlags = deviceWantsBGRA ? (m_ChangeFlags | kMeshColorsSwizzled) : (m_ChangeFlags & ~kMeshColorsSwizzled);
}

void Mesh::UnswizzleColors(bool convert)
{
    if (!(m_ChangeFlags & kMeshColorsSwizzled))
        return;
    if (convert)
        SwapColorBytes();
    m_ChangeFlags &= ~kMeshColorsSwizzled;
}

const uint16_t* Mesh::GetSubMeshIndexData(int index) const
{
    const dynamic_array<uint8_t>& indices = m_SharedData->indexBuffer;
    if (index < 0 || index >= GetSubMeshCount() || indices.empty())
        return nullptr;
    const uint32_t firstByte = GetSubMesh(index).firstByte;
    if (firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + firstByte);
}

uint32_t Mesh::GetSubMeshIndexCount(int index) const
{
    if (!GetSubMeshIndexData(index))
        return 0;
    const SubMesh& subMesh = GetSubMesh(index);
    const size_t available = (m_SharedData->indexBuffer.size() - subMesh.firstByte) / sizeof(uint16_t);
    return static_cast<uint32_t>(std::min<size_t>(subMesh.indexCount, available));
}

int Mesh::GetPrimitiveCount() const
{
    int64_t total = 0;
    for (const SubMesh& subMesh : m_SharedData->subMeshes)
        total +=
            ::GetPrimitiveCount(static_cast<int>(std::min<uint32_t>(subMesh.indexCount, INT32_MAX)), subMesh.topology);
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

void Mesh::RecalculateSubMeshBounds(int index)
{
    if (index < 0 || index >= GetSubMeshCount())
        return;
    SubMesh& subMesh = m_SharedData->subMeshes[static_cast<size_t>(index)];
    const uint16_t* indices = GetSubMeshIndexData(index);
    const uint32_t count = GetSubMeshIndexCount(index);
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t vertexCount = static_cast<uint32_t>(positions.CountTo(GetVertexEnd()));
    MinMaxBounds bounds;
    bool any = false;
    // Without readable positions, or for indices beyond them, there is nothing to read: those add nothing.
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t vertex = ReadIndex16(indices, i);
        if (vertex >= vertexCount)
            continue;
        bounds.Encapsulate(positions[vertex]);
        any = true;
    }
    subMesh.localAABB = any ? bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Mesh::UpdateSubMeshBounds(int index)
{
    RecalculateSubMeshBounds(index);
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::SetBoundsWithSubMesh(const AABB& bounds, int subMesh)
{
    if (subMesh >= 0 && subMesh < GetSubMeshCount() && UnshareMeshData())
        m_SharedData->subMeshes[static_cast<size_t>(subMesh)].localAABB = bounds;
    SetBounds(bounds);
}

bool Mesh::CheckBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    m_MaxBoneIndex = -2;
    const dynamic_array<BoneInfluence>& skin = m_SharedData->skin;
    if (skin.empty()) {
        m_MaxBoneIndex = 0;
        return boneCount > 0;
    }
    int32_t largest = 0;
    for (const BoneInfluence& influence : skin)
        for (int32_t bone : influence.boneIndex) {
            if (bone < 0)
                return false;
            largest = std::max(largest, bone);
        }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

const dynamic_array<MinMaxBounds>& Mesh::GetBoneBounds()
{
    const dynamic_array<Matrix4x4f>& bindPoses = m_SharedData->bindPoses;
    if (m_CachedBonesAABB.size() == bindPoses.size())
        return m_CachedBonesAABB;
    if (!CheckBoneIndices(static_cast<int>(bindPoses.size()))) {
        ReportMessage("Bone influences index is not within the number of bones.", 0, "", __LINE__, kReportError,
                      GetInstanceID());
        m_CachedBonesAABB.clear_dealloc();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.clear_dealloc();
    m_CachedBonesAABB.resize_initialized(bindPoses.size());
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    // The skin holds one entry per vertex or none; without readable positions there is nothing to bound.
    const uint32_t vertexCount =
        static_cast<uint32_t>(std::min<size_t>(positions.CountTo(GetVertexEnd()), m_SharedData->skin.size()));
    ComputeBoneBounds(bindPoses.data(), bindPoses.size(), positions, vertexCount, m_SharedData->skin.data(),
                      m_Shapes.vertices.data(), m_Shapes.vertices.size(), m_CachedBonesAABB.data());
    return m_CachedBonesAABB;
}
