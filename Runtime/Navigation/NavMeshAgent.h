#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>
#include <limits>

class CrowdManager;
class Transform;
struct CrowdAgentParams;
struct NavMeshPathRecord;
struct NavSurfaceHit;

// What scripts learn of an off-mesh link an agent crosses or will cross; zero when there is none.
struct OffMeshLinkDataRecord
{
    int32_t valid = 0;
    int32_t activated = 0;
    int32_t instanceID = 0;
    int32_t linkType = 0;
    Vector3f start;
    Vector3f end;
};

// Moves its game object over the navigation mesh as one agent of the crowd (class ID 195). While enabled and
// placed it holds a crowd slot, hands the crowd its parameters and forwards the scripts' requests; the manager's
// write-back moves and turns its transform each frame. The crowd works with the foot point, the local point
// (0, -baseOffset, 0) of the transform.
class NavMeshAgent : public Behaviour
{
public:
    static constexpr int kClassID = 195;
    enum UpdateFlags : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
    };

    NavMeshAgent(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // A component deleted without being deactivated leaves the crowd and the registry too.
    ~NavMeshAgent() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithScript() override { FitToRendererBounds(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    void AddToCrowd();
    void LeaveCrowd();
    // The job body of the write-back: moves and turns the transform without notification; what changed (1
    // position, 2 rotation).
    int WriteBack(float dt, Transform** transform);
    void OnTransformChanged(int flags);
    CrowdAgentParams BuildCrowdAgentParams() const;
    void FitToRendererBounds();
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    int GetCrowdHandle() const { return m_CrowdHandle; }
    bool IsPlaced() const { return m_CrowdHandle != -1; }
    Vector3f GetFootPoint() const;

    // Script side; an operation that needs a placed agent reports and returns a neutral value.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetNextPosition() const;
    void SetNextPosition(const Vector3f& position);
    Vector3f GetSteeringTarget() const;
    Vector3f GetDesiredVelocity() const;
    float GetRemainingDistance() const;
    void SetBaseOffset(float offset);
    float GetBaseOffset() const { return m_BaseOffset; }
    bool IsOnOffMeshLink() const;
    bool IsOnNavMesh() const { return IsPlaced(); }
    bool HasPath() const;
    bool IsPathPending() const;
    bool IsPathStale() const;
    int GetPathStatus() const;
    Vector3f GetPathEndPosition() const;
    bool Warp(const Vector3f& position);
    void Move(const Vector3f& offset);
    void Stop();
    void Resume();
    void ResetPath();
    bool SetPath(const NavMeshPathRecord& path);
    void CopyPathTo(NavMeshPathRecord& path) const;
    bool FindClosestEdge(NavSurfaceHit& hit) const;
    bool Raycast(const Vector3f& target, NavSurfaceHit& hit) const;
    bool CalculatePath(const Vector3f& target, NavMeshPathRecord& path) const;
    bool SamplePathPosition(int32_t areaMask, float maxDistance, NavSurfaceHit& hit) const;
    void SetAreaCost(uint32_t area, float cost);
    float GetAreaCost(uint32_t area) const;
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool active);
    bool GetCurrentOffMeshLinkData(OffMeshLinkDataRecord& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkDataRecord& data) const;
    bool GetUpdatePosition() const { return (m_UpdateFlags & kUpdatePosition) != 0; }
    void SetUpdatePosition(bool update);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kUpdateRotation) != 0; }
    void SetUpdateRotation(bool update);

    // Parameters: every setter stores, checks consistency and hands the crowd fresh parameters.
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    int GetAvoidancePriority() const { return avoidancePriority; }
    void SetAvoidancePriority(int value);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int value);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t value);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);

private:
    void ApplyParams();
    // The crowd when placed, else null after the operation's error.
    CrowdManager* PlacedCrowd(const char* operation) const;
    void MoveTransformToCrowdPosition(float baseOffset);
    void UpdateRotation(float dt, Transform& transform);
    uint32_t GetCurrentPolygonFlags() const;

    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    float m_BaseOffset = 0.0f;
    float m_Speed = 3.5f;
    float m_AngularSpeed = 120.0f;
    float m_CachedYaw = std::numeric_limits<float>::infinity();
    float m_Acceleration = 8.0f;
    float m_StoppingDistance = 0.0f;
    int32_t m_CrowdHandle = -1;
    int32_t m_RememberedLinkOwner = 0;
    PolyRef m_RememberedLink = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType = 4;
    uint32_t m_WalkableMask = 0xFFFFFFFFu;
    int32_t avoidancePriority = 50;
    bool m_AutoTraverseOffMeshLink = true;
    bool m_AutoBraking = true;
    bool m_AutoRepath = true;
    uint8_t m_UpdateFlags = kUpdatePosition | kUpdateRotation;
};

template <typename TransferFunction> void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(avoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}
