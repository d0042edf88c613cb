// Static and dynamic actors and their shapes, and the rigid-body extension functions.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>

using namespace physicskit;

namespace {
bool IsIdentity(const btTransform& pose)
{
    const btQuaternion q = pose.getRotation();
    return pose.getOrigin().fuzzyZero() && std::fabs(std::fabs(q.w()) - 1.0f) < 1e-6f;
}

// Box shapes keep their margin inside their extents: a margin larger than the box would turn it inside out.
btCollisionShape* MakeBulletShape(PxGeometryType::Enum type, const PxVec3& sizes)
{
    switch (type) {
    case PxGeometryType::eSPHERE:
        return new btSphereShape(sizes.x);
    case PxGeometryType::eCAPSULE:
        return new btCapsuleShapeX(sizes.x, 2.0f * sizes.y);
    default: {
        auto* box = new btBoxShape(ToBullet(sizes));
        box->setMargin(std::min({0.04f, sizes.x, sizes.y, sizes.z}));
        return box;
    }
    }
}

bool ValidSizes(PxGeometryType::Enum type, const PxVec3& sizes)
{
    if (!sizes.isFinite())
        return false;
    switch (type) {
    case PxGeometryType::eSPHERE:
        return sizes.x > 0;
    case PxGeometryType::eCAPSULE:
        return sizes.x > 0 && sizes.y >= 0;
    default:
        return sizes.x > 0 && sizes.y > 0 && sizes.z > 0;
    }
}

const char* GeometryName(PxGeometryType::Enum type)
{
    switch (type) {
    case PxGeometryType::eSPHERE:
        return "sphere";
    case PxGeometryType::eCAPSULE:
        return "capsule";
    case PxGeometryType::eCONVEXMESH:
        return "convex";
    case PxGeometryType::eTRIANGLEMESH:
        return "trianglemesh";
    case PxGeometryType::eHEIGHTFIELD:
        return "heightfield";
    default:
        return "box";
    }
}

bool IsMeshType(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eCONVEXMESH || type == PxGeometryType::eTRIANGLEMESH;
}

// A mesh geometry: the mesh and its scale, which must be finite and nonzero on every axis.
struct MeshGeometryArguments
{
    PxBase* mesh = nullptr;
    PxMeshScale scale;
    PxU32 flags = 0;
};

bool ValidMeshGeometry(const MeshGeometryArguments& mesh)
{
    const PxVec3& s = mesh.scale.scale;
    return mesh.mesh && s.isFinite() && s.x != 0 && s.y != 0 && s.z != 0;
}

bool IsHeightField(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eHEIGHTFIELD;
}

// Mesh and height-field shapes hold a reference to what they are made of; the other kinds are sized by numbers.
bool ValidGeometryArguments(PxGeometryType::Enum type, const PxVec3& sizes, const void* geometry)
{
    if (IsHeightField(type))
        return static_cast<const PxHeightFieldGeometry*>(geometry)->isValid();
    if (IsMeshType(type))
        return ValidMeshGeometry(*static_cast<const MeshGeometryArguments*>(geometry));
    return ValidSizes(type, sizes);
}
} // namespace

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (Enter("PxPhysics::createRigidDynamic", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createRigidDynamic", "failed"), nullptr;
    if (!pose.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic", "invalid pose"), nullptr;
    return new PxRigidDynamic(pose);
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (Enter("PxPhysics::createRigidStatic", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createRigidStatic", "failed"), nullptr;
    if (!pose.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic", "invalid pose"), nullptr;
    return new PxRigidStatic(pose);
}

PxShape::PxShape(PxRigidActor* actor, PxMaterial* material) : m_Actor(actor), m_Material(material)
{
}

void PxShape::release()
{
    // Owned by the actor: logged, freed with it.
    Enter("PxShape::release");
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    Enter("PxShape::setSimulationFilterData",
          Format("%#x %#lx %#x %#x", data.word0, static_cast<unsigned long>(data.word1), data.word2, data.word3));
    m_SimulationFilter = data;
}

void PxShape::setQueryFilterData(const PxFilterData& data)
{
    Enter("PxShape::setQueryFilterData",
          Format("%#x %#lx %#x %#x", data.word0, static_cast<unsigned long>(data.word1), data.word2, data.word3));
    m_QueryFilter = data;
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    Enter("PxShape::setFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
    m_Actor->RefreshShapeKinds();
}

void PxShape::setFlags(PxU32 flags)
{
    Enter("PxShape::setFlags", Format("%u", flags));
    m_Flags = flags;
    m_Actor->RefreshShapeKinds();
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    Enter("PxShape::setMaterials", Format("%u", count));
    if (!materials || count == 0 || !materials[0])
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials", "no material");
    m_Material = materials[0];
    PxShape* first = nullptr;
    if (m_Actor && m_Actor->getShapes(&first, 1) == 1 && first == this)
        m_Actor->impl()->firstMaterial = m_Material;
}

bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eBOX)
        return false;
    geometry.halfExtents = m_Sizes;
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eSPHERE)
        return false;
    geometry.radius = m_Sizes.x;
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eCAPSULE)
        return false;
    geometry.radius = m_Sizes.x;
    geometry.halfHeight = m_Sizes.y;
    return true;
}

void PxShape::ReplaceGeometry(PxGeometryType::Enum type, const PxVec3& sizes, void* geometry)
{
    Enter("PxShape::setGeometry", Format("%s %g %g %g", GeometryName(type), sizes.x, sizes.y, sizes.z));
    if (type != m_Type)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry", "the geometry type cannot change");
    const auto* mesh = static_cast<const MeshGeometryArguments*>(geometry);
    if (IsHeightField(type) || !ValidGeometryArguments(type, sizes, geometry))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry", "invalid geometry");
    btCollisionShape* old = static_cast<btCollisionShape*>(m_Geometry);
    if (IsMeshType(type)) {
        m_Geometry = MakeMeshShape(type, mesh->mesh, mesh->scale);
        HoldMesh(mesh->mesh);
        m_MeshScale = mesh->scale;
        m_MeshFlags = mesh->flags;
    } else {
        m_Geometry = MakeBulletShape(type, sizes);
    }
    m_Sizes = sizes;
    m_Actor->RebuildCollisionShape();
    delete old;
}

void PxShape::HoldMesh(PxBase* mesh)
{
    AcquireMesh(mesh);
    DropMesh(m_Mesh);
    m_Mesh = mesh;
}

PxShape::~PxShape()
{
    DropMesh(m_Mesh);
}

bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eCONVEXMESH)
        return false;
    geometry.scale = m_MeshScale;
    geometry.convexMesh = static_cast<PxConvexMesh*>(m_Mesh);
    return true;
}

bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = PxHeightFieldGeometry(static_cast<PxHeightField*>(m_Mesh), m_MeshFlags, m_Sizes.x, m_Sizes.y, m_Sizes.z);
    return true;
}

bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry.scale = m_MeshScale;
    geometry.meshFlags = m_MeshFlags;
    geometry.triangleMesh = static_cast<PxTriangleMesh*>(m_Mesh);
    return true;
}

void PxShape::setGeometry(const PxConvexMeshGeometry& geometry)
{
    MeshGeometryArguments mesh{geometry.convexMesh, geometry.scale, 0};
    ReplaceGeometry(PxGeometryType::eCONVEXMESH, geometry.scale.scale, &mesh);
}

void PxShape::setGeometry(const PxTriangleMeshGeometry& geometry)
{
    MeshGeometryArguments mesh{geometry.triangleMesh, geometry.scale, geometry.meshFlags};
    ReplaceGeometry(PxGeometryType::eTRIANGLEMESH, geometry.scale.scale, &mesh);
}

PxTransform PxShape::getWorldPose() const
{
    return FromBullet(ToBullet(m_Actor->getGlobalPose()) * ToBullet(m_LocalPose));
}

void PxShape::setGeometry(const PxBoxGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eBOX, geometry.halfExtents, nullptr);
}

