// The per-agent steps of the crowd's update: path repair, neighbours and walls, corners and steering, velocity
// planning and integration, collisions, movement on the surface and the crossing of off-mesh links.
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kMaxValidityChecks = 8;
constexpr int kRepairLookAhead = 20;
constexpr int kMaxRepairIterations = 128;
constexpr int kMaxRepairPolys = 128;
constexpr int kMaxNeighbourCandidates = 64;
constexpr int kCollisionPasses = 4;
constexpr float kNoEnd = std::numeric_limits<float>::infinity();

float FlatDistanceSqr(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

float FlatDistance(const Vector3f& a, const Vector3f& b)
{
    return std::sqrt(FlatDistanceSqr(a, b));
}

// 0.5 for equal priority, 1 when the other one's is higher, 0 when lower.
float PriorityFactor(uint8_t own, uint8_t other)
{
    return other == own ? 0.5f : (other > own ? 1.0f : 0.0f);
}

Vector3f HorizontalNormalized(Vector3f v)
{
    v.y = 0.0f;
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : v;
}

float RemainingDistance(const CrowdAgent& agent)
{
    if (agent.ncorners > 0 && (agent.cornerFlags[agent.ncorners - 1] & kStraightPathEnd)) {
        float distance = Magnitude(agent.cornerVerts[0] - agent.npos);
        for (int i = 1; i < agent.ncorners; ++i)
            distance += Magnitude(agent.cornerVerts[i] - agent.cornerVerts[i - 1]);
        return distance;
    }
    if (agent.ncorners == 0 && agent.corridor.GetPathCount() == 1)
        return Magnitude(agent.corridor.GetTarget() - agent.npos);
    return kNoEnd;
}

ObstacleCapsule CapsuleOf(const CrowdObstacle& obstacle)
{
    ObstacleCapsule capsule;
    capsule.center = obstacle.center;
    capsule.extents = obstacle.extents;
    capsule.axisX = obstacle.axisX;
    capsule.axisY = obstacle.axisY;
    capsule.axisZ = obstacle.axisZ;
    return capsule;
}

void BoxCornersOf(const CrowdObstacle& obstacle, Vector3f corners[8])
{
    OrientedBoxCorners(corners, obstacle.center, obstacle.extents, obstacle.axisX, obstacle.axisY, obstacle.axisZ);
}
} // namespace

float CrowdManager::GetAgentRemainingDistance(int handle) const
{
    const CrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == CrowdAgent::kStateOffMesh)
        return kNoEnd;
    return agent.remainingDistance >= 0.0f ? agent.remainingDistance : RemainingDistance(agent);
}

// ---- Validity ----

void CrowdManager::ValidityStage(int first, int count, NavMeshQuery& query)
{
    for (int index = first; index < first + count; ++index) {
        const int slot = m_ActiveAgents[size_t(index)];
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == CrowdAgent::kStateOffMesh)
            continue;
        CheckPathValidity(slot, query);
        CheckReplan(agent);
    }
}

void CrowdManager::RunValidityStep(int handle)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    if (!m_Query || agent.state == CrowdAgent::kStateOffMesh)
        return;
    CheckPathValidity(handle, *m_Query);
    CheckReplan(agent);
}

void CrowdManager::ResetAfterFailedRepair(CrowdAgent& agent, PolyRef first)
{
    if (first)
        agent.corridor.Reset(first, agent.npos);
    else
        agent.corridor.ResetToNone();
    agent.boundary.Reset();
    agent.flags = uint8_t((agent.flags | CrowdAgent::kRepathRequested) & ~CrowdAgent::kInRequestList);
    agent.remainingDistance = -1.0f;
    agent.ncorners = 0;
    agent.neighbourCount = 0;
    agent.targetRef = 0;
    agent.state = CrowdAgent::kStateInvalid;
    agent.dvel = Vector3f(0, 0, 0);
}

