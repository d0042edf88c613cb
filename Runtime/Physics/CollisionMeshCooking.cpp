#include "Runtime/Physics/CollisionMeshCooking.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/VertexWelding.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kTopologyTriangles = 0;
constexpr int kTopologyStrip = 1;
constexpr int kTopologyQuads = 2;
constexpr uint32_t kStreamGrowth = 4096;

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatText(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

void ReportMeshMessage(const Mesh& mesh, const std::string& text, unsigned mode)
{
    const std::string message = text + " " + GetMeshMessageContext(mesh);
    ReportMessage(message.c_str(), 0, "", __LINE__, mode, mesh.GetInstanceID());
}

uint16_t ReadIndex(const uint16_t* indices, uint32_t at)
{
    uint16_t value;
    std::memcpy(&value, indices + at, sizeof(value));
    return value;
}

// Strip position k makes (a, b, c), odd positions with their first two swapped; degenerate ones are skipped.
void AppendStripAsTriangles(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& indices)
{
    for (uint32_t k = 0; k + 2 < count; ++k) {
        const uint16_t a = ReadIndex(strip, k), b = ReadIndex(strip, k + 1), c = ReadIndex(strip, k + 2);
        if (a == b || b == c || a == c)
            continue;
        indices.push_back((k & 1) ? b : a);
        indices.push_back((k & 1) ? a : b);
        indices.push_back(c);
    }
}

// False, with the mesh's error, for a sub-mesh that cannot give triangles.
bool AppendSubMesh(const Mesh& mesh, int subMesh, dynamic_array<uint16_t>& indices)
{
    const uint16_t* data = mesh.GetSubMeshIndexData(subMesh);
    if (!data) {
        ReportMeshMessage(mesh, FormatText("Failed getting triangles. Submesh %u has no indices.", unsigned(subMesh)),
                          kReportError);
        return false;
    }
    const uint32_t count = mesh.GetSubMeshIndexCount(subMesh);
    const int topology = mesh.GetSubMesh(subMesh).topology;
    if (topology == kTopologyTriangles) {
        for (uint32_t i = 0; i + 2 < count; i += 3)
            for (uint32_t corner = 0; corner < 3; ++corner)
                indices.push_back(ReadIndex(data, i + corner));
        return true;
    }
    if (topology == kTopologyStrip) {
        AppendStripAsTriangles(data, count, indices);
        return true;
    }
    std::string text = FormatText(
        "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either "
        "\"%s\" or \"%s\".",
        unsigned(subMesh), GetPrimitiveTypeName(topology), "TriangleStrip", "Triangles");
    if (topology == kTopologyQuads)
        text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
    ReportMeshMessage(mesh, text, kReportError);
    return false;
}

void WarnFirstNonFiniteVertex(const Mesh& mesh, const dynamic_array<Vector3f>& vertices)
{
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vector3f& v = vertices[i];
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            continue;
        ReportMeshMessage(mesh,
                          FormatText("Collision mesh vertex at index %i contains a non-finite value (%f, %f, %f). This "
                                     "might cause a crash.",
                                     static_cast<int>(i), v.x, v.y, v.z),
                          kReportWarning);
        return;
    }
}

void FreeArrays(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    vertices.clear_dealloc();
    indices.clear_dealloc();
    remap.clear_dealloc();
}
} // namespace

