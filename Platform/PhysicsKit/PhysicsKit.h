#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The physics kit the 3D physics module drives: foundation, physics object, scenes with simulate and fetch on the
// engine's tasks, materials, shapes, static and dynamic actors, the task objects, and the vehicle library (at the
// end). Written for this player; Bullet simulates underneath (one dynamics world per scene). Every call is logged
// and may be told to fail (PhysicsKitStandIn.h).

using PxU32 = uint32_t;
using PxI32 = int32_t;
using PxReal = float;

constexpr PxU32 PX_PHYSICS_VERSION = 0x03030100;

struct PxVec3
{
    float x = 0, y = 0, z = 0;
    PxVec3() = default;
    PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    bool operator==(const PxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool isFinite() const;
};

struct PxQuat
{
    float x = 0, y = 0, z = 0, w = 1;
    PxQuat() = default;
    PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool isFinite() const;
};

struct PxTransform
{
    PxVec3 p;
    PxQuat q;
    PxTransform() = default;
    explicit PxTransform(const PxVec3& position, const PxQuat& rotation = PxQuat()) : p(position), q(rotation) {}
    // Finite, with a rotation of unit length (within 1e-3).
    bool isValid() const;
};

// Word 1 carries an engine object's address, so it is pointer-sized here; the other words stay 32 bits.
struct PxFilterData
{
    PxU32 word0 = 0;
    uintptr_t word1 = 0;
    PxU32 word2 = 0;
    PxU32 word3 = 0;
    PxFilterData() = default;
    PxFilterData(PxU32 w0, uintptr_t w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

struct PxErrorCode
{
    enum Enum : int
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1
    };
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    // 16-byte aligned.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* block) = 0;
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

// Tasks: a light task counts references; when the count reaches 0 it goes to the task manager's CPU dispatcher.
// Releasing a task after it ran drops one reference of its continuation.
class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by the dispatcher's worker after run.
    virtual void release() = 0;
    // Only counted tasks keep references; a plain task runs when submitted.
    virtual void addReference() {}
    virtual void removeReference() {}
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void submitReadyTask(PxBaseTask& task);

private:
    PxCpuDispatcher* m_Dispatcher;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& manager, PxBaseTask* continuation);
    PxBaseTask* getContinuation() const { return m_Continuation; }
    PxTaskManager* getTaskManager() const { return m_TaskManager; }
    void addReference() override { m_RefCount.fetch_add(1); }
    // The last reference hands the task to the dispatcher.
    void removeReference() override;
    PxI32 getReference() const { return m_RefCount.load(); }
    void release() override;

protected:
    PxTaskManager* m_TaskManager = nullptr;
    PxBaseTask* m_Continuation = nullptr;
    std::atomic<PxI32> m_RefCount{0};
};

struct PxConcreteType
{
    enum Enum : uint16_t
    {
        eUNDEFINED = 0,
        eRIGID_DYNAMIC = 5,
        eRIGID_STATIC = 6,
        eSHAPE = 7,
        eMATERIAL = 8,
        eHEIGHTFIELD = 10,
        eCONVEX_MESH = 11,
        eTRIANGLE_MESH = 12,
        eCONSTRAINT = 14,
        // The extension library's joints count on from here (PhysicsKitJoints.h).
        eFIRST_PHYSX_EXTENSION = 256,
    };
};

struct PxActorTypeSelectionFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 1,
        eRIGID_DYNAMIC = 2,
        ePARTICLE_SYSTEM = 4,
        ePARTICLE_FLUID = 8,
        eARTICULATION = 16,
        eCLOTH = 32,
    };
};

struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_ACTIVETRANSFORMS = 2,
        eENABLE_CCD = 4,
        eADAPTIVE_FORCE = 16,
    };
};

struct PxShapeFlag
{
    enum Enum : PxU32
    {
        eSIMULATION_SHAPE = 1,
        eSCENE_QUERY_SHAPE = 2,
        eTRIGGER_SHAPE = 4,
        eVISUALIZATION = 8,
    };
};

struct PxGeometryType
{
    enum Enum : int
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
    };
};