// Keeps the corridor on polygons the agent may enter: a polygon it may no longer enter is searched around, looking
// a little way ahead for where the corridor becomes passable again.
void CrowdManager::CheckPathValidity(int slot, NavMeshQuery& query)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    const QueryFilter& filter = m_Filters[size_t(slot)];
    PathCorridor& corridor = agent.corridor;
    const PolyRef* path = corridor.GetPath();
    const int count = corridor.GetPathCount();
    auto passes = [&](PolyRef ref) { return ref != 0 && filter.Passes(*m_Mesh, ref); };

    PolyRef first = corridor.GetFirstPoly();
    int invalid = -1;
    if (!passes(first)) {
        PolyRef nearest = 0;
        Vector3f point;
        query.FindNearestPoly(agent.npos, m_Extents, filter, &nearest, &point);
        if (nearest == 0) {
            ResetAfterFailedRepair(agent, 0);
            return;
        }
        first = nearest;
        agent.npos = point;
        invalid = 0;
    } else {
        for (int k = 1; k < std::min(count, kMaxValidityChecks); ++k) {
            if (!passes(path[k])) {
                invalid = k;
                break;
            }
        }
        if (invalid < 0)
            return;
    }

    const int kept = std::max(invalid - 1, 0);
    const int lookEnd = std::min(invalid + kRepairLookAhead + 1, count);
    int passable = -1;
    for (int k = invalid + 1; k < lookEnd; ++k) {
        if (passes(path[k])) {
            passable = k;
            break;
        }
    }
    PolyRef endRef = 0;
    Vector3f endPos = corridor.GetTarget();
    int resume = invalid;
    if (passable < 0) {
        if (lookEnd < count) {
            if (kept == 0)
                ResetAfterFailedRepair(agent, first);
            return;
        }
        query.FindNearestPoly(corridor.GetTarget(), m_Extents, filter, &endRef, &endPos);
        if (endRef == 0) {
            if (kept == 0)
                ResetAfterFailedRepair(agent, first);
            return;
        }
        resume = count - 1;
    } else {
        endRef = path[passable];
        resume = passable;
    }

    PolyRef startRef = first;
    Vector3f startPos = agent.npos;
    if (kept > 0) {
        startRef = path[kept];
        query.ClosestPointOnPoly(startRef, agent.npos, &startPos);
    }
    const bool partial = corridor.IsPartial();
    if (startRef == endRef) {
        corridor.SetCorridor(endPos, query, &startRef, 1, partial);
        return;
    }
    PolyRef found[kMaxRepairPolys];
    int foundCount = 0;
    NavStatus status = query.InitSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
    if (!NavStatusFailed(status))
        status = query.UpdateSlicedFindPath(kMaxRepairIterations, nullptr);
    if (!NavStatusFailed(status))
        status = query.FinalizeSlicedFindPath(&foundCount);
    if (!NavStatusFailed(status) && !(status & StatusPartialResult))
        status = query.GetPath(found, &foundCount, kMaxRepairPolys);
    if (NavStatusFailed(status) || (status & StatusPartialResult) || foundCount < 1) {
        ResetAfterFailedRepair(agent, first);
        return;
    }

    // first, the kept polygons, the detour, then the rest of the old corridor.
    std::vector<PolyRef, stl_allocator<PolyRef, kMemAI>> repaired;
    repaired.reserve(size_t(kept + foundCount + (count - resume)));
    repaired.push_back(first);
    repaired.insert(repaired.end(), path + 1, path + kept + 1);
    repaired.insert(repaired.end(), found + 1, found + foundCount);
    repaired.insert(repaired.end(), path + resume + 1, path + count);
    if (int(repaired.size()) < kMaxValidityChecks && (agent.params.updateFlags & CrowdAgentParams::kAutoRepath) &&
        repaired.back() != corridor.GetLastPoly())
        agent.flags |= CrowdAgent::kRepathRequested;
    if (invalid == 0 && first != corridor.GetFirstPoly())
        corridor.SetPos(agent.npos);
    corridor.SetCorridor(endPos, query, repaired.data(), int(repaired.size()), partial);
}

