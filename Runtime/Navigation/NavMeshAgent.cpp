#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavComponentHelpers.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMaxAgentSpeed = 1e15f;
constexpr float kAgentTwoPi = 6.28318530717958647692f;
const float kAgentInfinity = std::numeric_limits<float>::infinity();

void ReportNotPlaced(const char* operation)
{
    const EngineString message =
        FormatString("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation);
    ReportMessage(message.c_str(), 0, "", 0, kReportError);
}

// Comparisons let NaN fall to the floor.
float AtLeastZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}

CrowdManager* ManagerCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager ? manager->GetCrowd() : nullptr;
}

const TiledNavMesh* ManagerMesh()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager ? manager->GetMesh() : nullptr;
}

void OnAgentTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(component)->OnTransformChanged(data.GetInt());
}

// The link record of a connection the mesh knows; false when it does not.
bool FillLinkRecord(const TiledNavMesh& mesh, PolyRef ref, OffMeshLinkDataRecord& data)
{
    const OffMeshConnection* connection = mesh.GetOffMeshConnectionByRef(ref);
    if (!connection)
        return false;
    data.valid = 1;
    data.activated = connection->flags != 0 ? 1 : 0;
    data.instanceID = int32_t(connection->userID);
    data.linkType = connection->linkType;
    return true;
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NavMeshAgent)

void NavMeshAgent::RegisterClass()
{
    RegisterDerivedClass<NavMeshAgent, Behaviour>("NavMeshAgent", false);
}

void NavMeshAgent::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnAgentTransformChanged, kMessageParameterInt);
}

// ---- Component operations ----

NavMeshAgent::~NavMeshAgent()
{
    RemoveFromManager();
}

void NavMeshAgent::Reset()
{
    Behaviour::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_CachedYaw = kAgentInfinity;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_RememberedLinkOwner = 0;
    m_RememberedLink = 0;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_UpdateFlags = kUpdatePosition | kUpdateRotation;
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    avoidancePriority = std::clamp(avoidancePriority, 0, 99);
    m_Speed = std::min(AtLeastZero(m_Speed), kMaxAgentSpeed);
    m_StoppingDistance = AtLeastZero(m_StoppingDistance);
    m_Acceleration = AtLeastZero(m_Acceleration);
    m_AngularSpeed = AtLeastZero(m_AngularSpeed);
    m_Height = AtLeastNavMinSize(m_Height);
    m_Radius = AtLeastNavMinSize(m_Radius);
}

void NavMeshAgent::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    CheckConsistency();
    if (IsPlaced())
        if (CrowdManager* crowd = ManagerCrowd())
            crowd->UpdateAgentParameters(m_CrowdHandle, BuildCrowdAgentParams());
}

void NavMeshAgent::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager)
        return;
    manager->RegisterAgent(this, m_ManagerIndex);
    AddToCrowd();
}

void NavMeshAgent::RemoveFromManager()
{
    LeaveCrowd();
    if (NavMeshManager* manager = GetNavMeshManager(); manager && m_ManagerIndex != -1)
        manager->UnregisterAgent(m_ManagerIndex);
}

void NavMeshAgent::LeaveCrowd()
{
    if (!IsPlaced())
        return;
    if (CrowdManager* crowd = ManagerCrowd())
        crowd->RemoveAgent(m_CrowdHandle);
    m_CrowdHandle = -1;
}

CrowdAgentParams NavMeshAgent::BuildCrowdAgentParams() const
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = NavComponentTransform(*this))
        scale = transform->GetLossyScale();
    const float sx = std::fabs(scale.x), sy = std::fabs(scale.y), sz = std::fabs(scale.z);
    CrowdAgentParams params;
    params.radius = std::max(m_Radius * std::max(sx, sz), kNavMinComponentSize);
    params.height = std::max(m_Height * sy, kNavMinComponentSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.areaMask = m_WalkableMask;
    params.priority = uint8_t(99 - avoidancePriority);
    params.obstacleAvoidanceType = uint8_t(m_ObstacleAvoidanceType);
    params.updateFlags = 0;
    if (m_ObstacleAvoidanceType != 0)
        params.updateFlags |= CrowdAgentParams::kObstacleAvoidance;
    if (m_AutoTraverseOffMeshLink)
        params.updateFlags |= CrowdAgentParams::kAutoTraverseOffMeshLink;
    if (m_AutoBraking)
        params.updateFlags |= CrowdAgentParams::kAutoBraking;
    if (m_AutoRepath)
        params.updateFlags |= CrowdAgentParams::kAutoRepath;
    return params;
}

