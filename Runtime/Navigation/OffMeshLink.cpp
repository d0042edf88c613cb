#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

IMPLEMENT_OBJECT_TRANSFER_SLOTS(OffMeshLink)

void OffMeshLink::RegisterClass()
{
    RegisterDerivedClass<OffMeshLink, Behaviour>("OffMeshLink", false);
}

OffMeshLink::~OffMeshLink()
{
    RemoveFromManager();
}

void OffMeshLink::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    Reconnect();
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager || m_ManagerIndex != -1)
        return;
    manager->RegisterOffMeshLink(this, m_ManagerIndex);
    // Connected at the next frame update.
    m_NeedsUpdate = 1;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveConnection();
    if (NavMeshManager* manager = GetNavMeshManager(); manager && m_ManagerIndex != -1)
        manager->UnregisterOffMeshLink(m_ManagerIndex);
}

void OffMeshLink::UpdateConnection()
{
    const Transform* end = m_End.Resolve();
    const Transform* start = m_Start.Resolve();
    NavMeshManager* manager = GetNavMeshManager();
    if (!end || !start || !manager || m_AreaIndex == kNotWalkableArea)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    m_Connection = manager->AddOffMeshConnection(startPosition, endPosition, GetInstanceID(), m_BiDirectional,
                                                 uint8_t(m_AreaIndex & 0xFF));
    if (m_Connection == 0) {
        m_RegisteredStart = startPosition;
        m_RegisteredEnd = endPosition;
        return;
    }
    manager->SetOffMeshConnectionCostOverride(m_Connection, m_CostOverride);
    manager->SetOffMeshConnectionActive(m_Connection, m_Activated);
    manager->GetOffMeshConnectionEndPoints(m_Connection, m_RegisteredStart, m_RegisteredEnd, m_Radius);
}

void OffMeshLink::RemoveConnection()
{
    if (m_Connection == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshConnection(m_Connection);
    m_Connection = 0;
}

void OffMeshLink::Reconnect()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive() || !GetEnabled())
        return;
    RemoveConnection();
    UpdateConnection();
    // Without a mesh the flag stays: the link connects at the first frame after data loads, also when it woke
    // before its scene's data did.
    const NavMeshManager* manager = GetNavMeshManager();
    m_NeedsUpdate = manager && manager->GetMesh() ? 0 : 1;
}

bool OffMeshLink::HasMoved() const
{
    const Transform* start = m_Start.Resolve();
    const Transform* end = m_End.Resolve();
    if (!start || !end)
        return false;
    const float radius2 = m_Radius * m_Radius;
    return SqrMagnitude(start->GetPosition() - m_RegisteredStart) > radius2 ||
           SqrMagnitude(end->GetPosition() - m_RegisteredEnd) > radius2;
}

void OffMeshLink::Update()
{
    if (!m_NeedsUpdate && !(m_AutoUpdatePositions && HasMoved()))
        return;
    Reconnect();
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == GetActivated())
        return;
    m_Activated = activated;
    if (m_Connection != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionActive(m_Connection, activated);
}

bool OffMeshLink::GetOccupied() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager && manager->IsOffMeshConnectionOccupied(m_Connection);
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_Connection != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionCostOverride(m_Connection, cost);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    Reconnect();
}

void OffMeshLink::SetEnd(PPtr<Transform>& end, Transform* transform)
{
    if (end.GetInstanceID() == (transform ? transform->GetInstanceID() : 0))
        return;
    end = transform;
    m_NeedsUpdate = m_AutoUpdatePositions ? 1 : 0;
}
