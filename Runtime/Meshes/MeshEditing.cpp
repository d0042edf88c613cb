#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshChannelAccess.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr uint32_t kPositionMask = 1u << kShaderChannelVertex;
constexpr uint32_t kNormalMask = 1u << kShaderChannelNormal;
constexpr uint32_t kColorMask = 1u << kShaderChannelColor;

const char* const kUVNames[] = {"uv", "uv2", "uv3", "uv4"};
} // namespace

// Per-vertex channels.

bool Mesh::PrepareChannelSet(int channel, const void* source, size_t count, const char* name)
{
    if (!UnshareMeshData())
        return false;
    if (!source || count == 0) {
        RemoveVertexChannel(channel);
        SetChannelsDirty(1u << channel, false);
        return false;
    }
    if (count != GetVertexCount()) {
        ReportMessage(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                   "Mesh.vertices array.",
                                   name)
                          .c_str(),
                      0, "", __LINE__, kReportError);
        return false;
    }
    return true;
}

bool Mesh::WriteChannel(int channel, const void* source, uint32_t format, uint32_t dimension)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[channel] = {static_cast<uint8_t>(format), static_cast<uint8_t>(dimension)};
    VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    // A failed resize leaves the data as it was, without the channel in this format: nothing is copied.
    if ((!data.HasChannel(channel) || info.format != format || info.dimension != dimension) &&
        !data.Resize(data.GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), formats))
        return false;
    const uint32_t count = data.GetVertexCount();
    VertexData wrapped;
    wrapped.WrapChannel(const_cast<void*>(source), count, channel, format, dimension);
    CopyVertexDataChannels(count, 1u << channel, wrapped, data);
    return true;
}

void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    if (count > kMaxMeshVertexCount) {
        ReportMessage("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", 0, "", __LINE__,
                      kReportError, GetInstanceID());
        return;
    }
    const uint32_t newCount = static_cast<uint32_t>(count);
    const uint32_t oldCount = GetVertexCount();
    if (newCount < oldCount) {
        const dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
        const size_t indexCount = buffer.size() / sizeof(uint16_t);
        for (size_t i = 0; i < indexCount; ++i) {
            if (ReadIndex16(buffer.data(), i) >= newCount) {
                ReportMessage("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array.",
                              0, "", __LINE__, kReportError, GetInstanceID());
                return;
            }
        }
    }
    if (!UnshareMeshData())
        return;
    if (newCount != oldCount) {
        const uint32_t channels = GetVertexData().GetChannelMask();
        if (!ResizeVertices(newCount, channels | kPositionMask, 0, kDefaultChannelFormats, GetStreamsLayout()))
            return;
        const uint32_t others = GetVertexData().GetChannelMask() & ~kPositionMask;
        if (oldCount != 0 && newCount > oldCount && others != 0)
            GetVertexData().FillChannelDefaults(oldCount, newCount - oldCount, others);
    }
    if (positions && newCount != 0 && !WriteChannel(kShaderChannelVertex, positions, kChannelFormatFloat, 3))
        return;
    SetChannelsDirty(kPositionMask, false);
    if (newCount != oldCount) {
        RecalculateBoundsInternal();
        NotifyBoundsChanged();
    }
}

void Mesh::SetColors32(const PackedColor32* colors, size_t count)
{
    if (!WriteColorChannel(colors, count, kChannelFormatColor))
        return;
    if (GetGpuCaps().needsBGRAVertexColors) {
        SwapColorBytes();
        m_ChangeFlags |= kMeshColorsSwizzled;
    } else {
        m_ChangeFlags &= ~kMeshColorsSwizzled;
    }
    SetChannelsDirty(kColorMask, false);
}

void Mesh::SetUVs(int set, const float* coordinates, int dimension, size_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > kMaxChannelDimension)
        return;
    const int channel = kShaderChannelTexCoord0 + set;
    if (!PrepareChannelSet(channel, coordinates, count, kUVNames[set]))
        return;
    if (!WriteChannel(channel, coordinates, kChannelFormatFloat, static_cast<uint32_t>(dimension)))
        return;
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    if (PrepareChannelSet(kShaderChannelNormal, normals, count, "normals") &&
        WriteChannel(kShaderChannelNormal, normals, kChannelFormatFloat, 3))
        SetChannelsDirty(kNormalMask, false);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    if (PrepareChannelSet(kShaderChannelTangent, tangents, count, "tangents") &&
        WriteChannel(kShaderChannelTangent, tangents, kChannelFormatFloat, 4))
        SetChannelsDirty(1u << kShaderChannelTangent, false);
}