Vector3f NavMeshAgent::GetFootPoint() const
{
    const Transform* transform = NavComponentTransform(*this);
    return transform ? transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)) : Vector3f();
}

void NavMeshAgent::AddToCrowd()
{
    if (!GetEnabled() || IsPlaced())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = manager ? manager->GetCrowd() : nullptr;
    if (!manager || !manager->GetMesh() || !crowd) {
        ReportMessage("Failed to create agent because there is no valid NavMesh", 0, "", 0, kReportWarning);
        return;
    }
    if (!NavComponentTransform(*this))
        return;
    int handle = -1;
    if (!crowd->AddAgent(GetFootPoint(), BuildCrowdAgentParams(), &handle)) {
        ReportMessage("Failed to create agent because it is not close enough to the NavMesh", 0, "", 0, kReportWarning,
                      GetInstanceID());
        return;
    }
    m_CrowdHandle = handle;
    m_CachedYaw = kAgentInfinity;
    float costs[NavMeshAreas::kAreaCount];
    const NavMeshAreas* areas = GetNavMeshAreas();
    for (int area = 0; area < NavMeshAreas::kAreaCount; ++area)
        costs[area] = areas ? areas->GetAreaCost(area) : 1.0f;
    crowd->SetAgentAreaCosts(m_CrowdHandle, costs, NavMeshAreas::kAreaCount);
}

void NavMeshAgent::FitToRendererBounds()
{
    AABB bounds;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject && GetRendererBoundsInLocalSpace(*gameObject, bounds)) {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        m_Radius = std::max(e.x + c.x, e.z + c.z);
        m_Height = 2.0f * (e.y + c.y);
        ApplyParams();
        SetBaseOffset(e.y + c.y);
        return;
    }
    m_Radius = 0.5f;
    m_Height = 2.0f;
    ApplyParams();
    SetBaseOffset(0.0f);
}

void NavMeshAgent::ApplyParams()
{
    CheckConsistency();
    if (IsPlaced())
        if (CrowdManager* crowd = ManagerCrowd())
            crowd->UpdateAgentParameters(m_CrowdHandle, BuildCrowdAgentParams());
}

// ---- Per frame ----

void NavMeshAgent::OnTransformChanged(int flags)
{
    CrowdManager* crowd = IsPlaced() ? ManagerCrowd() : nullptr;
    if (!crowd)
        return;
    if (GetUpdatePosition() && (flags & kPositionChanged))
        crowd->SetAgentPosition(m_CrowdHandle, GetFootPoint());
    if (GetUpdateRotation() && (flags & kRotationChanged))
        m_CachedYaw = kAgentInfinity;
    if (flags & kScaleChanged) {
        CheckConsistency();
        crowd->UpdateAgentParameters(m_CrowdHandle, BuildCrowdAgentParams());
    }
}

int NavMeshAgent::WriteBack(float dt, Transform** transformOut)
{
    Transform* transform = NavComponentTransform(*this);
    *transformOut = transform;
    const CrowdManager* crowd = IsPlaced() ? ManagerCrowd() : nullptr;
    if (!crowd || !transform)
        return 0;
    int flags = 0;
    if (GetUpdatePosition()) {
        const Vector3f& npos = crowd->GetAgent(m_CrowdHandle).npos;
        transform->SetPositionWithoutNotification(
            transform->GetPositionForLocalPoint(npos, Vector3f(0.0f, -m_BaseOffset, 0.0f)));
        flags |= kPositionChanged;
    }
    if (GetUpdateRotation()) {
        UpdateRotation(dt, *transform);
        flags |= kRotationChanged;
    }
    return flags;
}

