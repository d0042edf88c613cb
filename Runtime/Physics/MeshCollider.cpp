#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/MeshFilterQuery.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/ClassIDs.h"

#include <cmath>

namespace {
constexpr float kSkewTolerance = 0.01f;
constexpr const char* kTriggerRefused = "Triggers on concave MeshColliders are not supported";
constexpr const char* kNonKinematicRefused =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orbel 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
constexpr const char* kTriggerShapeRefused =
    "Non-convex MeshCollider cannot be used as a trigger in Orbel 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";

void OnMeshDeleteMessage(Component* component, int, MessageData&)
{
    static_cast<MeshCollider*>(component)->OnMeshDeleted();
}

void OnMeshModifiedMessage(Component* component, int, MessageData&)
{
    static_cast<MeshCollider*>(component)->OnMeshModified();
}

PxBase* KitMeshOfShape(const PxShape& shape)
{
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    if (shape.getConvexMeshGeometry(convex))
        return convex.convexMesh;
    if (shape.getTriangleMeshGeometry(triangles))
        return triangles.triangleMesh;
    return nullptr;
}
} // namespace

MeshCollider::MeshCollider(int label, ObjectCreationMode mode) : Collider(label, mode)
{
    m_PendingMessage.collider = this;
}

MeshCollider::~MeshCollider()
{
    m_MeshUser.Unlink();
    m_PendingMessage.Unlink();
}

void MeshCollider::RegisterClass()
{
    RegisterDerivedClass<MeshCollider, Collider>("MeshCollider", false);
}

void MeshCollider::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnDidModifyMeshDelete, &OnMeshDeleteMessage, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyMesh, &OnMeshModifiedMessage, 0);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MeshCollider)

void MeshCollider::PrepareForDeletion()
{
    m_MeshUser.Unlink();
    m_PendingMessage.Unlink();
    Collider::PrepareForDeletion();
}

void MeshCollider::Reset()
{
    Collider::Reset();
    // A collider added beside a mesh filter collides with the mesh it draws.
    GameObject* gameObject = GetGameObjectPtr();
    Component* filter = gameObject ? gameObject->FindComponentDerivedFrom(kMeshFilterClassID) : nullptr;
    if (filter && m_Mesh.GetInstanceID() == 0) {
        const PPtr<Mesh> mesh = GetMeshFilterMesh(*filter);
        if (mesh != m_Mesh) {
            m_Mesh = mesh;
            if (IsActive())
                Create(nullptr);
        }
    }
    m_Convex = false;
    m_MeshDirty = true;
}

bool MeshCollider::TransformHasSkew(const Matrix4x4f& m, int transformKind)
{
    if (!(transformKind & kNonUniformScaleTransform))
        return false;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const float value = m.Get(row, column);
            if (row != column ? std::fabs(value) > kSkewTolerance : value < 0.0f)
                return true;
        }
    }
    return false;
}