void CrowdManager::CheckReplan(CrowdAgent& agent) const
{
    const uint8_t wanted = CrowdAgent::kHasMoveTarget;
    if (!(agent.flags & wanted) || !(agent.params.updateFlags & CrowdAgentParams::kAutoRepath))
        return;
    const PathCorridor& corridor = agent.corridor;
    if (!corridor.IsValid()) {
        agent.flags |= CrowdAgent::kRepathRequested;
        return;
    }
    if (corridor.IsPartial() && corridor.IsStale() && agent.ncorners > 0 && (agent.cornerFlags[0] & kStraightPathEnd) &&
        FlatDistance(agent.npos, agent.cornerVerts[0]) < agent.params.radius)
        agent.flags |= CrowdAgent::kRepathRequested;
}

// ---- Neighbours and walls ----

void CrowdManager::NeighbourStage(int first, int count, NavMeshQuery& query)
{
    for (int index = first; index < first + count; ++index)
        FindNeighbours(index);
    for (int index = first; index < first + count; ++index)
        UpdateWallBoundary(m_ActiveAgents[size_t(index)], query);
}

void CrowdManager::FindNeighbours(int activeIndex)
{
    CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(activeIndex)])];
    agent.neighbourCount = 0;
    if (agent.state == CrowdAgent::kStateOffMesh || !(agent.params.updateFlags & CrowdAgentParams::kObstacleAvoidance))
        return;
    const CrowdAgentParams& params = agent.params;
    const float range = params.maxSpeed * m_Horizon + params.radius;
    uint16_t ids[kMaxNeighbourCandidates];
    const int found = m_Grid.QueryItems(agent.npos.x - range, agent.npos.z - range, agent.npos.x + range,
                                        agent.npos.z + range, ids, kMaxNeighbourCandidates);
    const float speed = Magnitude(agent.dvel);
    const bool moving = speed > 0.01f;
    const float dirX = moving ? agent.dvel.x / speed : 0.0f;
    const float dirZ = moving ? agent.dvel.z / speed : 0.0f;
    const int agents = int(m_Snapshot.size());
    const int obstacles = int(m_ActiveObstacles.size());
    for (int i = 0; i < found; ++i) {
        const int id = ids[i];
        Vector3f position, velocity;
        float radius, low, high;
        if (id < agents) {
            const AgentSnapshot& other = m_Snapshot[size_t(id)];
            if (id == activeIndex || other.priority < params.priority)
                continue;
            position = other.npos;
            velocity = other.vel;
            radius = other.radius;
            low = other.npos.y;
            high = other.npos.y + other.height;
        } else if (id - agents < obstacles) {
            const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(id - agents)])];
            position = obstacle.center;
            velocity = obstacle.velocity;
            radius = std::sqrt(obstacle.bounds.x * obstacle.bounds.x + obstacle.bounds.z * obstacle.bounds.z);
            low = obstacle.center.y - obstacle.bounds.y;
            high = obstacle.center.y + obstacle.bounds.y;
        } else {
            continue;
        }
        const float offsetX = position.x - agent.npos.x, offsetZ = position.z - agent.npos.z;
        if (moving && offsetX * dirX + offsetZ * dirZ < -(radius + params.radius))
            continue;
        if (high < agent.npos.y || low > agent.npos.y + params.height)
            continue;
        const float gap = std::sqrt(offsetX * offsetX + offsetZ * offsetZ) - radius - params.radius;
        const float closing = Magnitude(velocity) + params.maxSpeed;
        const float time = closing > 0.0f ? gap / closing : (gap > 0.0f ? kNoEnd : 0.0f);
        if (!(time <= m_Horizon))
            continue;
        // Insertion keeps the list sorted by time; an equal time goes after those already listed.
        int at = agent.neighbourCount;
        while (at > 0 && agent.neighbours[at - 1].timeToCollision > time)
            --at;
        if (at >= CrowdAgent::kMaxNeighbours)
            continue;
        const int last = std::min(agent.neighbourCount, CrowdAgent::kMaxNeighbours - 1);
        for (int k = last; k > at; --k)
            agent.neighbours[k] = agent.neighbours[k - 1];
        agent.neighbours[at] = {id, time};
        agent.neighbourCount = std::min(agent.neighbourCount + 1, CrowdAgent::kMaxNeighbours);
    }
}