struct PxCombineMode
{
    enum Enum : int
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
    };
};

struct PxForceMode
{
    enum Enum : int
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3,
    };
};

struct PxRigidBodyFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1,
        eENABLE_CCD = 4,
    };
};

struct PxActorFlag
{
    enum Enum : PxU32
    {
        eVISUALIZATION = 1,
        eDISABLE_GRAVITY = 2,
    };
};

// Attributes of a filter object handed to the filter shader.
struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5,
    };
};
struct PxFilterObjectType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
    };
};
using PxFilterObjectAttributes = PxU32;

// Filter results: 0 keeps the pair as the pair flags say; eSUPPRESS keeps it but generates nothing; eKILL drops it.
struct PxFilterFlag
{
    enum Enum : uint16_t
    {
        eKILL = 1,
        eSUPPRESS = 2,
        eCALLBACK = 4,
        eNOTIFY = 12,
        eDEFAULT = 0,
    };
};
using PxFilterFlags = uint16_t;

struct PxPairFlag
{
    enum Enum : uint16_t
    {
        eRESOLVE_CONTACTS = 0x0001,
        eMODIFY_CONTACTS = 0x0002,
        eNOTIFY_TOUCH_FOUND = 0x0004,
        eNOTIFY_TOUCH_PERSISTS = 0x0008,
        eNOTIFY_TOUCH_LOST = 0x0010,
        eNOTIFY_CONTACT_POINTS = 0x0200,
        eDETECT_DISCRETE_CONTACT = 0x0400,
        eDETECT_CCD_CONTACT = 0x0800,
        eCONTACT_DEFAULT = eRESOLVE_CONTACTS | eDETECT_DISCRETE_CONTACT,
        eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST,
    };
};
using PxPairFlags = uint16_t;

using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);

// The extensions' default shader: contacts for every pair, trigger defaults where a side is a trigger.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock,
                                              PxU32 constantBlockSize);

class PxScene;
class PxRigidActor;
class PxShape;

// Reports of a step, handed to the scene's event callback inside fetchResults.
struct PxContactPairHeaderFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_ACTOR_0 = 1,
        eREMOVED_ACTOR_1 = 2,
    };
};

struct PxContactPairHeader
{
    // A removed actor's entry must not be followed: it names freed memory.
    PxRigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

struct PxContactPairFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_SHAPE_0 = 1,
        eREMOVED_SHAPE_1 = 2,
        eINTERNAL_HAS_IMPULSES = 0x20,
    };
};

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0;
    // From the second shape towards the first.
    PxVec3 normal;
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0;
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 contactCount = 0;
    // PxContactPairFlag bits.
    uint16_t flags = 0;
    // The pair flags of what happened: touch found, persists, lost.
    uint16_t events = 0;
    // Copies at most bufferSize points; the count copied.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
    // The kit's own storage of the points, read by extractContacts.
    const PxContactPairPoint* internalPoints = nullptr;
};

