#include "Runtime/Physics/TerrainCollider.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <cmath>

using namespace PhysicsConversions;

namespace {
// Stored positions may be anything: far-off and NaN values are kept inside int before they are truncated.
int64_t TruncateToCell(float value)
{
    constexpr float kLimit = 1073741824.0f;
    if (!(value > -kLimit))
        return value == value ? -int64_t(kLimit) : 0;
    return value < kLimit ? int64_t(value) : int64_t(kLimit);
}

// 1 / size, computed in double; 0 where the size is 0, not finite, or too small for the inverse to be a float.
float Reciprocal(float size)
{
    const float inverse = size != 0.0f ? float(1.0 / double(size)) : 0.0f;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

void OnTerrainColliderTerrainChanged(Component* component, int, MessageData& data)
{
    // The terrain data is about to go: nothing may keep its height field or heightmap.
    if (data.GetInt() == 256)
        static_cast<TerrainCollider*>(component)->Cleanup();
}

void RebuildOnHeightmapChange(void* collider)
{
    static_cast<TerrainCollider*>(collider)->Create(nullptr);
}

bool IsTreeColliderKind(int classID)
{
    return classID == BoxCollider::kClassID || classID == SphereCollider::kClassID ||
           classID == CapsuleCollider::kClassID;
}

PxMaterial* FirstKitMaterial()
{
    PxMaterial* first = nullptr;
    return GetDynamicsSDK() && GetDynamicsSDK()->getMaterials(&first, 1, 0) == 1 ? first : nullptr;
}
} // namespace

TerrainCollider::TerrainCollider(int label, ObjectCreationMode mode) : Collider(label, mode)
{
    m_HeightmapLink.rebuild = &RebuildOnHeightmapChange;
    m_HeightmapLink.collider = this;
}

TerrainCollider::~TerrainCollider() = default;

void TerrainCollider::RegisterClass()
{
    RegisterDerivedClass<TerrainCollider, Collider>("TerrainCollider", false);
}

void TerrainCollider::InitializeClass()
{
    RegisterRenamedField("TerrainCollider", "m_EnableTreeColliders", "m_CreateTreeColliders");
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTerrainChanged, &OnTerrainColliderTerrainChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TerrainCollider)

int TerrainCollider::TreeGridSize(int treeCount)
{
    // The count and its root in single precision, the rounding up in double, as the grid has always been sized.
    const float root = std::sqrt(float(treeCount < 0 ? 0 : treeCount) * 0.015625f);
    return int(double(root) + 0.99999994);
}

int TerrainCollider::TreeCell(int grid, float x, float z)
{
    const int64_t cells = int64_t(grid) * int64_t(grid);
    if (cells <= 0)
        return 0;
    const int64_t cell = TruncateToCell(float(grid) * z) * grid + TruncateToCell(float(grid) * x);
    return int(cell < 0 ? 0 : cell >= cells ? cells - 1 : cell);
}

void TerrainCollider::SetIsTrigger(bool)
{
    ReportMessage("TerrainColliders can no longer act as triggers since Orbel 5.0", 0, "", __LINE__, kReportWarning, 0);
}

ColliderPose TerrainCollider::GetColliderPose(const Transform& transform) const
{
    ColliderPose pose;
    pose.position = transform.GetPosition();
    return pose;
}

PxTransform TerrainCollider::UnrotatedPose() const
{
    const Transform* transform = TransformOf(*this);
    const Vector3f position = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    return PxTransform(IsFinite(position) ? ToKit(position) : PxVec3(0, 0, 0));
}

Object* TerrainCollider::ResolveTerrainData() const
{
    return m_TerrainData.instanceID != 0 ? PPtr<Object>(m_TerrainData.instanceID).Resolve() : nullptr;
}

void TerrainCollider::SetTerrainData(int terrainDataInstanceID)
{
    if (terrainDataInstanceID == m_TerrainData.instanceID)
        return;
    m_TerrainData.instanceID = terrainDataInstanceID;
    Create(nullptr);
}

void TerrainCollider::Create(Rigidbody* ignore)
{
    Cleanup();
    Object* data = ResolveTerrainData();
    if (!data || !GetGameObjectPtr() || !IsActive() || !m_Enabled)
        return;
    TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    Heightmap* heightmap = terrain ? terrain->GetHeightmap(data) : nullptr;
    PxHeightField* field = heightmap ? terrain->GetHeightFieldShape(*heightmap) : nullptr;
    if (!field)
        return;
    Vector3f size(0, 0, 0), scale(0, 0, 0);
    terrain->GetHeightmapSize(*heightmap, size);
    terrain->GetHeightmapScale(*heightmap, scale);
    m_InverseSize = Vector3f(Reciprocal(size.x), Reciprocal(size.y), Reciprocal(size.z));
    // Rows along x, columns along z; a sample unit is a 32766th of the height range.
    ColliderGeometry geometry;
    geometry.type = PxGeometryType::eHEIGHTFIELD;
    geometry.sizes = PxVec3(scale.y / kMaxSample, scale.x, scale.z);
    geometry.mesh = field;
    CreateWithGeometry(geometry, ignore);
    if (!m_Shape)
        return;
    terrain->LinkTerrainCollider(*heightmap, m_HeightmapLink);
    if (m_EnableTreeColliders)
        CreateTreeColliders(*data, size);
}

void TerrainCollider::GatherTreePrototypeColliders(GameObject& prefab, dynamic_array<TreeColliderRecord>& records)
{
    ComponentPtrArray colliders;
    prefab.CollectComponentsInChildren(true, Collider::kClassID, colliders);
    const Transform* root = prefab.QueryTransform();
    for (Component* component : colliders) {
        auto* collider = static_cast<Collider*>(component);
        const GameObject* gameObject = collider->GetGameObjectPtr();
        if (!collider->GetEnabled() || !gameObject || !gameObject->IsActiveIgnoringCache())
            continue;
        if (!IsTreeColliderKind(collider->GetClassID())) {
            ReportMessage(
                FormatString("TerrainCollider: %s is not supported on terrain at the moment.", GetClassName(*collider))
                    .c_str(),
                0, "", __LINE__, kReportWarning, prefab.GetInstanceID());
            continue;
        }
        TreeColliderRecord record;
        record.classID = collider->GetClassID();
        record.collider = collider;
        record.layer = int32_t(gameObject->GetLayer());
        if (root && collider->GetRelativePose(*root, record.pose))
            records.push_back(record);
    }
}

void TerrainCollider::CreateTreeColliders(Object& terrainData, const Vector3f& size)
{
    TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    PxPhysics* physics = GetDynamicsSDK();
    PxScene* scene = GetDynamicsScene();
    if (!terrain || !physics || !scene)
        return;
    // Every prototype's records, one range of the list each.
    struct Range
    {
        size_t first, count;
    };
    dynamic_array<TreeColliderRecord> records(kMemTempAlloc);
    dynamic_array<Range> ranges(kMemTempAlloc);
    const int prototypes = terrain->GetTreePrototypeCount(&terrainData);
    for (int p = 0; p < prototypes; ++p) {
        const size_t first = records.size();
        Object* prefab = terrain->GetTreePrototypePrefab(&terrainData, p);
        if (prefab && IsDerivedFrom(*prefab, GameObject::kClassID))
            GatherTreePrototypeColliders(static_cast<GameObject&>(*prefab), records);
        ranges.push_back(Range{first, records.size() - first});
    }
    if (records.empty())
        return;

    const int trees = terrain->GetTreeInstanceCount(&terrainData);
    const int grid = TreeGridSize(trees);
    m_TreeActors.resize_initialized(size_t(grid) * size_t(grid), nullptr);
    const PxTransform pose = UnrotatedPose();
    PxMaterial* material = GetKitMaterial();
    if (!material)
        material = FirstKitMaterial();
    if (!material)
        return;
    for (int index = 0; index < trees; ++index) {
        Vector3f position;
        float width = 0, height = 0;
        int prototype = -1;
        // A tree of a prototype the data does not have, or placed nowhere, carries no colliders.
        if (!terrain->GetTreeInstance(&terrainData, index, position, width, height, prototype) || prototype < 0 ||
            prototype >= prototypes || !IsFinite(position) || !std::isfinite(width) || !std::isfinite(height))
            continue;
        PxRigidStatic*& actor = m_TreeActors[size_t(TreeCell(grid, position.x, position.z))];
        if (!actor) {
            actor = physics->createRigidStatic(pose);
            if (!actor) {
                ReportMessage("Could not create tree colliders. Maybe there are more trees than PhysX can handle?", 0,
                              "", __LINE__, kReportError, GetInstanceID());
                ReleaseTreeActors();
                return;
            }
            scene->addActor(*actor);
        }
        const Range& range = ranges[size_t(prototype)];
        const Vector3f offset(position.x * size.x, position.y * size.y, position.z * size.z);
        if (!AddTreeShapes(*actor, records.data() + range.first, range.count, Vector3f(width, height, width), offset,
                           *material)) {
            ReportMessage("Could not create tree colliders. Maybe there are more Trees than PhysX can handle?", 0, "",
                          __LINE__, kReportError, 0);
            ReleaseTreeActors();
            return;
        }
    }
}

bool TerrainCollider::AddTreeShapes(PxRigidStatic& actor, const TreeColliderRecord* records, size_t count,
                                    const Vector3f& scale, const Vector3f& offset, PxMaterial& material)
{
    for (size_t i = 0; i < count; ++i) {
        const TreeColliderRecord& record = records[i];
        const Vector3f position =
            offset + Vector3f(record.pose.p.x * scale.x, record.pose.p.y * scale.y, record.pose.p.z * scale.z);
        PxShape* shape = nullptr;
        if (record.classID == BoxCollider::kClassID) {
            const PxVec3 half = static_cast<const BoxCollider*>(record.collider)->GetGlobalExtents(scale);
            shape = actor.createShape(PxBoxGeometry(half.x, half.y, half.z), material);
        } else if (record.classID == CapsuleCollider::kClassID) {
            const PxVec3 extents = static_cast<const CapsuleCollider*>(record.collider)->GetGlobalExtents(scale);
            shape = actor.createShape(PxCapsuleGeometry(extents.x, extents.y * 0.5f), material);
        } else {
            shape = actor.createShape(
                PxSphereGeometry(static_cast<const SphereCollider*>(record.collider)->GetGlobalRadius(scale)),
                material);
        }
        if (!shape)
            return false;
        // The tree's own rotation is not applied, only the prototype's collider orientation.
        shape->setLocalPose(PxTransform(ToKit(position), record.pose.q));
        shape->setFlags(m_Shape->getFlags());
        shape->setContactOffset(m_Shape->getContactOffset());
        shape->setRestOffset(m_Shape->getRestOffset());
        shape->userData = m_Shape->userData;
        PxFilterData simulation = m_Shape->getSimulationFilterData();
        PxFilterData query = m_Shape->getQueryFilterData();
        simulation.word0 = (simulation.word0 & ~0xFFu) | (PxU32(record.layer) & 0xFFu);
        query.word0 = (query.word0 & ~0xFFu) | (PxU32(record.layer) & 0xFFu);
        shape->setSimulationFilterData(simulation);
        shape->setQueryFilterData(query);
    }
    return true;
}

void TerrainCollider::ReleaseTreeActors()
{
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor)
            actor->release();
    m_TreeActors.clear_dealloc();
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeActors();
    m_HeightmapLink.node.Unlink();
}

void TerrainCollider::SyncStaticPose()
{
    const PxTransform pose = UnrotatedPose();
    // A terrain collider under a body moves with the body: only its own static actor is placed here.
    if (m_Shape && !m_Shape->getActor()->userData)
        m_Shape->getActor()->setGlobalPose(pose, true);
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor)
            actor->setGlobalPose(pose, true);
}

void TerrainCollider::TransformChanged(uint32_t flags)
{
    Collider::TransformChanged(flags);
    if (m_Shape)
        SyncStaticPose();
}