void CrowdManager::UpdateWallBoundary(int slot, NavMeshQuery& query)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (agent.state == CrowdAgent::kStateOffMesh || !(agent.params.updateFlags & CrowdAgentParams::kObstacleAvoidance))
        return;
    const PathCorridor& corridor = agent.corridor;
    if (corridor.GetFirstPoly() == corridor.GetLastPoly() ||
        (agent.ncorners > 0 && (agent.cornerFlags[0] & (kStraightPathEnd | kStraightPathOffMeshConnection)))) {
        agent.boundary.Reset();
        return;
    }
    const float range = Magnitude(agent.vel) * m_Horizon + agent.params.radius;
    const float moved = FlatDistanceSqr(agent.boundary.GetCenter(), agent.npos);
    if (moved < 0.0625f * range * range)
        return;
    agent.boundary.Update(corridor.GetFirstPoly(), agent.npos, range, query, m_Filters[size_t(slot)]);
}

// ---- Corners and steering ----

void CrowdManager::SteeringStage(int first, int count, NavMeshQuery& query)
{
    for (int index = first; index < first + count; ++index)
        UpdateCorners(m_ActiveAgents[size_t(index)], query);
    for (int index = first; index < first + count; ++index)
        Steer(m_ActiveAgents[size_t(index)]);
}

void CrowdManager::UpdateCorners(int slot, NavMeshQuery& query)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (agent.state != CrowdAgent::kStateWalking)
        return;
    PathCorridor& corridor = agent.corridor;
    const QueryFilter& filter = m_Filters[size_t(slot)];
    const NavStatus status = corridor.FindCorners(query, agent.cornerVerts, agent.cornerFlags, agent.cornerPolys,
                                                  &agent.ncorners, CrowdAgent::kMaxCorners);
    agent.remainingDistance = RemainingDistance(agent);
    if (agent.ncorners == 0)
        return;
    const Vector3f& pos = corridor.GetPos();
    if (agent.ncorners == 1) {
        if (status & StatusPartialResult)
            corridor.SetValid(false);
        else if (FlatDistanceSqr(pos, agent.cornerVerts[0]) >= 0.0001f)
            corridor.OptimizePathVisibility(agent.cornerVerts[0], query, filter);
        return;
    }
    const Vector3f& c0 = agent.cornerVerts[0];
    const Vector3f& c1 = agent.cornerVerts[1];
    if (FlatDistanceSqr(pos, c1) < 0.0001f)
        return;
    RaycastHit hit;
    query.Raycast(corridor.GetFirstPoly(), pos, c1, filter, &hit, nullptr, nullptr, 0);
    const float direct = hit.pathCost;
    if (direct < 1.0f)
        return;
    query.Raycast(corridor.GetFirstPoly(), pos, c0, filter, &hit, nullptr, nullptr, 0);
    const float toFirst = hit.pathCost;
    query.Raycast(agent.cornerPolys[0], c0, c1, filter, &hit, nullptr, nullptr, 0);
    if (direct < toFirst + hit.pathCost)
        corridor.OptimizePathVisibility(c1, query, filter);
}