struct PxTriggerPairFlag
{
    enum Enum : uint8_t
    {
        eREMOVED_SHAPE_TRIGGER = 1,
        eREMOVED_SHAPE_OTHER = 2,
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    // 4 touch found, 16 touch lost.
    uint16_t status = 0;
    uint8_t flags = 0;
};

struct PxConstraintInfo
{
    void* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxRigidActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxRigidActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

// Everything the kit hands out: a kind for the live-object report, release, user data.
class PxBase
{
public:
    virtual ~PxBase();
    virtual PxConcreteType::Enum getConcreteType() const { return PxConcreteType::eUNDEFINED; }
    virtual const char* getConcreteTypeName() const = 0;
    virtual void release();
    void* userData = nullptr;

protected:
    PxBase();
};

// What every geometry starts with: its kind, so that the queries take any of them.
struct PxGeometry
{
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

struct PxBoxGeometry : PxGeometry
{
    PxVec3 halfExtents;
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    PxBoxGeometry(float hx, float hy, float hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
};
struct PxSphereGeometry : PxGeometry
{
    PxReal radius = 0;
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(float r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
};
// Along the shape's local X axis: a cylinder of 2 * halfHeight between two half spheres.
struct PxCapsuleGeometry : PxGeometry
{
    PxReal radius = 0;
    PxReal halfHeight = 0;
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(float r, float h) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(h) {}
};

// Cooked meshes: a shape holds a reference to its mesh with a per-axis scale (the rotation stays identity here).
class PxTriangleMesh;
class PxConvexMesh;
struct PxMeshScale
{
    PxVec3 scale = PxVec3(1, 1, 1);
    PxQuat rotation;
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
};
struct PxConvexMeshGeometry : PxGeometry
{
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
};
struct PxTriangleMeshGeometry : PxGeometry
{
    PxMeshScale scale;
    PxU32 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxU32 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
};

// A height field placed with its first sample at the shape's origin: rows along x (rowScale apart), columns along
// z (columnScale apart), a sample unit of heightScale along y. Every scale must be at least 1e-8.
class PxHeightField;
struct PxHeightFieldGeometry : PxGeometry
{
    PxHeightField* heightField = nullptr;
    PxReal heightScale = 1.0f;
    PxReal rowScale = 1.0f;
    PxReal columnScale = 1.0f;
    PxU32 heightFieldFlags = 0;
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxU32 flags, PxReal height, PxReal row, PxReal column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row),
          columnScale(column), heightFieldFlags(flags)
    {
    }
    bool isValid() const;
};

// Any one geometry by value (a shape's, for the geometry queries).
class PxGeometryHolder
{
public:
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxBoxGeometry& g) : m_Type(g.getType()), m_Box(g) {}
    explicit PxGeometryHolder(const PxSphereGeometry& g) : m_Type(g.getType()), m_Sphere(g) {}
    explicit PxGeometryHolder(const PxCapsuleGeometry& g) : m_Type(g.getType()), m_Capsule(g) {}
    explicit PxGeometryHolder(const PxConvexMeshGeometry& g) : m_Type(g.getType()), m_Convex(g) {}
    explicit PxGeometryHolder(const PxTriangleMeshGeometry& g) : m_Type(g.getType()), m_Triangles(g) {}
    explicit PxGeometryHolder(const PxHeightFieldGeometry& g) : m_Type(g.getType()), m_HeightField(g) {}
    PxGeometryType::Enum getType() const { return m_Type; }
    const PxGeometry& any() const;

private:
    PxGeometryType::Enum m_Type = PxGeometryType::eBOX;
    PxBoxGeometry m_Box;
    PxSphereGeometry m_Sphere;
    PxCapsuleGeometry m_Capsule;
    PxConvexMeshGeometry m_Convex;
    PxTriangleMeshGeometry m_Triangles;
    PxHeightFieldGeometry m_HeightField;
};

class PxMaterial : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxMaterial"; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eMATERIAL; }
    void release() override;
    void setStaticFriction(PxReal value);
    void setDynamicFriction(PxReal value);
    void setRestitution(PxReal value);
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    PxReal getStaticFriction() const { return m_StaticFriction; }
    PxReal getDynamicFriction() const { return m_DynamicFriction; }
    PxReal getRestitution() const { return m_Restitution; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }

private:
    friend class PxPhysics;
    PxMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxReal m_StaticFriction, m_DynamicFriction, m_Restitution;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

namespace physicskit {
struct ActorImpl;
struct SceneImpl;
} // namespace physicskit

class PxShape : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxShape"; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eSHAPE; }
    // Shapes belong to their actor and go with it.
    void release() override;
    // Drops the shape's mesh reference.
    ~PxShape() override;
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return m_SimulationFilter; }
    void setQueryFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return m_QueryFilter; }
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxU32 flags);
    PxU32 getFlags() const { return m_Flags; }
    PxRigidActor* getActor() const { return m_Actor; }
    PxMaterial* getMaterial() const { return m_Material; }
    void setMaterials(PxMaterial* const* materials, PxU32 count);
    PxGeometryType::Enum getGeometryType() const { return m_Type; }
    // False when the shape holds another kind of geometry.
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const;
    PxGeometryHolder getGeometry() const;
    // The geometry's kind cannot change.
    void setGeometry(const PxBoxGeometry& geometry);
    void setGeometry(const PxSphereGeometry& geometry);
    void setGeometry(const PxCapsuleGeometry& geometry);
    void setGeometry(const PxConvexMeshGeometry& geometry);
    void setGeometry(const PxTriangleMeshGeometry& geometry);
    // The Bullet shape at the shape's own pose (mesh scale applied), for the scene queries.
    const void* getBulletShape() const { return m_Geometry; }
    // The shape's pose in the world: actor pose times local pose.
    PxTransform getWorldPose() const;
    // Pose relative to the actor.
    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return m_LocalPose; }
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(PxReal offset);
    PxReal getRestOffset() const { return m_RestOffset; }
    // The shape's volume and the inertia of a unit mass about its own centre, in its own axes.
    PxReal computeVolume() const;
    PxVec3 computeUnitInertia() const;
    // Bounds in world space at the actor's pose times the shape's local pose, grown by the inflation factor.
    void getWorldBounds(PxVec3& minimum, PxVec3& maximum, PxReal inflation = 1.0f) const;