void NavMeshAgent::UpdateRotation(float dt, Transform& transform)
{
    if (m_CachedYaw == kAgentInfinity)
        m_CachedYaw = QuaternionToEuler(transform.GetRotation(), kOrderZXY).y;
    const Vector3f& v = ManagerCrowd()->GetAgent(m_CrowdHandle).vel;
    const float s2 = v.x * v.x + v.z * v.z;
    if (s2 > 0.001f) {
        const float target = std::atan2(v.x, v.z);
        float d = target - m_CachedYaw;
        d -= kAgentTwoPi * std::floor(d / kAgentTwoPi);
        if (d > kAgentTwoPi * 0.5f)
            d -= kAgentTwoPi;
        const float maxStep =
            std::min(m_AngularSpeed / 360.0f * kAgentTwoPi, (std::sqrt(s2) + 1.0f) * std::fabs(d)) * dt;
        m_CachedYaw += std::copysign(std::min(std::fabs(d), maxStep), d);
    }
    // Written also when the agent does not turn: pitch and roll always go.
    transform.SetRotationWithoutNotification(
        Quaternionf(0.0f, std::sin(m_CachedYaw * 0.5f), 0.0f, std::cos(m_CachedYaw * 0.5f)));
}

// ---- Script side ----

CrowdManager* NavMeshAgent::PlacedCrowd(const char* operation) const
{
    CrowdManager* crowd = IsPlaced() ? ManagerCrowd() : nullptr;
    if (!crowd && operation)
        ReportNotPlaced(operation);
    return crowd;
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    CrowdManager* crowd = PlacedCrowd("SetDestination");
    return crowd && crowd->RequestMoveTarget(m_CrowdHandle, target);
}

Vector3f NavMeshAgent::GetDestination() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd ? crowd->GetAgentDestination(m_CrowdHandle) : Vector3f(kAgentInfinity, kAgentInfinity, kAgentInfinity);
}

Vector3f NavMeshAgent::GetVelocity() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd ? crowd->GetAgent(m_CrowdHandle).actualVel : Vector3f();
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (CrowdManager* crowd = PlacedCrowd(nullptr))
        crowd->SetAgentVelocity(m_CrowdHandle, velocity);
}

Vector3f NavMeshAgent::GetNextPosition() const
{
    const Transform* transform = NavComponentTransform(*this);
    if (!transform)
        return Vector3f();
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    if (!crowd)
        return transform->GetPosition();
    return transform->GetPositionForLocalPoint(crowd->GetAgent(m_CrowdHandle).npos,
                                               Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::MoveTransformToCrowdPosition(float baseOffset)
{
    Transform* transform = NavComponentTransform(*this);
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    if (transform && crowd && GetUpdatePosition())
        transform->SetPositionForLocalPoint(crowd->GetAgent(m_CrowdHandle).npos, Vector3f(0.0f, -baseOffset, 0.0f));
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    CrowdManager* crowd = PlacedCrowd(nullptr);
    const Transform* transform = NavComponentTransform(*this);
    if (!crowd || !transform)
        return;
    crowd->MoveAgentAlongSurface(m_CrowdHandle,
                                 transform->GetPositionForLocalPoint(position, Vector3f(0.0f, m_BaseOffset, 0.0f)));
    MoveTransformToCrowdPosition(m_BaseOffset);
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    if (crowd)
        return crowd->GetAgentSteeringTarget(m_CrowdHandle);
    const Transform* transform = NavComponentTransform(*this);
    return transform ? transform->GetPosition() : Vector3f();
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd ? crowd->GetAgent(m_CrowdHandle).nvel : Vector3f();
}

float NavMeshAgent::GetRemainingDistance() const
{
    const CrowdManager* crowd = PlacedCrowd("GetRemainingDistance");
    return crowd ? crowd->GetAgentRemainingDistance(m_CrowdHandle) : kAgentInfinity;
}

void NavMeshAgent::SetBaseOffset(float offset)
{
    m_BaseOffset = offset;
    MoveTransformToCrowdPosition(offset);
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd && crowd->GetAgent(m_CrowdHandle).state == CrowdAgent::kStateOffMesh;
}

bool NavMeshAgent::HasPath() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd && crowd->AgentHasPath(m_CrowdHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd && (crowd->GetAgent(m_CrowdHandle).flags & CrowdAgent::kInRequestList) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    const TiledNavMesh* mesh = ManagerMesh();
    if (!crowd || !mesh)
        return false;
    const uint32_t stamp = crowd->GetAgent(m_CrowdHandle).corridor.GetStamp();
    return stamp == 0 || stamp != mesh->GetChangeStamp();
}

int NavMeshAgent::GetPathStatus() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    if (!crowd || !crowd->GetAgent(m_CrowdHandle).corridor.IsValid())
        return 2;
    return crowd->GetAgent(m_CrowdHandle).corridor.IsPartial() ? 1 : 0;
}

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    return crowd ? crowd->GetAgent(m_CrowdHandle).corridor.GetTarget() : GetNextPosition();
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    LeaveCrowd();
    if (Transform* transform = NavComponentTransform(*this))
        transform->SetPosition(position);
    AddToCrowd();
    return IsPlaced();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    CrowdManager* crowd = PlacedCrowd("Move");
    if (!crowd)
        return;
    crowd->MoveAgentAlongSurface(m_CrowdHandle, crowd->GetAgent(m_CrowdHandle).npos + offset);
    MoveTransformToCrowdPosition(m_BaseOffset);
}