void CrowdManager::Steer(int slot)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    agent.flags = uint8_t(agent.flags & ~CrowdAgent::kBraking);
    if (agent.state != CrowdAgent::kStateWalking) {
        agent.desiredSpeed = 0.0f;
        agent.dvel = Vector3f(0, 0, 0);
        return;
    }
    const CrowdAgentParams& params = agent.params;
    PathCorridor& corridor = agent.corridor;
    Vector3f direction(0, 0, 0);
    if (agent.ncorners > 0)
        direction = HorizontalNormalized(agent.cornerVerts[0] - agent.npos);
    else if (corridor.GetPathCount() > 0)
        direction = HorizontalNormalized(corridor.GetTarget() - agent.npos);

    agent.desiredSpeed = (agent.flags & CrowdAgent::kStopped) ? 0.0f : params.maxSpeed;
    if (params.stoppingDistance > agent.remainingDistance && (agent.ncorners > 0 || corridor.GetPathCount() > 1))
        agent.desiredSpeed = 0.0f;

    if (params.updateFlags & CrowdAgentParams::kAutoBraking) {
        const float brakeRange = 2.0f * params.radius;
        float endDistance = kNoEnd;
        if (agent.ncorners > 0) {
            if (agent.cornerFlags[agent.ncorners - 1] & kStraightPathEnd)
                endDistance = FlatDistance(agent.npos, agent.cornerVerts[agent.ncorners - 1]);
        } else {
            endDistance = FlatDistance(agent.npos, corridor.GetTarget());
        }
        const float t = endDistance < brakeRange ? endDistance : brakeRange;
        const float speed = Magnitude(agent.vel);
        const float step = speed * m_Dt;
        if ((step + 0.0001f > t && t < brakeRange) || (step > brakeRange && endDistance < step)) {
            agent.desiredSpeed = 0.0f;
            corridor.SnapToTarget();
            agent.npos = corridor.GetPos();
            agent.vel = Vector3f(0, 0, 0);
            agent.boundary.Reset();
            agent.flags |= CrowdAgent::kBraking;
        } else if (t < brakeRange && speed * brakeRange > params.maxSpeed * t) {
            agent.desiredSpeed = speed - speed * speed * m_Dt / (2.0f * t);
            agent.boundary.Reset();
            agent.flags |= CrowdAgent::kBraking;
        }
    }
    Vector3f desired = direction * agent.desiredSpeed;

    // Separation from agents of equal or higher priority close by.
    const float separation = 2.5f * params.radius;
    Vector3f push(0, 0, 0);
    float pushes = 0.0f;
    const int agents = int(m_Snapshot.size());
    for (int n = 0; n < agent.neighbourCount; ++n) {
        const int index = agent.neighbours[n].index;
        if (index >= agents)
            continue;
        const AgentSnapshot& other = m_Snapshot[size_t(index)];
        const Vector3f offset(agent.npos.x - other.npos.x, 0.0f, agent.npos.z - other.npos.z);
        const float distanceSqr = SqrMagnitude(offset);
        if (distanceSqr < 0.00001f || distanceSqr > separation * separation)
            continue;
        const float distance = std::sqrt(distanceSqr);
        const float ratio = distance / separation;
        const float weight = (1.0f - ratio * ratio) * 0.7f;
        push = push + offset * (2.0f * PriorityFactor(params.priority, other.priority) * weight / distance);
        pushes += 1.0f;
    }
    if (pushes > 0.0001f) {
        desired = desired + push / pushes;
        const float lengthSqr = SqrMagnitude(desired);
        const float limitSqr = agent.desiredSpeed * agent.desiredSpeed;
        if (lengthSqr > limitSqr)
            desired = desired * (limitSqr / lengthSqr);
    }
    agent.dvel = Vector3f(desired.x, 0.0f, desired.z);
}

// ---- Velocity ----