void PxShape::setGeometry(const PxSphereGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eSPHERE, PxVec3(geometry.radius, 0, 0), nullptr);
}

void PxShape::setGeometry(const PxCapsuleGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eCAPSULE, PxVec3(geometry.radius, geometry.halfHeight, 0), nullptr);
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    Enter("PxShape::setLocalPose",
          Format("%g %g %g %g %g %g %g", pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w));
    PX_CHECK_FINITE("PxShape::setLocalPose", pose.isValid());
    m_LocalPose = pose;
    m_Actor->RebuildCollisionShape();
}

void PxShape::setContactOffset(PxReal offset)
{
    Enter("PxShape::setContactOffset", Format("%g", offset));
    PX_CHECK_FINITE("PxShape::setContactOffset", IsFinite(offset) && offset > m_RestOffset);
    m_ContactOffset = offset;
}

void PxShape::setRestOffset(PxReal offset)
{
    Enter("PxShape::setRestOffset", Format("%g", offset));
    PX_CHECK_FINITE("PxShape::setRestOffset", IsFinite(offset) && offset < m_ContactOffset);
    m_RestOffset = offset;
}

PxReal PxShape::computeVolume() const
{
    constexpr float kPi = 3.14159265f;
    const PxVec3& s = m_Sizes;
    switch (m_Type) {
    case PxGeometryType::eSPHERE:
        return 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    case PxGeometryType::eCAPSULE:
        return kPi * s.x * s.x * (2.0f * s.y) + 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
    case PxGeometryType::eHEIGHTFIELD: {
        // The stand-in takes a mesh's bounding box as its volume.
        btVector3 low, high;
        static_cast<const btCollisionShape*>(m_Geometry)->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 size = high - low;
        return size.x() * size.y() * size.z();
    }
    default:
        return 8.0f * s.x * s.y * s.z;
    }
}

void PxShape::getWorldBounds(PxVec3& minimum, PxVec3& maximum, PxReal inflation) const
{
    btVector3 low, high;
    const btTransform pose = ToBullet(m_Actor->getGlobalPose()) * ToBullet(m_LocalPose);
    static_cast<const btCollisionShape*>(m_Geometry)->getAabb(pose, low, high);
    const btVector3 centre = (low + high) * 0.5f;
    const btVector3 half = (high - low) * 0.5f * inflation;
    minimum = FromBullet(centre - half);
    maximum = FromBullet(centre + half);
}

PxVec3 PxShape::computeUnitInertia() const
{
    btVector3 inertia(0, 0, 0);
    // A triangle mesh or a height field has no inertia of its own: only static and kinematic actors carry one.
    if (m_Type != PxGeometryType::eTRIANGLEMESH && m_Type != PxGeometryType::eHEIGHTFIELD)
        static_cast<const btCollisionShape*>(m_Geometry)->calculateLocalInertia(1.0f, inertia);
    return FromBullet(inertia);
}

PxRigidActor::PxRigidActor(const PxTransform& pose, bool dynamic) : m_Impl(new ActorImpl())
{
    m_Impl->dynamic = dynamic;
    const float mass = dynamic ? m_Impl->mass : 0.0f;
    m_Impl->body = new btRigidBody(mass, nullptr, nullptr, dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    m_Impl->body->setWorldTransform(ToBullet(pose));
    m_Impl->body->setUserPointer(this);
    m_Impl->body->setFriction(1.0f);
    if (dynamic) {
        m_Impl->ApplyDamping();
        const float speed = std::sqrt(2.0f * m_Impl->sleepThreshold);
        m_Impl->body->setSleepingThresholds(speed, speed);
    }
}

PxRigidActor::~PxRigidActor()
{
    DetachJointsOf(*this);
    // The body's shape is the one shape's geometry or the compound over all of them.
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->World().removeRigidBody(m_Impl->body);
    delete m_Impl->body;
    delete m_Impl->compound;
    for (PxShape* shape : m_Shapes) {
        delete static_cast<btCollisionShape*>(shape->m_Geometry);
        delete shape;
    }
    delete m_Impl;
}

void PxRigidActor::release()
{
    if (m_Impl->scene)
        m_Impl->scene->removeActor(*this);
    PxBase::release();
}

PxScene* PxRigidActor::getScene() const
{
    return m_Impl->scene;
}

PxShape* PxRigidActor::createShape(const PxBoxGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eBOX, geometry.halfExtents, nullptr, material, flags);
}