void NavMeshAgent::Stop()
{
    if (CrowdManager* crowd = PlacedCrowd("Stop"))
        crowd->SetAgentStopped(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    if (CrowdManager* crowd = PlacedCrowd("Resume"))
        crowd->SetAgentStopped(m_CrowdHandle, false);
}

void NavMeshAgent::ResetPath()
{
    if (CrowdManager* crowd = PlacedCrowd("ResetPath"))
        crowd->ResetMoveTarget(m_CrowdHandle);
}

bool NavMeshAgent::SetPath(const NavMeshPathRecord& path)
{
    CrowdManager* crowd = PlacedCrowd("SetPath");
    if (!crowd)
        return false;
    if (path.status != NavMeshPathRecord::kInvalid && !path.polygons.empty()) {
        const int count = path.polygons.size() > size_t(INT32_MAX) ? INT32_MAX : int(path.polygons.size());
        crowd->SetAgentPath(m_CrowdHandle, path.source, path.destination, path.polygons.data(), count,
                            path.status == NavMeshPathRecord::kPartial);
        return crowd->GetAgent(m_CrowdHandle).corridor.GetLastPoly() == path.polygons[size_t(count - 1)];
    }
    crowd->ResetMoveTarget(m_CrowdHandle);
    return false;
}

void NavMeshAgent::CopyPathTo(NavMeshPathRecord& path) const
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    if (!crowd) {
        path.polygons.resize_uninitialized(0);
        path.status = NavMeshPathRecord::kInvalid;
        return;
    }
    const PathCorridor& corridor = crowd->GetAgent(m_CrowdHandle).corridor;
    const size_t count = size_t(corridor.GetPathCount());
    path.polygons.reserve((count + 31) / 32 * 32);
    path.polygons.assign(corridor.GetPath(), corridor.GetPath() + count);
    path.source = corridor.GetPos();
    path.destination = corridor.GetTarget();
    path.status = GetPathStatus();
}

bool NavMeshAgent::FindClosestEdge(NavSurfaceHit& hit) const
{
    const CrowdManager* crowd = PlacedCrowd("DistanceToEdge");
    if (!crowd)
        return false;
    return GetNavMeshManager()->FindClosestEdge(hit, crowd->GetAgent(m_CrowdHandle).corridor.GetPos(),
                                                crowd->GetAgentFilter(m_CrowdHandle));
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavSurfaceHit& hit) const
{
    const CrowdManager* crowd = PlacedCrowd("Raycast");
    if (!crowd)
        return false;
    return GetNavMeshManager()->Raycast(hit, crowd->GetAgent(m_CrowdHandle).corridor.GetPos(), target,
                                        crowd->GetAgentFilter(m_CrowdHandle));
}