void CrowdManager::VelocityStage(int first, int count, NavMeshQuery&)
{
    ObstacleAvoidanceQuery avoidance;
    avoidance.Reset();
    for (int index = first; index < first + count; ++index)
        PlanVelocity(index, avoidance);
    for (int index = first; index < first + count; ++index)
        Integrate(m_Agents[size_t(m_ActiveAgents[size_t(index)])]);
}

void CrowdManager::PlanVelocity(int activeIndex, ObstacleAvoidanceQuery& avoidance)
{
    CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(activeIndex)])];
    if (agent.state == CrowdAgent::kStateOffMesh)
        return;
    const CrowdAgentParams& params = agent.params;
    if (!(params.updateFlags & CrowdAgentParams::kObstacleAvoidance)) {
        agent.nvel = agent.dvel;
        return;
    }
    avoidance.Begin(agent.npos, params.radius, params.height);
    const int agents = int(m_Snapshot.size());
    for (int n = 0; n < agent.neighbourCount; ++n) {
        const int index = agent.neighbours[n].index;
        if (index < agents) {
            const AgentSnapshot& other = m_Snapshot[size_t(index)];
            // Neighbour lists do not change in this stage.
            const CrowdAgent& otherAgent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
            bool listsUs = false;
            for (int k = 0; k < otherAgent.neighbourCount && !listsUs; ++k)
                listsUs = otherAgent.neighbours[k].index == activeIndex;
            const float weight = listsUs ? PriorityFactor(params.priority, other.priority) : 1.0f;
            avoidance.AddCircle(other.npos, other.radius, weight, other.vel);
            continue;
        }
        const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(index - agents)])];
        if (obstacle.kind == CrowdObstacle::kCapsule) {
            avoidance.AddCapsuleObstacle(CapsuleOf(obstacle), obstacle.velocity);
        } else if (obstacle.kind == CrowdObstacle::kBox) {
            Vector3f corners[8];
            BoxCornersOf(obstacle, corners);
            avoidance.AddBoxObstacle(corners, obstacle.velocity);
        }
    }
    for (int s = 0; s < agent.boundary.GetSegmentCount(); ++s)
        avoidance.AddWall(agent.boundary.GetSegment(s).start, agent.boundary.GetSegment(s).end);
    const int quality = std::min<int>(params.obstacleAvoidanceType, kQualityCount - 1);
    agent.nvel =
        avoidance.SampleVelocityAdaptive(agent.vel, agent.dvel, agent.desiredSpeed, m_Horizon, m_Quality[quality])
            .velocity;
}

void CrowdManager::Integrate(CrowdAgent& agent) const
{
    agent.actualVel = agent.npos;
    if (agent.state == CrowdAgent::kStateOffMesh)
        return;
    agent.npos = agent.npos + agent.vel * m_Dt;
    const float maxChange = agent.params.maxAcceleration * m_Dt;
    auto approach = [maxChange](const Vector3f& from, const Vector3f& to) {
        const Vector3f change = to - from;
        const float length = Magnitude(change);
        return length <= maxChange ? to : from + change * (maxChange / length);
    };
    if (!(agent.flags & CrowdAgent::kBraking)) {
        agent.vel = approach(agent.vel, agent.nvel);
    } else if (Magnitude(agent.dvel) <= Magnitude(agent.vel)) {
        agent.vel = agent.nvel = agent.dvel;
    } else {
        agent.vel = approach(agent.vel, agent.dvel);
        agent.dvel = agent.nvel = agent.vel;
    }
}

// ---- Collisions ----