bool Mesh::WriteColorChannel(const void* colors, size_t count, uint32_t format)
{
    if (!PrepareChannelSet(kShaderChannelColor, colors, count, "colors")) {
        if (!colors || count == 0)
            m_ChangeFlags &= ~kMeshColorsSwizzled;
        return false;
    }
    return WriteChannel(kShaderChannelColor, colors, format, 4);
}

void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    if (!WriteColorChannel(colors, count, kChannelFormatFloat))
        return;
    // Float colours are never held in another byte order.
    m_ChangeFlags &= ~kMeshColorsSwizzled;
    SetChannelsDirty(kColorMask, false);
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    if (!UnshareMeshData())
        return false;
    ClearSkinCaches();
    dynamic_array<BoneInfluence>& skin = m_SharedData->skin;
    if (!weights || count == 0) {
        skin.clear_dealloc();
        FormatVertices();
        return true;
    }
    if (count != GetVertexCount()) {
        ReportMessage("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                      "Mesh.vertices array.",
                      0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    }
    skin.assign(weights, weights + count);
    if (skin.size() != count)
        return false;
    NotifyObjectUsers(kOnDidModifyMesh);
    FormatVertices();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, size_t count)
{
    if (!UnshareMeshData())
        return;
    if (!poses || count == 0)
        m_SharedData->bindPoses.clear_dealloc();
    else
        m_SharedData->bindPoses.assign(poses, poses + count);
}

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels,
                          const VertexChannelFormats& formats, const VertexStreamsLayout& layout)
{
    const uint32_t current = GetVertexData().GetChannelMask();
    const uint32_t add = (channelMask & ~current) | forcedChannels;
    const uint32_t remove = current & ~channelMask;
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return true;
    if (!UnshareMeshData())
        return false;
    // Colours re-made in another format must be converted from RGBA.
    if ((current & kColorMask) && (add & kColorMask) &&
        formats.channels[kShaderChannelColor].format != kChannelFormatColor && (m_ChangeFlags & kMeshColorsSwizzled)) {
        SwapColorBytes();
        m_ChangeFlags &= ~kMeshColorsSwizzled;
    }
    if (!GetVertexData().Resize(vertexCount, add, remove, layout, formats))
        return false;
    dynamic_array<BoneInfluence>& skin = m_SharedData->skin;
    if (!skin.empty())
        skin.resize_initialized(vertexCount, BoneInfluence{});
    m_ChangeFlags |= kMeshVerticesDirty;
    return true;
}

void Mesh::Clear(bool keepVertexLayout)
{
    if (!UnshareMeshData())
        return;
    const uint32_t channels = GetVertexData().GetChannelMask();
    ClearAllButVertices();
    if (GetVertexCount() != 0) {
        if (keepVertexLayout) {
            ResizeVertices(0, channels, 0, kDefaultChannelFormats, GetStreamsLayout());
        } else {
            VertexData empty;
            GetVertexData().Swap(empty);
            m_ChangeFlags |= kMeshVerticesDirty;
        }
    }
    FinishClear(channels);
}

void Mesh::ClearAllButVertices()
{
    SubMeshArray& subMeshes = m_SharedData->subMeshes;
    subMeshes.clear();
    subMeshes.emplace_back();
    m_Shapes.Clear();
    m_SharedData->indexBuffer.clear_dealloc();
}

void Mesh::FinishClear(uint32_t channels)
{
    if (!m_SharedData->skin.empty())
        m_SharedData->skin.clear_dealloc();
    m_ChangeFlags &= ~kMeshColorsSwizzled;
    ClearSkinCaches();
    SetChannelsDirty(channels, true);
}

bool Mesh::HoldsVerticesInForm(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                               const VertexStreamsLayout& layout) const
{
    const VertexData& data = GetVertexData();
    bool sameForm =
        data.GetVertexCount() == vertexCount && data.GetChannelMask() == channelMask && data.IsDataReadable();
    const VertexChannelFormats held = data.GetChannelFormats();
    const VertexStreamsLayout heldLayout = data.GetStreamsLayout();
    for (int channel = 0; sameForm && channel < kShaderChannelCount; ++channel)
        sameForm = !(channelMask & (1u << channel)) ||
                   (held.channels[channel].format == formats.channels[channel].format &&
                    held.channels[channel].dimension == formats.channels[channel].dimension);
    for (int stream = 0; sameForm && stream < kMaxVertexStreams; ++stream)
        sameForm = (heldLayout.channelMasks[stream] & channelMask) == (layout.channelMasks[stream] & channelMask);
    return sameForm;
}