private:
    friend class PxRigidActor;
    friend struct physicskit::SceneImpl;
    PxShape(PxRigidActor* actor, PxMaterial* material);
    void ReplaceGeometry(PxGeometryType::Enum type, const PxVec3& sizes, void* geometry);
    // Takes a reference to the mesh of a mesh geometry and drops the one held before.
    void HoldMesh(PxBase* mesh);
    PxRigidActor* m_Actor;
    PxMaterial* m_Material;
    PxFilterData m_SimulationFilter;
    PxFilterData m_QueryFilter;
    PxU32 m_Flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    PxGeometryType::Enum m_Type = PxGeometryType::eBOX;
    PxVec3 m_Sizes;  // box half extents; sphere radius in x; capsule radius and half height in x and y
    PxTransform m_LocalPose;
    PxReal m_ContactOffset = 0.02f;
    PxReal m_RestOffset = 0.0f;
    void* m_Geometry = nullptr; // the Bullet shape
    // Mesh and height-field geometries: the mesh or field (a reference held), its scale and flags (a height
    // field's scales are kept in m_Sizes: height, row, column).
    PxBase* m_Mesh = nullptr;
    PxMeshScale m_MeshScale;
    PxU32 m_MeshFlags = 0;
};

class PxRigidActor : public PxBase
{
public:
    ~PxRigidActor() override;
    // Removes the actor from its scene and frees it with its shapes.
    void release() override;
    PxScene* getScene() const;
    static constexpr PxU32 kDefaultShapeFlags =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    PxShape* createShape(const PxBoxGeometry& geometry, PxMaterial& material, PxU32 flags = kDefaultShapeFlags);
    PxShape* createShape(const PxSphereGeometry& geometry, PxMaterial& material, PxU32 flags = kDefaultShapeFlags);
    PxShape* createShape(const PxCapsuleGeometry& geometry, PxMaterial& material,
                         PxU32 flags = kDefaultShapeFlags);
    PxShape* createShape(const PxConvexMeshGeometry& geometry, PxMaterial& material, PxU32 flags = kDefaultShapeFlags);
    PxShape* createShape(const PxTriangleMeshGeometry& geometry, PxMaterial& material,
                         PxU32 flags = kDefaultShapeFlags);
    PxShape* createShape(const PxHeightFieldGeometry& geometry, PxMaterial& material, PxU32 flags = kDefaultShapeFlags);
    // Removes and frees the shape.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return static_cast<PxU32>(m_Shapes.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxU32 getActorFlags() const;

    physicskit::ActorImpl* impl() const { return m_Impl; }
    // The shape a Bullet contact names: the compound's child at index, else the one shape.
    PxShape* ShapeOfBulletPart(int childIndex) const;
    // Notes whether every shape simulates, after a change of its shapes or their flags.
    void RefreshShapeKinds();
    // Rebuilds the simulated shape after a change of shapes, poses or mass frame.
    void RebuildCollisionShape();

protected:
    PxRigidActor(const PxTransform& pose, bool dynamic);
    PxShape* AttachShape(PxGeometryType::Enum type, const PxVec3& sizes, void* geometry, PxMaterial& material,
                         PxU32 flags);
    physicskit::ActorImpl* m_Impl;
    std::vector<PxShape*> m_Shapes;
};

