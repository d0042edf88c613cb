#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"

#include <cstdint>
#include <limits>

// Joins the world positions of two transforms with one off-mesh connection of the mesh (class ID 191), made under
// the component's instance ID so that agents crossing it find the component again. Made at the first frame after
// it is enabled, and again whenever it is reconnected.
class OffMeshLink : public Behaviour
{
public:
    static constexpr int kClassID = 191;
    static constexpr int kLayoutVersion = 3;
    // Never connected: the area agents cannot walk.
    static constexpr uint32_t kNotWalkableArea = 1;

    OffMeshLink(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // A component deleted without being deactivated removes its connection and leaves the registry too.
    ~OffMeshLink() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    void Update() override;
    void RemoveConnection();
    void Reconnect();
    bool HasMoved() const;
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    PolyRef GetConnection() const { return m_Connection; }
    bool NeedsUpdate() const { return m_NeedsUpdate != 0; }

    // Script side.
    bool GetActivated() const { return m_Activated != 0; }
    void SetActivated(bool activated);
    bool GetOccupied() const;
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional != 0; }
    void SetBiDirectional(bool biDirectional) { m_BiDirectional = biDirectional ? 1 : 0; }
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions != 0; }
    void SetAutoUpdatePositions(bool update) { m_AutoUpdatePositions = update ? 1 : 0; }
    Transform* GetStartTransform() const { return m_Start.Resolve(); }
    void SetStartTransform(Transform* transform) { SetEnd(m_Start, transform); }
    Transform* GetEndTransform() const { return m_End.Resolve(); }
    void SetEndTransform(Transform* transform) { SetEnd(m_End, transform); }
    void UpdatePositions() { Reconnect(); }

private:
    void UpdateConnection();
    void SetEnd(PPtr<Transform>& end, Transform* transform);

    PolyRef m_Connection = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_RegisteredEnd{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()};
    Vector3f m_RegisteredStart{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity()};
    float m_Radius = 0.5f;
    float m_CostOverride = -1.0f;
    uint32_t m_AreaIndex = 0;
    int32_t m_ManagerIndex = -1;
    bool m_AutoUpdatePositions = false;
    uint8_t m_NeedsUpdate = 0;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};

template <typename TransferFunction> void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    // Data of version 2 keeps the area under its old name.
    if (transfer.IsStoredVersion(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}