bool Mesh::ClearForNewVertices(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                               const VertexStreamsLayout& layout)
{
    if (!HoldsVerticesInForm(vertexCount, channelMask, formats, layout)) {
        Clear(true);
        return ResizeVertices(vertexCount, channelMask, channelMask, formats, layout);
    }
    if (!UnshareMeshData())
        return false;
    ClearAllButVertices();
    m_ChangeFlags |= kMeshVerticesDirty;
    FinishClear(channelMask);
    return true;
}

bool Mesh::PrepareVerticesInPlace(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                                  bool& indicesKept)
{
    const VertexStreamsLayout layout = GetStreamsLayout();
    const uint32_t held = GetVertexCount();
    const bool plain = m_SharedData->skin.empty();
    indicesKept = plain && HoldsVerticesInForm(vertexCount, channelMask, formats, layout);
    if (indicesKept)
        return UnshareMeshData();
    if (!plain || held == 0 || !HoldsVerticesInForm(held, channelMask, formats, layout))
        return ClearForNewVertices(vertexCount, channelMask, formats, layout);
    // Only the count differs: the block is resized where it lies instead of freed and made again; the indices,
    // which may name vertices past the new count, go.
    if (!UnshareMeshData())
        return false;
    ClearAllButVertices();
    const bool resized = ResizeVertices(vertexCount, channelMask, 0, formats, layout);
    FinishClear(channelMask);
    return resized;
}

void Mesh::FinishVerticesInPlace(uint32_t channelMask)
{
    if (channelMask & kColorMask) {
        if (GetGpuCaps().needsBGRAVertexColors) {
            SwapColorBytes();
            m_ChangeFlags |= kMeshColorsSwizzled;
        } else {
            m_ChangeFlags &= ~kMeshColorsSwizzled;
        }
    }
    SetChannelsDirty(channelMask, false);
}

void Mesh::RecalculateNormals()
{
    if (!UnshareMeshData())
        return;
    if (GetVertexCount() != 0) {
        VertexData& data = GetVertexData();
        // Vertices whose bytes are gone (freed after upload) or without positions (game data may store a count
        // without channels) give nothing to work from: adding the channels would zero the positions the device
        // still draws, or size a block by a stored count alone.
        if (!data.IsDataReadable() || !data.HasChannel(kShaderChannelVertex)) {
            ReportMessage(
                FormatString("Mesh '%s' has no vertex positions in memory to recalculate normals from", GetName())
                    .c_str(),
                0, "", __LINE__, kReportError, GetInstanceID());
            return;
        }
        const bool ready = data.HasChannelInForm(kShaderChannelVertex, kChannelFormatFloat, 3) &&
                           data.HasChannelInForm(kShaderChannelNormal, kChannelFormatFloat, 3);
        if (!ready &&
            !data.Resize(GetVertexCount(), kPositionMask | kNormalMask, 0, GetStreamsLayout(), kDefaultChannelFormats))
            return;
        WriteRecalculatedNormals();
    }
    SetChannelsDirty(kNormalMask, false);
}