class PxRigidStatic : public PxRigidActor
{
public:
    const char* getConcreteTypeName() const override { return "PxRigidStatic"; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_STATIC; }

private:
    friend class PxPhysics;
    explicit PxRigidStatic(const PxTransform& pose) : PxRigidActor(pose, false) {}
};

class PxRigidDynamic : public PxRigidActor
{
public:
    const char* getConcreteTypeName() const override { return "PxRigidDynamic"; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_DYNAMIC; }
    void setMass(PxReal mass);
    PxReal getMass() const;
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // Inertia about the mass frame's axes; a zero component is an infinite inertia (that axis does not turn).
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const;
    // The mass frame (centre of mass and inertia axes) relative to the actor.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxU32 getRigidBodyFlags() const;
    void setLinearDamping(PxReal damping);
    PxReal getLinearDamping() const;
    void setAngularDamping(PxReal damping);
    PxReal getAngularDamping() const;
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const;
    // The step clamps the angular speed to this (7 by default).
    void setMaxAngularVelocity(PxReal velocity);
    PxReal getMaxAngularVelocity() const;
    // Kept for the body; the stand-in's solver separates at its own speed.
    void setMaxDepenetrationVelocity(PxReal velocity);
    PxReal getMaxDepenetrationVelocity() const;
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1);
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const;
    // A kinematic body moves to its target in the next step.
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);

private:
    friend class PxPhysics;
    explicit PxRigidDynamic(const PxTransform& pose) : PxRigidActor(pose, true) {}
};

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale);
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxU32 flags = 0;
    PxReal bounceThresholdVelocity;
    PxReal frictionOffsetThreshold = 0.04f;
    PxReal meshContactMargin = 0.01f;
    PxReal contactCorrelationDistance = 0.025f;
    PxU32 dynamicTreeRebuildRateHint = 100;
    PxU32 solverBatchSize = 128;
    PxU32 maxNbContactDataBlocks = 65536;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 ccdMaxPasses = 1;
    PxReal wakeCounterResetValue = 0.4f;
    // A dispatcher and a filter shader, finite gravity and positive thresholds.
    bool isValid() const;
};

// The batched scene query of the vehicle suspension rays: its scene, buffers and pre-filter, which the suspension
// rays use (PhysicsKitVehicles.h).
using PxBatchQueryPreFilterShader = PxU32 (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                             const void* constantBlock, PxU32 constantBlockSize, PxU32& hitFlags);
struct PxBatchQueryDesc
{
    PxU32 maxRaycastsPerExecute = 0;
    void* raycastResults = nullptr;
    void* raycastTouches = nullptr;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
};
class PxBatchQuery : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxBatchQuery"; }
    const PxBatchQueryDesc& getDesc() const { return m_Desc; }
    PxScene* getScene() const { return m_Scene; }

private:
    friend class PxScene;
    PxBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : m_Desc(desc), m_Scene(&scene) {}
    PxBatchQueryDesc m_Desc;
    PxScene* m_Scene;
};

// Scene queries (PhysicsKitQueries.cpp).
constexpr PxReal PX_MAX_F32 = 3.40282346639e+38f;

struct PxHitFlag
{
    enum Enum : PxU32
    {
        ePOSITION = 1,
        eNORMAL = 2,
        eDISTANCE = 4,
        eUV = 8,
        eMESH_BOTH_SIDES = 128,
        eDEFAULT = ePOSITION | eNORMAL | eDISTANCE,
    };
};

struct PxQueryFlag
{
    enum Enum : PxU32
    {
        eSTATIC = 1,
        eDYNAMIC = 2,
        ePREFILTER = 4,
        ePOSTFILTER = 8,
        eANY_HIT = 16,
        eNO_BLOCK = 32,
    };
};

