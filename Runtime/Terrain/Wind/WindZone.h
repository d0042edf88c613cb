#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>

// A component that makes wind (class ID 182): directional along its game object's forward axis, or spherical
// from its position out to its radius. It is in the wind zone list exactly while enabled and active.
class WindZone : public Behaviour
{
public:
    static constexpr int kClassID = 182;
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1,
    };

    WindZone(int label, ObjectCreationMode mode);
    ~WindZone() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void ResetWithScript() override { Reset(); }
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Force (xyz) and turbulence (w) at the bounds' sample point at time t, pulse included; zero for a spherical
    // zone that does not reach the bounds. Any mode other than directional counts as spherical.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;
    // Direction and unscaled strength for a tree's wind state; false for a spherical zone out of reach.
    bool ComputeSpeedTreeWind(const AABB& bounds, Vector3f& outDirection, float& outStrength) const;

    bool IsInList() const { return m_Node.IsLinked(); }
    const BehaviourListNode& GetListNode() const { return m_Node; }

    // Stored values are kept as they are: readers of the zone guard what they divide by.
    int32_t m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;

private:
    BehaviourListNode m_Node;
};

template <typename TransferFunction> void WindZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

// The process-wide ring of active wind zones, from the zone added first to the one added last. Main thread only.
class WindZoneList
{
public:
    // Null before the start-up creation and after the clean-up.
    static WindZoneList* Get();
    // The start-up callbacks (order 0); the clean-up unlinks every zone still in the list.
    static void Initialize();
    static void Cleanup();

    void Add(WindZone& zone, BehaviourListNode& node);
    // Sum of every zone's force at the time since level load (at time, for callers that hold it).
    Vector4f ComputeWindForce(const AABB& bounds) const;
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;
    // Sum of direction x strength over the zones of exactly that mode that reach the bounds.
    Vector3f SumSpeedTreeWind(int32_t mode, const AABB& bounds) const;
    int32_t GetCount() const;

    // Visits the zones in list order; stops early when visit returns false.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
            if (!visit(*static_cast<const WindZone*>(node->owner)))
                return;
    }

    // Made and freed by Initialize and Cleanup only.
    WindZoneList();
    ~WindZoneList();
    WindZoneList(const WindZoneList&) = delete;
    WindZoneList& operator=(const WindZoneList&) = delete;

private:
    BehaviourListNode m_Head;
};

// The point half-way between the bounds' centre and top face, where wind is sampled.
Vector3f WindSamplePoint(const AABB& bounds);

void RegisterWindZoneClassCallbacks();