void Mesh::WriteRecalculatedNormals()
{
    // Vertices without bytes (freed after upload) have nothing to read or write.
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const StrideIterator<Vector3f> normals = GetNormalBegin();
    const uint32_t vertexCount =
        static_cast<uint32_t>(std::min(positions.CountTo(GetVertexEnd()), normals.CountTo(GetNormalEnd())));
    dynamic_array<Vector3f> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
    if (vertexCount == 0 || sums.size() != vertexCount)
        return;
    // The triangles of every sub-mesh in order, as GetTriangles gives them; a list's own indices are read in
    // place rather than gathered first, which would cost as much as the sums.
    dynamic_array<int32_t> gathered(kMemTempAlloc);
    for (int subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh) {
        if (GetSubMesh(subMesh).topology == kPrimitiveTriangles) {
            const IndexByteRange range = ClampedIndexBytes(subMesh);
            AccumulateFaceNormals16(positions, m_SharedData->indexBuffer.data() + range.start,
                                    range.size / (3 * sizeof(uint16_t)), vertexCount, sums.data());
            continue;
        }
        gathered.clear();
        if (!AppendSubMeshTriangles(subMesh, gathered)) {
            ReportLinesOrPoints();
            continue;
        }
        AccumulateFaceNormals(positions, reinterpret_cast<const uint32_t*>(gathered.data()), gathered.size() / 3,
                              vertexCount, sums.data());
    }
    WriteNormalizedNormals(sums.data(), vertexCount, normals);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& transform)
{
    if (!UnshareMeshData())
        return;
    const MeshGeometryData& from = source.GetSharedData();
    const VertexData& sourceVertices = from.vertexData;
    // Every copy is made before this mesh changes: the source may be this mesh.
    VertexData vertices(sourceVertices, sourceVertices.GetChannelMask());
    if (sourceVertices.GetDataPtr() && sourceVertices.GetVertexCount() != 0 && !vertices.GetDataPtr()) {
        ReportMessage(FormatString("Mesh '%s' was not changed: the vertices of '%s' could not be copied", GetName(),
                                   source.GetName())
                          .c_str(),
                      0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    dynamic_array<uint8_t> indices(from.indexBuffer);
    SubMeshArray subMeshes(from.subMeshes);
    const bool copySkin = &from != m_SharedData;
    dynamic_array<BoneInfluence> skin(kMemVertexData);
    if (copySkin)
        skin = from.skin;
    const uint32_t colorsSwizzled = source.GetChangeFlags() & kMeshColorsSwizzled;
    const AABB bounds = source.GetBounds();

    GetVertexData().Swap(vertices);
    m_SharedData->indexBuffer.swap(indices);
    m_SharedData->subMeshes.swap(subMeshes);
    if (copySkin)
        m_SharedData->skin.swap(skin);
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    for (StrideIterator<Vector3f> at = positions, end = GetVertexEnd(); at != end; ++at)
        at.Set(transform.MultiplyPoint3(at.Get()));
    Matrix3x3f normalMatrix(transform);
    normalMatrix.InvertTranspose();
    TransformNormals(normalMatrix, GetNormalBegin(), GetNormalEnd(), GetNormalBegin());
    TransformTangents(Matrix3x3f(transform), GetTangentBegin(), GetTangentEnd(), GetTangentBegin());

    m_ChangeFlags = (m_ChangeFlags & ~kMeshColorsSwizzled) | colorsSwizzled;
    m_LocalAABB = bounds;
    SetChannelsDirty(GetVertexData().GetChannelMask(), true);
    ClearSkinCaches();
}

// Bounds.

void Mesh::RecalculateBoundsInternal()
{
    if (!UnshareMeshData())
        return;
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t count = static_cast<uint32_t>(positions.CountTo(GetVertexEnd()));
    MinMaxBounds bounds;
    for (uint32_t i = 0; i < count; ++i)
        bounds.Encapsulate(positions[i]);
    // Shape vertices name their vertex; one that names none (damaged data) adds nothing.
    for (const BlendShapeVertex& shape : m_Shapes.vertices)
        if (shape.index < count)
            bounds.Encapsulate(positions[shape.index] + shape.vertex);
    m_LocalAABB = count != 0 ? bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    for (int i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

namespace {
// A reset mesh with an instance ID, not yet awoken; null when no ID can be issued.
Mesh* NewRegisteredMesh(int label)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(label, ObjectCreationMode::Default));
    if (!mesh)
        return nullptr;
    if (!Object::IssueInstanceID(mesh)) {
        DestroyUnregisteredObject(mesh);
        return nullptr;
    }
    mesh->Reset();
    return mesh;
}

void BecomeInstanceOf(Mesh& mesh, const char* name, int owner)
{
    mesh.SetName(name);
    mesh.SetInstanceOwner(owner);
    mesh.AwakeAfterLoad(kAwakeCreatedByCode);
}
} // namespace

Mesh* CreateMeshObject(int label, int awakeMode)
{
    Mesh* mesh = NewRegisteredMesh(label);
    if (mesh)
        mesh->AwakeAfterLoad(awakeMode);
    return mesh;
}

Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner)
{
    const int ownerID = owner ? owner->GetInstanceID() : 0;
    if (mesh && mesh->GetInstanceOwner() == ownerID)
        return mesh;
    const char* ownerName = owner ? owner->GetName() : "";
    if (!mesh) {
        Mesh* made = NewRegisteredMesh(kMemBaseObject);
        if (made)
            BecomeInstanceOf(*made, ownerName, ownerID);
        return made;
    }
    const VertexData& vertices = mesh->GetVertexData();
    // Vertices freed after upload cannot be copied: the mesh itself becomes the owner's.
    if (vertices.GetVertexCount() != 0 && !vertices.IsDataReadable()) {
        BecomeInstanceOf(*mesh, ownerName, ownerID);
        return mesh;
    }
    Mesh* copy = NewRegisteredMesh(kMemBaseObject);
    if (!copy)
        return nullptr;
    CopySerialized(*mesh, *copy);
    copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
    copy->SetInstanceOwner(ownerID);
    return copy;
}
