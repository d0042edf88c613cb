// Cooking and cooked meshes: the cooker writes the kit's own format, mesh creation reads only that format and
// checks every count and index before Bullet sees the data.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace physicskit;

namespace physicskit {
struct TriangleMeshImpl
{
    std::vector<PxVec3> vertices;
    std::vector<PxU32> indices;
    std::vector<PxU32> remap;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

struct ConvexMeshImpl
{
    std::vector<PxVec3> vertices;
};
} // namespace physicskit

namespace {
// "OKCM": the tag every cooked stream starts with, then the format version.
constexpr uint8_t kCookedTag[4] = {'O', 'K', 'C', 'M'};
constexpr PxU32 kCookedVersion = 1;
constexpr PxU32 kTriangleKind = 1;
constexpr PxU32 kConvexKind = 2;
// The largest counts a stream may name; the arrays grow only as far as the stream really holds data.
constexpr PxU32 kMaxCookedVertices = 1u << 20;
constexpr PxU32 kMaxCookedTriangles = 1u << 22;
constexpr PxU32 kMaxHullVertices = 256;

struct CookedHeader
{
    uint8_t tag[4];
    PxU32 version;
    PxU32 kind;
    PxU32 flags;
    PxU32 vertexCount;
    PxU32 triangleCount;
};

bool WriteAll(PxOutputStream& stream, const void* data, size_t size)
{
    return size == 0 || stream.write(data, static_cast<PxU32>(size)) == size;
}

void WriteHeader(PxOutputStream& stream, PxU32 kind, PxU32 vertexCount, PxU32 triangleCount)
{
    CookedHeader header{};
    std::memcpy(header.tag, kCookedTag, sizeof(kCookedTag));
    header.version = kCookedVersion;
    header.kind = kind;
    header.vertexCount = vertexCount;
    header.triangleCount = triangleCount;
    WriteAll(stream, &header, sizeof(header));
}

// Reads count elements in slices, so that a stream shorter than its counts claim costs no large allocation.
template <typename T> bool ReadArray(PxInputStream& stream, std::vector<T>& out, size_t count)
{
    constexpr size_t kSlice = 4096;
    out.clear();
    while (out.size() < count) {
        const size_t take = std::min(kSlice, count - out.size());
        const size_t at = out.size();
        out.resize(at + take);
        const size_t bytes = take * sizeof(T);
        if (stream.read(out.data() + at, static_cast<PxU32>(bytes)) != bytes)
            return false;
    }
    return true;
}

PxVec3 ReadPoint(const PxBoundedData& points, PxU32 index)
{
    PxVec3 point;
    std::memcpy(&point, static_cast<const uint8_t*>(points.data) + size_t(index) * points.stride, sizeof(point));
    return point;
}

PxU32 ReadIndex(const PxTriangleMeshDesc& desc, PxU32 triangle, int corner)
{
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data) + size_t(triangle) * desc.triangles.stride;
    if (desc.flags & PxMeshFlag::e16_BIT_INDICES) {
        uint16_t index;
        std::memcpy(&index, base + corner * sizeof(uint16_t), sizeof(index));
        return index;
    }
    PxU32 index;
    std::memcpy(&index, base + corner * sizeof(PxU32), sizeof(index));
    return index;
}

// The header of a stream of that kind, or false after the kit's report.
bool ReadHeader(PxInputStream& stream, PxU32 kind, CookedHeader& header, const char* method)
{
    if (stream.read(&header, sizeof(header)) != sizeof(header) ||
        std::memcmp(header.tag, kCookedTag, sizeof(kCookedTag)) != 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "the stream holds no cooked mesh"), false;
    if (header.version != kCookedVersion)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "the cooked mesh has another format version"), false;
    if (header.kind != kind)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "the cooked mesh is of another kind"), false;
    return true;
}

bool AllFinite(const std::vector<PxVec3>& points)
{
    return std::all_of(points.begin(), points.end(), [](const PxVec3& p) { return p.isFinite(); });
}

// At most `limit` points of the hull, spread over all of them.
std::vector<PxVec3> LimitHull(const std::vector<PxVec3>& hull, PxU32 limit)
{
    if (hull.size() <= limit)
        return hull;
    std::vector<PxVec3> kept;
    kept.reserve(limit);
    for (PxU32 i = 0; i < limit; ++i)
        kept.push_back(hull[size_t(i) * hull.size() / limit]);
    return kept;
}
} // namespace