std::string GetMeshMessageContext(const Mesh& mesh)
{
    // Meshes keep no owner here, so the hierarchy path is always left out; the separator goes with it.
    std::string context = "Mesh asset path \"\" Mesh name \"";
    context += mesh.GetName();
    context += "\"";
    return context;
}

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.GetVertexData().GetDataPtr()) {
        ReportMeshMessage(mesh,
                          "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.",
                          kReportError);
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(vertices.data());
    WarnFirstNonFiniteVertex(mesh, vertices);
    indices.clear_dealloc();
    for (int subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        if (!AppendSubMesh(mesh, subMesh, indices))
            return false;
    // Stored indices are not checked against the vertices when a mesh is read: one past them names no position.
    for (uint16_t index : indices) {
        if (index >= vertexCount) {
            ReportMeshMessage(mesh,
                              FormatText("Failed to extract collision data: index %u is past the %u vertices.",
                                         unsigned(index), unsigned(vertexCount)),
                              kReportError);
            return false;
        }
    }
    WeldVertexPositions(vertices, indices, remap);
    return true;
}

CollisionMeshStream::CollisionMeshStream(uint8_t* buffer, uint32_t capacity)
    : m_OwnsBuffer(buffer == nullptr), m_Capacity(capacity), m_Buffer(buffer)
{
    if (m_OwnsBuffer) {
        m_Buffer = capacity ? static_cast<uint8_t*>(ORBEL_MALLOC_ALIGNED(kMemFile, capacity, 16)) : nullptr;
        if (!m_Buffer)
            m_Capacity = 0;
    } else {
        m_WrittenSize = capacity;
    }
}

CollisionMeshStream::~CollisionMeshStream()
{
    if (m_OwnsBuffer && m_Buffer)
        ORBEL_FREE(kMemFile, m_Buffer);
}

PxU32 CollisionMeshStream::write(const void* source, PxU32 count)
{
    if (!m_OwnsBuffer || count == 0)
        return 0;
    if (uint64_t(m_WrittenSize) + count >= m_Capacity) {
        const uint64_t growth = count > kStreamGrowth ? uint64_t(count) * 2 : kStreamGrowth;
        const uint64_t capacity = uint64_t(m_Capacity) + growth;
        if (capacity > UINT32_MAX)
            return 0;
        auto* grown = static_cast<uint8_t*>(ORBEL_MALLOC_ALIGNED(kMemFile, capacity, 16));
        if (!grown)
            return 0;
        if (m_WrittenSize)
            std::memcpy(grown, m_Buffer, m_WrittenSize);
        if (m_Buffer)
            ORBEL_FREE(kMemFile, m_Buffer);
        m_Buffer = grown;
        m_Capacity = static_cast<uint32_t>(capacity);
    }
    std::memcpy(m_Buffer + m_WrittenSize, source, count);
    m_WrittenSize += count;
    return count;
}

PxU32 CollisionMeshStream::read(void* destination, PxU32 count)
{
    // Only what was written is data: the rest of a grown buffer was never filled.
    const uint32_t available = m_WrittenSize - m_ReadPosition;
    const uint32_t copied = count < available ? count : available;
    if (copied)
        std::memcpy(destination, m_Buffer + m_ReadPosition, copied);
    m_ReadPosition += copied;
    return copied;
}

bool CookCollisionMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformFlags,
                               CollisionMeshStream& stream)
{
    PxCooking* cooking = GetCooking();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!cooking || !ExtractCollisionMeshData(mesh, vertices, indices, remap)) {
        FreeArrays(vertices, indices, remap);
        return false;
    }
    if (transformFlags != 0)
        TransformPoints3x3(transform, vertices.data(), vertices.data(), vertices.size());
    bool cooked;
    if (convex) {
        PxConvexMeshDesc desc;
        desc.points.count = static_cast<PxU32>(vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        cooked = cooking->cookConvexMesh(desc, stream, nullptr);
    } else {
        PxTriangleMeshDesc desc;
        desc.points.count = static_cast<PxU32>(vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
        desc.triangles.stride = 3 * sizeof(uint16_t);
        desc.triangles.data = indices.data();
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        if (transformFlags & kCollisionMeshMirrored)
            desc.flags |= PxMeshFlag::eFLIPNORMALS;
        desc.convexEdgeThreshold = 0.001f;
        cooked = cooking->cookTriangleMesh(desc, stream);
    }
    FreeArrays(vertices, indices, remap);
    return cooked;
}

namespace {
PxBase* CreateFromStream(bool convex, CollisionMeshStream& stream)
{
    PxPhysics* physics = GetDynamicsSDK();
    if (!physics)
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
} // namespace

PxBase* CreateKitCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformFlags)
{
    CollisionMeshStream stream(nullptr, 0);
    if (!CookCollisionMeshToStream(mesh, convex, transform, transformFlags, stream))
        return nullptr;
    return CreateFromStream(convex, stream);
}

void CookCollisionMeshBytes(Mesh& mesh, bool convex, bool targetPlatform, dynamic_array<uint8_t>& bytes)
{
    PxCooking* cooking = GetCooking();
    if (!cooking) {
        bytes.clear_dealloc();
        return;
    }
    const PxCookingParams saved = cooking->getParams();
    PxCookingParams params = saved;
    params.targetPlatform = targetPlatform ? 1 : 0;
    cooking->setParams(params);
    CollisionMeshStream stream(nullptr, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    if (CookCollisionMeshToStream(mesh, convex, identity, 0, stream)) {
        bytes.resize_uninitialized(stream.GetWrittenSize());
        if (stream.GetWrittenSize())
            std::memcpy(bytes.data(), stream.GetData(), stream.GetWrittenSize());
    } else {
        bytes.clear_dealloc();
    }
    cooking->setParams(saved);
}

PxBase* CreateKitMeshFromCookedData(bool convex, const void* bytes, int byteCount)
{
    if (!bytes || byteCount <= 0)
        return nullptr;
    // The stream only reads: the caller's bytes stay as they are.
    CollisionMeshStream stream(static_cast<uint8_t*>(const_cast<void*>(bytes)), static_cast<uint32_t>(byteCount));
    return CreateFromStream(convex, stream);
}