bool MeshCollider::PrepareKitMesh(KitMesh& out)
{
    Mesh* mesh = m_Mesh.Resolve();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!mesh || !transform || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return false;
    // The scale in the transform's own rotated frame: the shape's pose carries the rotation.
    Matrix4x4f scale;
    const int kind = transform->GetWorldScaleMatrix(scale);
    CollisionMeshCache& cache = mesh->GetCollisionMeshCache();
    if (!TransformHasSkew(scale, kind) && !cache.IsStale()) {
        out.scale = PxVec3(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
        // The kit takes no flat mesh scale: nothing to collide with.
        if (out.scale.x == 0 || out.scale.y == 0 || out.scale.z == 0)
            return false;
        m_SharedMesh = true;
        out.mesh = reinterpret_cast<PxBase*>(m_Convex ? cache.GetConvexMesh(*mesh) : cache.GetTriangleMesh(*mesh));
        return out.mesh != nullptr;
    }
    if (!mesh->IsReadable()) {
        ReportMessage("This MeshCollider requires the mesh to be marked as readable in order to be usable with the "
                      "given transform.",
                      0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    }
    m_SharedMesh = false;
    out.mesh = CreateKitCollisionMesh(*mesh, m_Convex, scale, kind);
    out.scale = PxVec3(1, 1, 1);
    return out.mesh != nullptr;
}

void MeshCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Cleanup();
    m_BuiltMesh = m_Mesh.GetInstanceID();
    KitMesh kitMesh;
    if (!PrepareKitMesh(kitMesh))
        return;
    if (Mesh* mesh = m_Mesh.Resolve())
        mesh->AddObjectUser(m_MeshUser);
    CreateShapeFromMesh(ignore, kitMesh);
    m_MeshDirty = false;
}

void MeshCollider::CreateShapeFromMesh(Rigidbody* ignore, const KitMesh& kitMesh)
{
    m_PendingMessage.Unlink();
    ColliderGeometry geometry;
    geometry.sizes = kitMesh.scale;
    geometry.mesh = kitMesh.mesh;
    if (m_Convex) {
        geometry.type = PxGeometryType::eCONVEXMESH;
        CreateWithGeometry(geometry, ignore);
        if (!m_Shape)
            ReleaseOwnedMesh(kitMesh.mesh);
        return;
    }
    const char* message = nullptr;
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    if (body && !body->GetIsKinematic())
        message = kNonKinematicRefused;
    else if (m_IsTrigger)
        message = kTriggerShapeRefused;
    if (!message) {
        geometry.type = PxGeometryType::eTRIANGLEMESH;
        CreateWithGeometry(geometry, ignore);
        if (!m_Shape)
            ReleaseOwnedMesh(kitMesh.mesh);
        return;
    }
    // No shape: a mesh cooked for this collider has nobody to hold it.
    ReleaseOwnedMesh(kitMesh.mesh);
    m_PendingMessage.message = message;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->QueueColliderMessage(m_PendingMessage);
}

void MeshCollider::ReleaseOwnedMesh(PxBase* mesh)
{
    if (mesh && !m_SharedMesh)
        mesh->release();
}

void MeshCollider::Cleanup()
{
    m_MeshUser.Unlink();
    m_PendingMessage.Unlink();
    if (m_Shape) {
        PxBase* mesh = KitMeshOfShape(*m_Shape);
        Collider::Cleanup();
        ReleaseOwnedMesh(mesh);
    }
    m_MeshDirty = false;
}

void MeshCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    PxBase* old = KitMeshOfShape(*m_Shape);
    const bool oldShared = m_SharedMesh;
    KitMesh kitMesh;
    if (!PrepareKitMesh(kitMesh)) {
        m_SharedMesh = oldShared;
        ReportMessage("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", 0, "",
                      __LINE__, kReportWarning, GetInstanceID());
        return;
    }
    const PxMeshScale scale(kitMesh.scale, PxQuat());
    if (m_Convex)
        m_Shape->setGeometry(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh.mesh), scale));
    else
        m_Shape->setGeometry(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh.mesh), scale, 0));
    if (KitMeshOfShape(*m_Shape) != kitMesh.mesh) {
        // The kit refused the geometry: the shape keeps its old mesh.
        ReleaseOwnedMesh(kitMesh.mesh);
        m_SharedMesh = oldShared;
        return;
    }
    // The shape holds the new mesh now; a mesh cooked before for this collider keeps only our reference.
    if (old && !oldShared && old != kitMesh.mesh)
        old->release();
}

void MeshCollider::TransformChanged(uint32_t flags)
{
    Collider::TransformChanged(flags);
    if (!m_Shape) {
        if (IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    TransformChangedOnShape(flags);
}

void MeshCollider::OnMeshDeleted()
{
    Cleanup();
}

void MeshCollider::ReportTriggerRefused() const
{
    ReportMessage(kTriggerRefused, 0, "", __LINE__, kReportError, GetInstanceID());
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    if (mesh.GetInstanceID() == m_BuiltMesh && !m_MeshDirty)
        return;
    m_Mesh = mesh;
    if (IsActive())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    if (m_IsTrigger && !convex) {
        ReportTriggerRefused();
        return;
    }
    m_Convex = convex;
    if (IsActive())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex) {
        ReportTriggerRefused();
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape && m_Convex != (m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH))
        SetConvex(m_Convex);
    if (m_Shape && (m_Mesh.GetInstanceID() != m_BuiltMesh || m_MeshDirty) && IsActive())
        Create(nullptr);
    Collider::AwakeAfterLoad(mode);
}