struct PxQueryHitType
{
    enum Enum : int
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

struct PxQueryFilterData
{
    PxFilterData data;
    PxU32 flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& d, PxU32 f) : data(d), flags(f) {}
    explicit PxQueryFilterData(PxU32 f) : flags(f) {}
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};
using PxOverlapHit = PxQueryHit;
struct PxLocationHit : PxQueryHit
{
    PxU32 flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = PX_MAX_F32;
};
using PxSweepHit = PxLocationHit;
struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0;
    PxReal v = 0;
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxU32& hitFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Receives a query's hits: the closest blocking one in `block`, touching ones through `touches`, handed over
// whenever the buffer is full and at the end of the query (processTouches answers false to stop the query).
template <typename HitType> struct PxHitCallback
{
    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
    PxHitCallback(HitType* touchBuffer, PxU32 touchCount) : touches(touchBuffer), maxNbTouches(touchCount) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const HitType* buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};
template <typename HitType> struct PxHitBuffer : PxHitCallback<HitType>
{
    explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCount = 0)
        : PxHitCallback<HitType>(touchBuffer, touchCount)
    {
    }
    bool processTouches(const HitType*, PxU32) override { return false; }
};
using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

// Queries against one geometry at a pose.
struct PxGeometryQuery
{
    // At most maxHits (the stand-in gives 1) hits of the ray within maxDistance; the number written.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDirection, const PxGeometry& geometry,
                         const PxTransform& pose, PxReal maxDistance, PxU32 hitFlags, PxU32 maxHits,
                         PxRaycastHit* hits);
};

class PxCloth;
class PxClothFabric;
struct PxClothFabricDesc;
struct PxClothParticle;

class PxScene : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxScene"; }
    // Releases the actors still in the scene with it.
    void release() override;
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor);
    // Cloth actors (PhysicsKitCloth.h): simulated in the scene's soft-body world, made with the first cloth.
    void addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    PxU32 getCloths(PxCloth** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxU32 getNbActors(PxU32 selection) const;
    PxU32 getActors(PxU32 selection, PxRigidActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    void setBounceThresholdVelocity(PxReal velocity);
    PxReal getBounceThresholdVelocity() const;
    PxU32 getFlags() const;
    // Forgets the actor's pairs: the filter shader sees them again at the next simulate.
    void resetFiltering(PxRigidActor& actor);
    void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client = 0);
    PxSimulationEventCallback* getSimulationEventCallback(PxU32 client = 0) const;
    PxTaskManager* getTaskManager() const;
    // Starts one step of elapsedTime on the dispatcher; the completion task gets a reference until it ends.
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratch = nullptr,
                  PxU32 scratchSize = 0, bool controlSimulation = true);
    // With block, waits for a running step; false when one is still running (no block) or none ran.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    PxBatchQuery* createBatchQuery(const PxBatchQueryDesc& desc);
    // Queries of the scene's shapes that carry the query flag; true when any hit was reported. Distances past the
    // stand-in's reach (1e7 units) are cut to it.
    bool raycast(const PxVec3& origin, const PxVec3& unitDirection, PxReal distance, PxRaycastCallback& hits,
                 PxU32 hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filter = nullptr) const;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection, PxReal distance,
               PxSweepCallback& hits, PxU32 hitFlags = PxHitFlag::eDEFAULT,
               const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filter = nullptr,
               const void* cache = nullptr, PxReal inflation = 0.0f) const;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filter = nullptr) const;

    physicskit::SceneImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene() override;
    physicskit::SceneImpl* m_Impl;
};

class PxFoundation : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxFoundation"; }
    void release() override;
    // Codes outside the mask never reach the error callback.
    void setErrorLevel(PxU32 mask);
    PxU32 getErrorLevel() const { return m_ErrorLevel; }
    PxErrorCallback& getErrorCallback() const { return m_ErrorCallback; }
    PxAllocatorCallback& getAllocatorCallback() const { return m_Allocator; }

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors);
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_ErrorCallback;
    PxU32 m_ErrorLevel = 0xFFFFFFFFu;
};