bool PxTriangleMeshDesc::isValid() const
{
    const PxU32 indexSize = (flags & PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    return points.count > 0 && points.data && points.stride >= sizeof(PxVec3) && triangles.count > 0 &&
           triangles.data && triangles.stride >= 3 * indexSize;
}

bool PxConvexMeshDesc::isValid() const
{
    return points.count > 0 && points.data && points.stride >= sizeof(PxVec3) &&
           (flags & PxConvexFlag::eCOMPUTE_CONVEX) && vertexLimit >= 4;
}

void PxCooking::setParams(const PxCookingParams& params)
{
    Enter("PxCooking::setParams", Format("%u", params.targetPlatform));
    m_Params = params;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    if (Enter("PxCooking::cookTriangleMesh", Format("%u %u %u", desc.points.count, desc.triangles.count, desc.flags)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookTriangleMesh", "failed"), false;
    if (!desc.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh", "invalid mesh description"),
               false;
    if (desc.points.count > kMaxCookedVertices || desc.triangles.count > kMaxCookedTriangles)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh", "too many vertices or triangles"),
               false;
    std::vector<PxU32> indices(size_t(desc.triangles.count) * 3);
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    for (PxU32 t = 0; t < desc.triangles.count; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            const PxU32 index = ReadIndex(desc, t, corner);
            if (index >= desc.points.count)
                return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh",
                              "a triangle names a vertex past the points"),
                       false;
            indices[size_t(t) * 3 + size_t(corner)] = index;
        }
        if (flip)
            std::swap(indices[size_t(t) * 3 + 1], indices[size_t(t) * 3 + 2]);
    }
    std::vector<PxVec3> points(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
        points[i] = ReadPoint(desc.points, i);
    // The stand-in keeps the cooked order: the remap table is the identity.
    std::vector<PxU32> remap(desc.triangles.count);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        remap[t] = t;
    WriteHeader(stream, kTriangleKind, desc.points.count, desc.triangles.count);
    WriteAll(stream, points.data(), points.size() * sizeof(PxVec3));
    WriteAll(stream, indices.data(), indices.size() * sizeof(PxU32));
    WriteAll(stream, remap.data(), remap.size() * sizeof(PxU32));
    return true;
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, int* result)
{
    if (result)
        *result = 1;
    if (Enter("PxCooking::cookConvexMesh", Format("%u %u", desc.points.count, desc.flags)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh", "failed"), false;
    if (!desc.isValid() || desc.points.count > kMaxCookedVertices)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh", "invalid mesh description"), false;
    std::vector<btVector3> points(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i) {
        const PxVec3 p = ReadPoint(desc.points, i);
        if (!p.isFinite())
            return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh", "non-finite point"), false;
        points[i] = ToBullet(p);
    }
    btConvexHullComputer computer;
    computer.compute(points.data()->m_floats, sizeof(btVector3), static_cast<int>(points.size()), 0.0f, 0.0f);
    if (computer.vertices.size() == 0)
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh", "no hull"), false;
    std::vector<PxVec3> hull;
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull.push_back(FromBullet(computer.vertices[i]));
    hull = LimitHull(hull, std::min<PxU32>(desc.vertexLimit, kMaxHullVertices));
    WriteHeader(stream, kConvexKind, static_cast<PxU32>(hull.size()), 0);
    WriteAll(stream, hull.data(), hull.size() * sizeof(PxVec3));
    if (result)
        *result = 0;
    return true;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    constexpr const char* kMethod = "PxPhysics::createTriangleMesh";
    if (Enter(kMethod))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, kMethod, "failed"), nullptr;
    CookedHeader header{};
    if (!ReadHeader(stream, kTriangleKind, header, kMethod))
        return nullptr;
    if (header.vertexCount == 0 || header.vertexCount > kMaxCookedVertices || header.triangleCount == 0 ||
        header.triangleCount > kMaxCookedTriangles)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "counts out of range"), nullptr;
    auto impl = std::make_unique<TriangleMeshImpl>();
    if (!ReadArray(stream, impl->vertices, header.vertexCount) ||
        !ReadArray(stream, impl->indices, size_t(header.triangleCount) * 3) ||
        !ReadArray(stream, impl->remap, header.triangleCount))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "the cooked mesh is cut short"), nullptr;
    const PxU32 vertices = header.vertexCount, triangles = header.triangleCount;
    if (std::any_of(impl->indices.begin(), impl->indices.end(), [vertices](PxU32 i) { return i >= vertices; }) ||
        std::any_of(impl->remap.begin(), impl->remap.end(), [triangles](PxU32 i) { return i >= triangles; }))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "an index past its array"), nullptr;
    // Bullet's tree cannot hold non-finite bounds.
    if (!AllFinite(impl->vertices))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "non-finite vertices"), nullptr;
    impl->array = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(triangles), reinterpret_cast<int*>(impl->indices.data()), static_cast<int>(3 * sizeof(PxU32)),
        static_cast<int>(vertices), &impl->vertices[0].x, static_cast<int>(sizeof(PxVec3)));
    impl->bvh = std::make_unique<btBvhTriangleMeshShape>(impl->array.get(), true, true);
    return new PxTriangleMesh(impl.release());
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    constexpr const char* kMethod = "PxPhysics::createConvexMesh";
    if (Enter(kMethod))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, kMethod, "failed"), nullptr;
    CookedHeader header{};
    if (!ReadHeader(stream, kConvexKind, header, kMethod))
        return nullptr;
    if (header.vertexCount == 0 || header.vertexCount > kMaxHullVertices || header.triangleCount != 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "counts out of range"), nullptr;
    auto impl = std::make_unique<ConvexMeshImpl>();
    if (!ReadArray(stream, impl->vertices, header.vertexCount))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "the cooked mesh is cut short"), nullptr;
    if (!AllFinite(impl->vertices))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, kMethod, "non-finite vertices"), nullptr;
    return new PxConvexMesh(impl.release());
}

