#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/ByteSwap.h"

#include <algorithm>
#include <string>

void CollisionMeshCache::SetCookedMesh(bool convex, PhysicsMeshHandle handle)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    PhysicsMeshHandle& slot = convex ? m_ConvexMesh : m_TriangleMesh;
    if (physics && slot != 0 && slot != handle)
        physics->ReleasePhysicsObject(slot);
    slot = handle;
}

void Mesh::SetBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangle)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (!physics)
        return;
    if (!convex.empty())
        m_CollisionMesh.SetCookedMesh(
            true, physics->CreateMeshFromCookedData(true, convex.data(), static_cast<int>(convex.size())));
    if (!triangle.empty())
        m_CollisionMesh.SetCookedMesh(
            false, physics->CreateMeshFromCookedData(false, triangle.data(), static_cast<int>(triangle.size())));
}

void Mesh::SwapIndexByteOrder()
{
    dynamic_array<uint8_t>& bytes = m_SharedData->indexBuffer;
    for (size_t index = 0; index + 1 < bytes.size(); index += 2)
        std::swap(bytes[index], bytes[index + 1]);
}

void Mesh::SwapGeometryByteOrder()
{
    SwapIndexByteOrder();
    m_SharedData->vertexData.SwapEndianness();
}

void Mesh::RedoColorExchange()
{
    const VertexData& data = GetVertexData();
    if (m_ChangeFlags & kMeshColorsSwizzled)
        return;
    if (!data.HasChannel(kShaderChannelColor) || data.GetChannel(kShaderChannelColor).format != kChannelFormatColor)
        return;
    SwapColorBytes();
    m_ChangeFlags |= kMeshColorsSwizzled;
}

// Stored sub-meshes are outside input: a range beyond the index buffer or the vertices is emptied, so no draw or
// bounds computation reads past either.
void Mesh::CheckStoredSubMeshes()
{
    const uint64_t indexBytes = m_SharedData->indexBuffer.size();
    const uint64_t vertexCount = GetVertexCount();
    int index = 0;
    for (SubMesh& subMesh : m_SharedData->subMeshes) {
        const bool indicesInside = subMesh.firstByte % 2 == 0 && subMesh.firstByte <= indexBytes &&
                                   uint64_t(subMesh.indexCount) * 2 <= indexBytes - subMesh.firstByte;
        const bool verticesInside =
            subMesh.firstVertex <= vertexCount && subMesh.vertexCount <= vertexCount - subMesh.firstVertex;
        if (!indicesInside || !verticesInside) {
            const std::string message = std::string("Mesh '") + GetName() + "': sub-mesh " + std::to_string(index) +
                                        " lies outside its index or vertex buffer";
            ORBEL_ERROR(message.c_str());
            subMesh.firstByte = subMesh.indexCount = 0;
            subMesh.firstVertex = subMesh.vertexCount = subMesh.baseVertex = 0;
        }
        ++index;
    }
}

// Stored channels are outside input too: one whose frames run past the frame or weight list keeps its name and
// loses its frames, so that no reader of frames needs to trust it.
void Mesh::CheckStoredBlendShapes()
{
    const uint64_t frames = std::min(m_Shapes.shapes.size(), m_Shapes.fullWeights.size());
    for (MeshBlendShapeChannel& channel : m_Shapes.channels) {
        const bool inside = channel.frameIndex >= 0 && channel.frameCount >= 0 &&
                            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) <= frames;
        if (inside)
            continue;
        const std::string message =
            std::string("Mesh '") + GetName() + "': blend shape '" + channel.name.c_str() + "' lies outside its frames";
        ORBEL_ERROR(message.c_str());
        channel.frameIndex = channel.frameCount = 0;
    }
}

void Mesh::ApplyLegacyVertexArrays(const LegacyVertexArrays& arrays)
{
    uint32_t mask = 0;
    mask |= arrays.vertices.empty() ? 0 : 1u << kShaderChannelVertex;
    mask |= arrays.normals.empty() ? 0 : 1u << kShaderChannelNormal;
    mask |= arrays.colors.empty() ? 0 : 1u << kShaderChannelColor;
    mask |= arrays.uv.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    mask |= arrays.uv1.empty() ? 0 : 1u << (kShaderChannelTexCoord0 + 1);
    mask |= arrays.tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    const uint32_t count = static_cast<uint32_t>(arrays.vertices.size());
    VertexData& data = GetVertexData();
    // Without room for the arrays the data keeps its own count, which the arrays must not be copied over.
    if ((count != data.GetVertexCount() || mask != data.GetChannelMask()) &&
        !data.Resize(count, mask, kAllVertexChannelsMask & ~mask, GetStreamsLayout(), kDefaultChannelFormats))
        return;
    auto copy = [count](const auto& source, auto destination) {
        if (destination.GetPointer())
            CopyPackedToStrided(source.data(), std::min<size_t>(count, source.size()), destination);
    };
    copy(arrays.vertices, GetVertexBegin());
    copy(arrays.normals, GetNormalBegin());
    copy(arrays.tangents, GetTangentBegin());
    copy(arrays.uv, GetUVAccessor(0));
    copy(arrays.uv1, GetUVAccessor(1));
    if (GetColorBegin().GetPointer()) {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        for (size_t index = 0; index < std::min<size_t>(count, arrays.colors.size()); ++index) {
            uint32_t word;
            std::memcpy(&word, &arrays.colors[index], sizeof(word));
            words.push_back(word);
        }
        CopyPackedToStrided(words.data(), words.size(), GetColorBegin());
    }
}

void Mesh::AwakeAfterLoad(int /*mode*/)
{
    UploadMeshData(!m_IsReadable);
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    FormatVertices();
    if (m_ChangeFlags & (kMeshVerticesDirty | kMeshIndicesDirty))
        UploadDeviceBuffers();
    if (m_IsReadable || !m_SharedData->skin.empty())
        return;
    // Others still reading the block keep it whole; the mesh then keeps its CPU copy.
    if (!UnshareMeshData())
        return;
    if (!m_KeepVertices)
        m_SharedData->vertexData.ReleaseData();
    if (!m_KeepIndices)
        m_SharedData->indexBuffer.clear_dealloc();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Mesh)