PxShape* PxRigidActor::createShape(const PxSphereGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eSPHERE, PxVec3(geometry.radius, 0, 0), nullptr, material, flags);
}

PxShape* PxRigidActor::createShape(const PxCapsuleGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eCAPSULE, PxVec3(geometry.radius, geometry.halfHeight, 0), nullptr, material,
                       flags);
}

PxShape* PxRigidActor::createShape(const PxConvexMeshGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    MeshGeometryArguments mesh{geometry.convexMesh, geometry.scale, 0};
    return AttachShape(PxGeometryType::eCONVEXMESH, geometry.scale.scale, &mesh, material, flags);
}

PxShape* PxRigidActor::createShape(const PxTriangleMeshGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    MeshGeometryArguments mesh{geometry.triangleMesh, geometry.scale, geometry.meshFlags};
    return AttachShape(PxGeometryType::eTRIANGLEMESH, geometry.scale.scale, &mesh, material, flags);
}

PxShape* PxRigidActor::createShape(const PxHeightFieldGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eHEIGHTFIELD,
                       PxVec3(geometry.heightScale, geometry.rowScale, geometry.columnScale),
                       const_cast<PxHeightFieldGeometry*>(&geometry), material, flags);
}

PxShape* PxRigidActor::AttachShape(PxGeometryType::Enum type, const PxVec3& sizes, void* geometry, PxMaterial& material,
                                   PxU32 flags)
{
    const char* name = GeometryName(type);
    const std::string arguments = type == PxGeometryType::eBOX      ? Format("box %g %g %g", sizes.x, sizes.y, sizes.z)
                                  : type == PxGeometryType::eSPHERE ? Format("sphere %g", sizes.x)
                                  : type == PxGeometryType::eCAPSULE
                                      ? Format("capsule %g %g", sizes.x, sizes.y)
                                      : Format("%s %g %g %g", name, sizes.x, sizes.y, sizes.z);
    if (Enter("PxRigidActor::createShape", arguments))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxRigidActor::createShape", "failed"), nullptr;
    const auto* mesh = static_cast<const MeshGeometryArguments*>(geometry);
    if (!ValidGeometryArguments(type, sizes, geometry))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape",
                      (std::string("invalid ") + name + " geometry").c_str()),
               nullptr;
    auto* shape = new PxShape(this, &material);
    shape->m_Type = type;
    shape->m_Sizes = sizes;
    shape->m_Flags = flags;
    if (IsHeightField(type)) {
        const auto& field = *static_cast<const PxHeightFieldGeometry*>(geometry);
        shape->m_Geometry = MakeHeightFieldShape(field);
        shape->HoldMesh(field.heightField);
        shape->m_MeshFlags = field.heightFieldFlags;
    } else if (IsMeshType(type)) {
        shape->m_Geometry = MakeMeshShape(type, mesh->mesh, mesh->scale);
        shape->HoldMesh(mesh->mesh);
        shape->m_MeshScale = mesh->scale;
        shape->m_MeshFlags = mesh->flags;
    } else {
        shape->m_Geometry = MakeBulletShape(type, sizes);
    }
    m_Shapes.push_back(shape);
    RebuildCollisionShape();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool)
{
    Enter("PxRigidActor::detachShape");
    auto found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (found == m_Shapes.end())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape", "shape not on this actor");
    if (m_Impl->scene)
        m_Impl->scene->impl()->ForgetShape(shape);
    m_Shapes.erase(found);
    RebuildCollisionShape();
    delete static_cast<btCollisionShape*>(shape.m_Geometry);
    delete &shape;
}