// Height fields: a grid of 16-bit samples with a material byte pair each, the shape of a terrain collider.
struct PxHeightFieldSample
{
    int16_t height = 0;
    // The high bit of the first material byte is the tessellation flag; the low seven bits the material index.
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};
static_assert(sizeof(PxHeightFieldSample) == 4, "four bytes per sample, as the description's stride says");

struct PxHeightFieldFormat
{
    enum Enum : int
    {
        eS16_TM = 1,
    };
};

struct PxStridedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
};

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;
    // Rows and columns of at least 2, a known format, a stride of at least a sample, and samples to read.
    bool isValid() const;
};

namespace physicskit {
struct HeightFieldImpl;
}

// Bullet's terrain shape over the samples the field keeps (row-major, rows along x, columns along z). Like the
// meshes, a field counts references: the creator's (dropped by release) and one per shape that uses it.
class PxHeightField : public PxBase
{
public:
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eHEIGHTFIELD; }
    const char* getConcreteTypeName() const override { return "PxHeightField"; }
    void release() override;
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
    // The last reference frees the field.
    void releaseReference();
    PxU32 getNbRows() const;
    PxU32 getNbColumns() const;
    PxReal getThickness() const;
    PxReal getConvexEdgeThreshold() const;
    PxHeightFieldFormat::Enum getFormat() const;
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const;
    // Overwrites the rectangle that desc describes, from (startRow, startColumn); the part outside the field is
    // left out. False when the description is invalid or the rectangle starts outside the field.
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& desc, bool shrinkBounds = false);
    // The shape Bullet collides with; its height scale is 1 per sample unit.
    void* getBulletShape() const;
    physicskit::HeightFieldImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    explicit PxHeightField(physicskit::HeightFieldImpl* impl);
    ~PxHeightField() override;
    physicskit::HeightFieldImpl* m_Impl;
    PxU32 m_References = 1;
};

// Streams the cooker writes to and mesh creation reads from.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    virtual PxU32 write(const void* source, PxU32 count) = 0;
};
class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // The number of bytes copied; fewer than asked at the end of the data.
    virtual PxU32 read(void* destination, PxU32 count) = 0;
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxMeshFlag
{
    enum Enum : PxU32
    {
        eFLIPNORMALS = 1,
        e16_BIT_INDICES = 2,
    };
};

struct PxConvexFlag
{
    enum Enum : PxU32
    {
        eCOMPUTE_CONVEX = 4,
    };
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxU32 flags = 0;
    PxStridedData materialIndices;
    PxReal convexEdgeThreshold = 0.001f;
    // Points and triangles to read, with strides that hold a point (12 bytes) and three indices.
    bool isValid() const;
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxU32 flags = 0;
    uint16_t vertexLimit = 256;
    // Points to read and the hull computed from them (the only form the cooker takes).
    bool isValid() const;
};

namespace physicskit {
struct TriangleMeshImpl;
struct ConvexMeshImpl;
} // namespace physicskit

// Meshes count references: the creator's (dropped by release) and one per shape that uses the mesh.
class PxTriangleMesh : public PxBase
{
public:
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eTRIANGLE_MESH; }
    const char* getConcreteTypeName() const override { return "PxTriangleMesh"; }
    void release() override;
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbTriangles() const;
    // Three 32-bit indices per triangle.
    const void* getTriangles() const;
    bool has16BitTriangleIndices() const { return false; }
    // For each triangle, its index in the cooked input.
    const PxU32* getTrianglesRemap() const;
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
    // The last reference frees the mesh.
    void releaseReference();
    // Bullet's bounding-volume tree over the triangles.
    void* getBulletShape() const;

private:
    friend class PxPhysics;
    explicit PxTriangleMesh(physicskit::TriangleMeshImpl* impl) : m_Impl(impl) {}
    ~PxTriangleMesh() override;
    physicskit::TriangleMeshImpl* m_Impl;
    PxU32 m_References = 1;
};

class PxConvexMesh : public PxBase
{
public:
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eCONVEX_MESH; }
    const char* getConcreteTypeName() const override { return "PxConvexMesh"; }
    void release() override;
    // The hull's vertices.
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
    void releaseReference();