Vector3f CrowdManager::CollisionDisplacement(int activeIndex) const
{
    const int slot = m_ActiveAgents[size_t(activeIndex)];
    const CrowdAgent& agent = m_Agents[size_t(slot)];
    const CrowdAgentParams& params = agent.params;
    const int agents = int(m_ActiveAgents.size());
    Vector3f disp(0, 0, 0);
    float pushes = 0.0f;
    for (int n = 0; n < agent.neighbourCount; ++n) {
        const int index = agent.neighbours[n].index;
        if (index < agents) {
            const int otherSlot = m_ActiveAgents[size_t(index)];
            const CrowdAgent& other = m_Agents[size_t(otherSlot)];
            const Vector3f offset(agent.npos.x - other.npos.x, 0.0f, agent.npos.z - other.npos.z);
            const float reach = params.radius + other.params.radius;
            const float distanceSqr = SqrMagnitude(offset);
            if (distanceSqr > reach * reach)
                continue;
            const float distance = std::sqrt(distanceSqr);
            if (distance < 0.0001f) {
                // Two agents at one spot part sideways to their desired velocities, each to its own side.
                const Vector3f side = slot > otherSlot ? Vector3f(-agent.dvel.z, 0.0f, agent.dvel.x)
                                                       : Vector3f(agent.dvel.z, 0.0f, -agent.dvel.x);
                disp = disp + side * 0.01f;
            } else {
                const float factor = PriorityFactor(params.priority, other.params.priority);
                disp = disp + offset * (factor * (reach - distance) * 0.7f / distance);
            }
            pushes += 1.0f;
            continue;
        }
        const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(index - agents)])];
        float penetration = 0.0f;
        bool overlaps = false;
        const float low = agent.npos.y, high = agent.npos.y + params.height;
        if (obstacle.kind == CrowdObstacle::kCapsule) {
            overlaps = CapsuleOverlap(CapsuleOf(obstacle), agent.npos, params.radius, low, high, penetration);
        } else if (obstacle.kind == CrowdObstacle::kBox) {
            Vector3f corners[8];
            BoxCornersOf(obstacle, corners);
            overlaps = BoxOverlap(corners, agent.npos, params.radius, low, high, penetration);
        }
        if (!overlaps)
            continue;
        Vector3f away(agent.npos.x - obstacle.center.x, 0.0f, agent.npos.z - obstacle.center.z);
        const float length = Magnitude(away);
        away = length > 0.0001f ? away / length : Vector3f(1, 0, 0);
        disp = disp + away * (0.7f * penetration);
        pushes += 1.0f;
    }
    return pushes > 0.0001f ? disp / pushes : disp;
}

void CrowdManager::ResolveCollisions()
{
    const int agents = int(m_ActiveAgents.size());
    for (int pass = 0; pass < kCollisionPasses; ++pass) {
        for (int index = 0; index < agents; ++index) {
            CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
            if (agent.state != CrowdAgent::kStateOffMesh)
                agent.disp = CollisionDisplacement(index);
        }
        for (int index = 0; index < agents; ++index) {
            CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
            if (agent.state != CrowdAgent::kStateOffMesh)
                agent.npos = agent.npos + agent.disp;
        }
    }
}

// ---- Surface ----

void CrowdManager::SurfaceStage(int first, int count, NavMeshQuery& query)
{
    for (int index = first; index < first + count; ++index) {
        const int slot = m_ActiveAgents[size_t(index)];
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == CrowdAgent::kStateOffMesh) {
            agent.remainingDistance = kNoEnd;
            continue;
        }
        PathCorridor& corridor = agent.corridor;
        corridor.MovePosition(agent.npos, query, m_Filters[size_t(slot)]);
        agent.npos = corridor.GetPos();
        if (agent.state == CrowdAgent::kStateInvalid)
            corridor.Reset(corridor.GetFirstPoly(), corridor.GetPos());
        corridor.FindCorners(query, agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.ncorners,
                             CrowdAgent::kMaxCorners);
        agent.remainingDistance = RemainingDistance(agent);
    }
    if (!m_Heights || !m_Heights->HasSurfaces())
        return;
    for (int index = first; index < first + count; ++index) {
        CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
        if (agent.state != CrowdAgent::kStateOffMesh)
            m_Heights->SnapHeight(agent.npos);
    }
}

// ---- Off-mesh links ----