void PxRigidActor::RebuildCollisionShape()
{
    ActorImpl& impl = *m_Impl;
    btRigidBody* body = impl.body;
    SceneImpl* scene = impl.scene ? impl.scene->impl() : nullptr;
    if (impl.inWorld)
        scene->World().removeRigidBody(body);
    impl.inWorld = false;
    btCompoundShape* old = impl.compound;
    impl.compound = nullptr;
    const btTransform toMassFrame = impl.massFrame.inverse();
    // One shape at the mass frame is the body's own; anything else goes into a compound.
    if (m_Shapes.size() == 1 && IsIdentity(toMassFrame * ToBullet(m_Shapes[0]->m_LocalPose))) {
        body->setCollisionShape(static_cast<btCollisionShape*>(m_Shapes[0]->m_Geometry));
    } else if (!m_Shapes.empty()) {
        impl.compound = new btCompoundShape(false, static_cast<int>(m_Shapes.size()));
        for (PxShape* shape : m_Shapes)
            impl.compound->addChildShape(toMassFrame * ToBullet(shape->m_LocalPose),
                                         static_cast<btCollisionShape*>(shape->m_Geometry));
        body->setCollisionShape(impl.compound);
    } else {
        body->setCollisionShape(nullptr);
    }
    delete old;
    RefreshShapeKinds();
    impl.firstMaterial = m_Shapes.empty() ? nullptr : m_Shapes[0]->m_Material;
    if (!m_Shapes.empty()) {
        body->setFriction(m_Shapes[0]->m_Material->getDynamicFriction());
        body->setRestitution(m_Shapes[0]->m_Material->getRestitution());
    }
    impl.ApplyMassProps();
    // Bullet cannot hold a body without a shape: it joins the world with its first shape. Bullet files a kinematic
    // body with the static ones, which never pair; in a group of its own it meets statics too (its triggers), and
    // the scene's near callback decides what such a pair may touch.
    if (scene && !m_Shapes.empty()) {
        if (impl.dynamic && impl.Kinematic())
            scene->World().addRigidBody(body, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
        else
            scene->World().addRigidBody(body);
        impl.inWorld = true;
    }
    SyncJointsOf(*this);
}

void PxRigidActor::RefreshShapeKinds()
{
    m_Impl->allShapesSimulate = std::all_of(m_Shapes.begin(), m_Shapes.end(), [](const PxShape* shape) {
        return (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
    });
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return FromBullet(m_Impl->ActorPose());
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    Enter("PxRigidActor::setGlobalPose", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z));
    PX_CHECK_FINITE("PxRigidActor::setGlobalPose", pose.isValid());
    m_Impl->SetActorPose(ToBullet(pose));
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->World().updateSingleAabb(m_Impl->body);
    if (m_Impl->dynamic && autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    Enter("PxActor::setActorFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    m_Impl->actorFlags = value ? (m_Impl->actorFlags | flag) : (m_Impl->actorFlags & ~PxU32(flag));
    if (flag != PxActorFlag::eDISABLE_GRAVITY || !m_Impl->dynamic)
        return;
    btRigidBody* body = m_Impl->body;
    const int bulletFlags = body->getFlags();
    body->setFlags(value ? (bulletFlags | BT_DISABLE_WORLD_GRAVITY) : (bulletFlags & ~BT_DISABLE_WORLD_GRAVITY));
    const PxVec3 gravity = m_Impl->scene ? m_Impl->scene->getGravity() : PxVec3();
    body->setGravity(value ? btVector3(0, 0, 0) : ToBullet(gravity));
}

PxU32 PxRigidActor::getActorFlags() const
{
    return m_Impl->actorFlags;
}

void PxRigidDynamic::setMass(PxReal mass)
{
    Enter("PxRigidDynamic::setMass", Format("%g", mass));
    PX_CHECK_FINITE("PxRigidDynamic::setMass", IsFinite(mass) && mass >= 0);
    m_Impl->mass = mass;
    m_Impl->ApplyMassProps();
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    Enter("PxRigidDynamic::setMassSpaceInertiaTensor", Format("%g %g %g", inertia.x, inertia.y, inertia.z));
    PX_CHECK_FINITE("PxRigidDynamic::setMassSpaceInertiaTensor",
                    inertia.isFinite() && inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0);
    m_Impl->inertia = inertia;
    m_Impl->ApplyMassProps();
}

PxVec3 PxRigidDynamic::getMassSpaceInertiaTensor() const
{
    return m_Impl->inertia;
}

void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    Enter("PxRigidDynamic::setCMassLocalPose", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z));
    PX_CHECK_FINITE("PxRigidDynamic::setCMassLocalPose", pose.isValid());
    const btTransform actorPose = m_Impl->ActorPose();
    m_Impl->massFrame = ToBullet(pose);
    m_Impl->SetActorPose(actorPose);
    RebuildCollisionShape();
}

PxTransform PxRigidDynamic::getCMassLocalPose() const
{
    return FromBullet(m_Impl->massFrame);
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    Enter("PxRigidBody::setRigidBodyFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    ActorImpl& impl = *m_Impl;
    const bool wasKinematic = impl.Kinematic();
    impl.rigidBodyFlags = value ? (impl.rigidBodyFlags | flag) : (impl.rigidBodyFlags & ~PxU32(flag));
    if (flag != PxRigidBodyFlag::eKINEMATIC || wasKinematic == value)
        return;
    btRigidBody* body = impl.body;
    impl.hasTarget = false;
    if (value) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(ACTIVE_TAG);
    }
    // Bullet files static and moving bodies apart: the body joins the world again as what it now is.
    RebuildCollisionShape();
}

PxU32 PxRigidDynamic::getRigidBodyFlags() const
{
    return m_Impl->rigidBodyFlags;
}

namespace {
// Logs the setter; a finite value of 0 or more is stored, anything else refused.
bool TakeNonNegative(const char* method, PxReal value, PxReal& field)
{
    Enter(method, Format("%g", value));
    if (!IsFinite(value) || value < 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter"), false;
    field = value;
    return true;
}
} // namespace

void PxRigidDynamic::setLinearDamping(PxReal damping)
{
    if (TakeNonNegative("PxRigidDynamic::setLinearDamping", damping, m_Impl->linearDamping))
        m_Impl->ApplyDamping();
}

PxReal PxRigidDynamic::getLinearDamping() const
{
    return m_Impl->linearDamping;
}

void PxRigidDynamic::setAngularDamping(PxReal damping)
{
    if (TakeNonNegative("PxRigidDynamic::setAngularDamping", damping, m_Impl->angularDamping))
        m_Impl->ApplyDamping();
}

PxReal PxRigidDynamic::getAngularDamping() const
{
    return m_Impl->angularDamping;
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!TakeNonNegative("PxRigidDynamic::setSleepThreshold", threshold, m_Impl->sleepThreshold))
        return;
    // The threshold is kinetic energy per unit mass; Bullet compares speeds.
    const float speed = std::sqrt(2.0f * threshold);
    m_Impl->body->setSleepingThresholds(speed, speed);
}

PxReal PxRigidDynamic::getSleepThreshold() const
{
    return m_Impl->sleepThreshold;
}

void PxRigidDynamic::setMaxAngularVelocity(PxReal velocity)
{
    TakeNonNegative("PxRigidDynamic::setMaxAngularVelocity", velocity, m_Impl->maxAngularVelocity);
}

PxReal PxRigidDynamic::getMaxAngularVelocity() const
{
    return m_Impl->maxAngularVelocity;
}

void PxRigidDynamic::setMaxDepenetrationVelocity(PxReal velocity)
{
    Enter("PxRigidBody::setMaxDepenetrationVelocity", Format("%g", velocity));
    PX_CHECK_FINITE("PxRigidBody::setMaxDepenetrationVelocity", IsFinite(velocity) && velocity > 0);
    m_Impl->maxDepenetrationVelocity = velocity;
}

PxReal PxRigidDynamic::getMaxDepenetrationVelocity() const
{
    return m_Impl->maxDepenetrationVelocity;
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    Enter("PxRigidDynamic::setSolverIterationCounts", Format("%u %u", positionIterations, velocityIterations));
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSolverIterationCounts", "out of range");
    m_Impl->positionIterations = positionIterations;
    m_Impl->velocityIterations = velocityIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_Impl->positionIterations;
    velocityIterations = m_Impl->velocityIterations;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    Enter("PxRigidDynamic::setKinematicTarget", Format("%g %g %g", target.p.x, target.p.y, target.p.z));
    PX_CHECK_FINITE("PxRigidDynamic::setKinematicTarget", target.isValid());
    if (!m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget",
                      "the body must be kinematic and in a scene");
    m_Impl->hasTarget = true;
    m_Impl->target = target;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_Impl->hasTarget)
        return false;
    target = m_Impl->target;
    return true;
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    Enter("PxRigidBody::addForce", Format("%g %g %g %d", force.x, force.y, force.z, static_cast<int>(mode)));
    PX_CHECK_FINITE("PxRigidBody::addForce", force.isFinite());
    if (m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addForce", "not a simulated body in a scene");
    btRigidBody* body = m_Impl->body;
    const btVector3 f = ToBullet(force);
    switch (mode) {
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + f);
        break;
    case PxForceMode::eACCELERATION:
        body->applyCentralForce(f * m_Impl->mass);
        break;
    default:
        body->applyCentralForce(f);
        break;
    }
    if (autowake)
        body->activate(true);
}