bool NavMeshAgent::CalculatePath(const Vector3f& target, NavMeshPathRecord& path) const
{
    const CrowdManager* crowd = PlacedCrowd("CalculatePolygonPath");
    if (!crowd || !std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return false;
    return GetNavMeshManager()->CalculatePolygonPath(path, crowd->GetAgent(m_CrowdHandle).corridor.GetPos(), target,
                                                     crowd->GetAgentFilter(m_CrowdHandle)) > 0;
}

uint32_t NavMeshAgent::GetCurrentPolygonFlags() const
{
    const CrowdManager* crowd = ManagerCrowd();
    const TiledNavMesh* mesh = ManagerMesh();
    if (!crowd || !mesh)
        return 0;
    const CrowdAgent& agent = crowd->GetAgent(m_CrowdHandle);
    if (agent.state == CrowdAgent::kStateOffMesh)
        return mesh->GetPolyFlags(crowd->GetAgentAnimation(m_CrowdHandle).polyRef);
    return mesh->GetPolyFlags(agent.corridor.GetFirstPoly());
}

bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, NavSurfaceHit& hit) const
{
    const CrowdManager* crowd = PlacedCrowd("SamplePathPosition");
    if (!crowd)
        return false;
    const NavMeshManager& manager = *GetNavMeshManager();
    const CrowdAgent& agent = crowd->GetAgent(m_CrowdHandle);
    if (agent.ncorners == 0 || !(maxDistance > 0.0f)) {
        hit = {agent.npos, Vector3f(), 0.0f, int32_t(GetCurrentPolygonFlags()), 0};
        return false;
    }
    QueryFilter filter = crowd->GetAgentFilter(m_CrowdHandle);
    filter.includeFlags &= uint32_t(areaMask);
    const PathCorridor& corridor = agent.corridor;
    if ((manager.GetMesh()->GetPolyFlags(corridor.GetFirstPoly()) & filter.includeFlags) == 0) {
        hit = {corridor.GetPos(), Vector3f(), 0.0f, int32_t(GetCurrentPolygonFlags()), 1};
        return true;
    }
    Vector3f from = corridor.GetPos();
    float walked = 0.0f;
    for (int corner = 0; corner < agent.ncorners; ++corner) {
        Vector3f to = agent.cornerVerts[corner];
        const float length = Magnitude(to - from);
        const float remaining = maxDistance - walked;
        const bool last = length >= remaining;
        if (last && length > 0.0f)
            to = from + (to - from) * (remaining / length);
        if (manager.Raycast(hit, from, to, filter)) {
            hit.distance += walked;
            return true;
        }
        if (last) {
            hit.distance = maxDistance;
            return false;
        }
        from = to;
        walked += length;
    }
    return false;
}

void NavMeshAgent::SetAreaCost(uint32_t area, float cost)
{
    CrowdManager* crowd = PlacedCrowd("SetAreaCost");
    if (!crowd)
        return;
    if (area >= 32) {
        ReportMessage("Area index out of bounds", 0, "", 0, kReportError);
        return;
    }
    crowd->SetAgentAreaCost(m_CrowdHandle, int(area), cost);
}