void CrowdManager::TriggerOffMeshLinks()
{
    for (int slot : m_ActiveAgents) {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == CrowdAgent::kStateOffMesh)
            continue;
        const int last = agent.ncorners - 1;
        bool atLink = false;
        if (last >= 0 && (agent.cornerFlags[last] & kStraightPathOffMeshConnection)) {
            const float distanceSqr = FlatDistanceSqr(agent.npos, agent.cornerVerts[last]);
            const float reach = 2.25f * agent.params.radius;
            atLink = distanceSqr < reach * reach || distanceSqr < m_Dt * m_Dt * SqrMagnitude(agent.vel);
        }
        if (atLink)
            agent.state = CrowdAgent::kStateWaitingAtOffMeshLink;
        else if (!atLink && agent.state == CrowdAgent::kStateWaitingAtOffMeshLink)
            agent.state = CrowdAgent::kStateWalking;
        if (agent.state != CrowdAgent::kStateWaitingAtOffMeshLink)
            continue;
        const PolyRef link = agent.cornerPolys[last];
        if (m_OccupiedLinks.count(link) != 0)
            continue;
        CrowdAgentAnimation& animation = m_Animations[size_t(slot)];
        Vector3f start, end;
        if (!agent.corridor.MoveOverOffMeshConnection(link, *m_Query, start, end)) {
            agent.corridor.SetValid(false);
            continue;
        }
        m_OccupiedLinks.insert(link);
        animation.initPos = agent.npos;
        animation.startPos = start;
        animation.endPos = end;
        animation.polyRef = link;
        animation.progress = 0.0f;
        animation.length = FlatDistance(start, end);
        agent.state = CrowdAgent::kStateOffMesh;
        agent.ncorners = 0;
        agent.neighbourCount = 0;
    }
}

void CrowdManager::TraverseOffMeshLinks()
{
    for (int slot : m_ActiveAgents) {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        CrowdAgentAnimation& animation = m_Animations[size_t(slot)];
        if ((agent.flags & CrowdAgent::kStopped) || animation.polyRef == 0 ||
            !(agent.params.updateFlags & CrowdAgentParams::kAutoTraverseOffMeshLink))
            continue;
        // Links are crossed at twice the agent's speed, after a ramp from where it entered.
        animation.progress += 2.0f * agent.params.maxSpeed * m_Dt;
        const float ramp = std::min(0.15f * animation.length, 2.25f * agent.params.radius);
        const float across = animation.length - ramp;
        const float u = across != 0.0f ? (animation.progress - ramp) / across : 1.0f;
        Vector3f heading;
        if (animation.progress < ramp) {
            const float v = ramp > 0.0f ? animation.progress / ramp : 1.0f;
            agent.npos = animation.initPos + (animation.startPos - animation.initPos) * v;
            heading = animation.startPos - animation.initPos;
        } else if (animation.progress < animation.length) {
            agent.npos = animation.startPos + (animation.endPos - animation.startPos) * u;
            heading = animation.endPos - animation.startPos;
        } else {
            const Vector3f start = animation.startPos, end = animation.endPos;
            CompleteOffMeshLink(slot, false);
            agent.npos = start + (end - start) * u;
            agent.corridor.MovePosition(agent.npos, *m_Query, m_Filters[size_t(slot)]);
            agent.npos = agent.corridor.GetPos();
            heading = agent.npos - end;
        }
        heading = HorizontalNormalized(heading);
        agent.vel = agent.nvel = heading * agent.params.maxSpeed;
    }
}

// ---- Measurement ----

void CrowdManager::MeasurementStage(int first, int count, NavMeshQuery&)
{
    for (int index = first; index < first + count; ++index) {
        CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
        // A paused frame measures no movement rather than dividing by zero.
        agent.actualVel = m_Dt > 0.0f ? (agent.npos - agent.actualVel) / m_Dt : Vector3f(0, 0, 0);
    }
}