PxTriangleMesh::~PxTriangleMesh()
{
    delete m_Impl;
}

void PxTriangleMesh::release()
{
    Enter("PxTriangleMesh::release");
    releaseReference();
}

void PxTriangleMesh::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

PxU32 PxTriangleMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->vertices.size());
}

const PxVec3* PxTriangleMesh::getVertices() const
{
    return m_Impl->vertices.data();
}

PxU32 PxTriangleMesh::getNbTriangles() const
{
    return static_cast<PxU32>(m_Impl->remap.size());
}

const void* PxTriangleMesh::getTriangles() const
{
    return m_Impl->indices.data();
}

const PxU32* PxTriangleMesh::getTrianglesRemap() const
{
    return m_Impl->remap.data();
}

void* PxTriangleMesh::getBulletShape() const
{
    return m_Impl->bvh.get();
}

PxConvexMesh::~PxConvexMesh()
{
    delete m_Impl;
}

void PxConvexMesh::release()
{
    Enter("PxConvexMesh::release");
    releaseReference();
}

void PxConvexMesh::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

PxU32 PxConvexMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->vertices.size());
}

const PxVec3* PxConvexMesh::getVertices() const
{
    return m_Impl->vertices.data();
}

namespace physicskit {
btCollisionShape* MakeMeshShape(PxGeometryType::Enum type, PxBase* mesh, const PxMeshScale& scale)
{
    if (type == PxGeometryType::eTRIANGLEMESH) {
        auto* bvh = static_cast<btBvhTriangleMeshShape*>(static_cast<PxTriangleMesh*>(mesh)->getBulletShape());
        return new btScaledBvhTriangleMeshShape(bvh, ToBullet(scale.scale));
    }
    const auto* convex = static_cast<const PxConvexMesh*>(mesh);
    auto* hull = new btConvexHullShape(&convex->getVertices()->x, static_cast<int>(convex->getNbVertices()),
                                       static_cast<int>(sizeof(PxVec3)));
    hull->setLocalScaling(ToBullet(scale.scale));
    hull->setMargin(0.0f);
    return hull;
}

void AcquireMesh(PxBase* mesh)
{
    if (!mesh)
        return;
    if (mesh->getConcreteType() == PxConcreteType::eTRIANGLE_MESH)
        static_cast<PxTriangleMesh*>(mesh)->acquireReference();
    else if (mesh->getConcreteType() == PxConcreteType::eHEIGHTFIELD)
        static_cast<PxHeightField*>(mesh)->acquireReference();
    else
        static_cast<PxConvexMesh*>(mesh)->acquireReference();
}

void DropMesh(PxBase* mesh)
{
    if (!mesh)
        return;
    if (mesh->getConcreteType() == PxConcreteType::eTRIANGLE_MESH)
        static_cast<PxTriangleMesh*>(mesh)->releaseReference();
    else if (mesh->getConcreteType() == PxConcreteType::eHEIGHTFIELD)
        static_cast<PxHeightField*>(mesh)->releaseReference();
    else
        static_cast<PxConvexMesh*>(mesh)->releaseReference();
}
} // namespace physicskit