float NavMeshAgent::GetAreaCost(uint32_t area) const
{
    const CrowdManager* crowd = PlacedCrowd("GetAreaCost");
    if (!crowd)
        return 0.0f;
    if (area >= 32) {
        ReportMessage("Area index out of bounds", 0, "", 0, kReportError);
        return 0.0f;
    }
    return crowd->GetAgentFilter(m_CrowdHandle).areaCost[area];
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (CrowdManager* crowd = PlacedCrowd("CompleteOffMeshLink"))
        crowd->CompleteOffMeshLink(m_CrowdHandle, true);
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool active)
{
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    NavMeshManager* manager = GetNavMeshManager();
    if (!crowd || !manager || !manager->GetMesh() || crowd->GetAgent(m_CrowdHandle).state != CrowdAgent::kStateOffMesh)
        return;
    if (!active) {
        m_RememberedLink = crowd->GetAgentAnimation(m_CrowdHandle).polyRef;
        uint32_t userID = 0;
        manager->GetMesh()->GetOffMeshConnectionUserID(m_RememberedLink, &userID);
        m_RememberedLinkOwner = int32_t(userID);
    }
    Object* owner = m_RememberedLinkOwner != 0 ? LoadObjectByInstanceID(m_RememberedLinkOwner) : nullptr;
    if (owner && IsDerivedFrom(*owner, OffMeshLink::kClassID))
        static_cast<OffMeshLink*>(owner)->SetActivated(active);
    else
        manager->SetOffMeshConnectionActive(m_RememberedLink, active);
    if (active) {
        m_RememberedLinkOwner = 0;
        m_RememberedLink = 0;
    }
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkDataRecord& data) const
{
    data = OffMeshLinkDataRecord();
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    const TiledNavMesh* mesh = ManagerMesh();
    if (!crowd || !mesh || crowd->GetAgent(m_CrowdHandle).state != CrowdAgent::kStateOffMesh)
        return false;
    const CrowdAgentAnimation& animation = crowd->GetAgentAnimation(m_CrowdHandle);
    if (!FillLinkRecord(*mesh, animation.polyRef, data))
        return false;
    data.start = animation.startPos;
    data.end = animation.endPos;
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkDataRecord& data) const
{
    data = OffMeshLinkDataRecord();
    const CrowdManager* crowd = PlacedCrowd(nullptr);
    const TiledNavMesh* mesh = ManagerMesh();
    if (!crowd || !mesh)
        return false;
    const PathCorridor& corridor = crowd->GetAgent(m_CrowdHandle).corridor;
    if (!corridor.IsValid())
        return false;
    for (int index = 1; index < corridor.GetPathCount(); ++index) {
        const PolyRef ref = corridor.GetPath()[index];
        if (DecodePolyKind(ref) != kPolyRefOffMesh)
            continue;
        if (!FillLinkRecord(*mesh, ref, data) || NavStatusFailed(mesh->GetOffMeshConnectionEndPoints(
                                                     corridor.GetPath()[index - 1], ref, &data.start, &data.end))) {
            data = OffMeshLinkDataRecord();
            return false;
        }
        return true;
    }
    return false;
}

void NavMeshAgent::SetUpdatePosition(bool update)
{
    m_UpdateFlags = uint8_t(update ? (m_UpdateFlags | kUpdatePosition) : (m_UpdateFlags & ~kUpdatePosition));
}

void NavMeshAgent::SetUpdateRotation(bool update)
{
    if (update == GetUpdateRotation())
        return;
    m_UpdateFlags = uint8_t(update ? (m_UpdateFlags | kUpdateRotation) : (m_UpdateFlags & ~kUpdateRotation));
    if (update)
        m_CachedYaw = kAgentInfinity;
}

// ---- Parameter setters ----

#define NAV_AGENT_PARAMETER_SETTER(Name, Type, field)                                                                  \
    void NavMeshAgent::Set##Name(Type value)                                                                           \
    {                                                                                                                  \
        field = value;                                                                                                 \
        ApplyParams();                                                                                                 \
    }

NAV_AGENT_PARAMETER_SETTER(StoppingDistance, float, m_StoppingDistance)
NAV_AGENT_PARAMETER_SETTER(Speed, float, m_Speed)
NAV_AGENT_PARAMETER_SETTER(AngularSpeed, float, m_AngularSpeed)
NAV_AGENT_PARAMETER_SETTER(Acceleration, float, m_Acceleration)
NAV_AGENT_PARAMETER_SETTER(Radius, float, m_Radius)
NAV_AGENT_PARAMETER_SETTER(Height, float, m_Height)
NAV_AGENT_PARAMETER_SETTER(AvoidancePriority, int, avoidancePriority)
NAV_AGENT_PARAMETER_SETTER(ObstacleAvoidanceType, int, m_ObstacleAvoidanceType)
NAV_AGENT_PARAMETER_SETTER(WalkableMask, uint32_t, m_WalkableMask)
NAV_AGENT_PARAMETER_SETTER(AutoTraverseOffMeshLink, bool, m_AutoTraverseOffMeshLink)
NAV_AGENT_PARAMETER_SETTER(AutoBraking, bool, m_AutoBraking)
NAV_AGENT_PARAMETER_SETTER(AutoRepath, bool, m_AutoRepath)

#undef NAV_AGENT_PARAMETER_SETTER