private:
    friend class PxPhysics;
    explicit PxConvexMesh(physicskit::ConvexMeshImpl* impl) : m_Impl(impl) {}
    ~PxConvexMesh() override;
    physicskit::ConvexMeshImpl* m_Impl;
    PxU32 m_References = 1;
};

class PxPhysics : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxPhysics"; }
    void release() override;
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() const { return m_Foundation; }
    PxScene* createScene(const PxSceneDesc& desc);
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const;
    // Live materials in creation order.
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    // Null (with the kit's report) for an invalid description.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    // From the cooker's bytes; null (with the kit's report) when the stream holds no mesh of that kind.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    // Null (with the kit's report) for an invalid description, or particles that do not fit the fabric.
    PxClothFabric* createClothFabric(const PxClothFabricDesc& desc);
    PxCloth* createCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
                         PxU32 flags = 0);

private:
    friend PxPhysics* PxCreatePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool, void*);
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale) {}
    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
};

struct PxMeshPreprocessingFlag
{
    enum Enum : PxU32
    {
        eWELD_VERTICES = 1,
    };
};

struct PxMeshCookingHint
{
    enum Enum : int
    {
        eSIM_PERFORMANCE = 0,
        eCOOKING_PERFORMANCE = 1,
    };
};

struct PxCookingParams
{
    PxU32 targetPlatform = 0;
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    PxU32 meshPreprocessParams = 0;
    PxU32 meshWeldTolerance = 0;
    PxReal meshWeldToleranceValue = 0.0f;
    PxReal meshSizePerformanceTradeOff = 0.55f;
    explicit PxCookingParams(const PxTolerancesScale& s)
        : skinWidth(0.025f * s.length), areaTestEpsilon(0.06f * s.length * s.length), scale(s)
    {
    }
};

// Cooks into the kit's own format: a tag, a version, the counts, then the data (PhysicsKitMeshes.cpp).
class PxCooking : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxCooking"; }
    PxReal getScaleLength() const { return m_Params.scale.length; }
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params);
    // False (with the kit's report) for an invalid description or one the cooker cannot use.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, int* result = nullptr);

private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}
    PxCookingParams m_Params;
};

// Rigid-body extension functions.
struct PxRigidBodyExt
{
    // Keeps the mass; the mass frame and inertia come from the simulation shapes (all shapes with
    // includeNonSimShapes), the centre at massLocalPose when given.
    static bool setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    // A force at a world position: the force on the centre of mass and the torque about it. Modes force and
    // impulse only.
    static void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    // Linear velocity of the body's material at a world position: v + w x (position - centre of mass).
    static PxVec3 getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position);
    // Mass from the shapes' volume times the density, then as above.
    static bool updateMassAndInertia(PxRigidDynamic& body, PxReal density, const PxVec3* massLocalPose = nullptr,
                                     bool includeNonSimShapes = false);
    // Sweeps every shape of the body along the direction: the closest blocking hit and the index of its shape.
    static bool linearSweepSingle(PxRigidActor& body, PxScene& scene, const PxVec3& unitDirection, PxReal distance,
                                  PxU32 outputFlags, PxSweepHit& closestHit, PxU32& shapeIndex,
                                  const PxQueryFilterData& filterData = PxQueryFilterData(),
                                  PxQueryFilterCallback* filter = nullptr, const void* cache = nullptr,
                                  PxReal inflation = 0.0f);
    // Touching hits of all the body's shapes into the buffer (at most its size, overflow set past it) and the
    // closest blocking one; the number of touching hits written.
    static PxI32 linearSweepMultiple(PxRigidActor& body, PxScene& scene, const PxVec3& unitDirection, PxReal distance,
                                     PxU32 outputFlags, PxSweepHit* touchHits, PxU32* touchHitShapeIndices,
                                     PxU32 touchHitBufferSize, PxSweepHit& block, PxI32& blockingShapeIndex,
                                     bool& overflow, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                     PxQueryFilterCallback* filter = nullptr, const void* cache = nullptr,
                                     PxReal inflation = 0.0f);
};

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Platform/PhysicsKit/PhysicsKitVehicles.h"