void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    Enter("PxRigidBody::addTorque", Format("%g %g %g %d", torque.x, torque.y, torque.z, static_cast<int>(mode)));
    PX_CHECK_FINITE("PxRigidBody::addTorque", torque.isFinite());
    if (m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addTorque", "not a simulated body in a scene");
    btRigidBody* body = m_Impl->body;
    const btVector3 t = ToBullet(torque);
    // World inertia of the mass frame: R diag(I) R^T.
    const btMatrix3x3 rotation = body->getWorldTransform().getBasis();
    const btMatrix3x3 inertia = rotation.scaled(ToBullet(m_Impl->inertia)) * rotation.transpose();
    switch (mode) {
    case PxForceMode::eIMPULSE:
        body->applyTorqueImpulse(t);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setAngularVelocity(body->getAngularVelocity() + t);
        break;
    case PxForceMode::eACCELERATION:
        body->applyTorque(inertia * t);
        break;
    default:
        body->applyTorque(t);
        break;
    }
    if (autowake)
        body->activate(true);
}

PxReal PxRigidDynamic::getMass() const
{
    return m_Impl->mass;
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBullet(m_Impl->body->getLinearVelocity());
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    Enter("PxRigidDynamic::setLinearVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setLinearVelocity", velocity.isFinite());
    m_Impl->body->setLinearVelocity(ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBullet(m_Impl->body->getAngularVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    Enter("PxRigidDynamic::setAngularVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setAngularVelocity", velocity.isFinite());
    m_Impl->body->setAngularVelocity(ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

bool PxRigidDynamic::isSleeping() const
{
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    Enter("PxRigidDynamic::wakeUp");
    if (!m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    Enter("PxRigidDynamic::putToSleep");
    if (m_Impl->Kinematic())
        return;
    m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
    m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
}

namespace {
// Inertia of the shapes about the centre of mass, as Bullet's shapes give it per unit mass.
bool ComputeMassFrame(const std::vector<PxShape*>& shapes, PxReal mass, const PxVec3* centre, bool includeNonSim,
                      btTransform& frame, btVector3& inertia)
{
    std::vector<const PxShape*> used;
    float volume = 0.0f;
    for (const PxShape* shape : shapes) {
        const bool simulated = (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
        if (!simulated && !(includeNonSim && !(shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)))
            continue;
        used.push_back(shape);
        volume += shape->computeVolume();
    }
    if (used.empty() || !(volume > 0.0f))
        return false;
    btVector3 com(0, 0, 0);
    for (const PxShape* shape : used)
        com += ToBullet(shape->getLocalPose().p) * (shape->computeVolume() / volume);
    if (centre)
        com = ToBullet(*centre);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const PxShape* shape : used) {
        const float m = mass * shape->computeVolume() / volume;
        const btMatrix3x3 r(ToBullet(shape->getLocalPose()).getRotation());
        tensor += r.scaled(ToBullet(shape->computeUnitInertia()) * m) * r.transpose();
        // Parallel axes: m (|d|^2 E - d d^T).
        const btVector3 d = ToBullet(shape->getLocalPose().p) - com;
        const float dd = d.length2();
        tensor += btMatrix3x3(m * (dd - d.x() * d.x()), -m * d.x() * d.y(), -m * d.x() * d.z(), -m * d.y() * d.x(),
                              m * (dd - d.y() * d.y()), -m * d.y() * d.z(), -m * d.z() * d.x(), -m * d.z() * d.y(),
                              m * (dd - d.z() * d.z()));
    }
    btMatrix3x3 axes;
    tensor.diagonalize(axes, 1e-7f, 32);
    inertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
    btQuaternion rotation;
    axes.getRotation(rotation);
    frame = btTransform(rotation.normalized(), com);
    return true;
}

bool UpdateMass(PxRigidDynamic& body, PxReal mass, const PxVec3* centre, bool includeNonSim)
{
    std::vector<PxShape*> shapes(body.getNbShapes());
    body.getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    btTransform frame;
    btVector3 inertia;
    body.setMass(mass);
    if (!ComputeMassFrame(shapes, mass, centre, includeNonSim, frame, inertia))
        return false;
    body.setCMassLocalPose(FromBullet(frame));
    body.setMassSpaceInertiaTensor(FromBullet(inertia));
    return true;
}
} // namespace

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    Enter("PxRigidBodyExt::setMassAndUpdateInertia", Format("%g", mass));
    if (!IsFinite(mass) || mass <= 0 || (massLocalPose && !massLocalPose->isFinite()))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia", "invalid mass"),
               false;
    return UpdateMass(body, mass, massLocalPose, includeNonSimShapes);
}

void PxRigidBodyExt::addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                                   PxForceMode::Enum mode, bool wakeup)
{
    Enter("PxRigidBodyExt::addForceAtPos", Format("%g %g %g at %g %g %g %d", force.x, force.y, force.z, position.x,
                                                  position.y, position.z, static_cast<int>(mode)));
    if (mode != PxForceMode::eFORCE && mode != PxForceMode::eIMPULSE)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos",
                      "mode must be force or impulse");
    if (!position.isFinite())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos", "invalid parameter");
    const btTransform massFrame = ToBullet(body.getGlobalPose()) * ToBullet(body.getCMassLocalPose());
    const btVector3 arm = ToBullet(position) - massFrame.getOrigin();
    body.addForce(force, mode, wakeup);
    body.addTorque(FromBullet(arm.cross(ToBullet(force))), mode, wakeup);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidDynamic& body, PxReal density, const PxVec3* massLocalPose,
                                          bool includeNonSimShapes)
{
    Enter("PxRigidBodyExt::updateMassAndInertia", Format("%g", density));
    if (!IsFinite(density) || density <= 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia", "invalid density"),
               false;
    float volume = 0.0f;
    PxShape* shapes[8];
    for (PxU32 start = 0; start < body.getNbShapes(); start += 8) {
        const PxU32 count = body.getShapes(shapes, 8, start);
        for (PxU32 i = 0; i < count; ++i)
            if (shapes[i]->getFlags() &
                (includeNonSimShapes ? ~PxU32(PxShapeFlag::eTRIGGER_SHAPE) : PxU32(PxShapeFlag::eSIMULATION_SHAPE)))
                volume += shapes[i]->computeVolume();
    }
    const float mass = density * volume;
    if (!IsFinite(mass) || mass <= 0)
        return false;
    return UpdateMass(body, mass, massLocalPose, includeNonSimShapes);
}
