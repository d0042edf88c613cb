#include "Runtime/Navigation/NavMeshAreas.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"

#include <cstring>

namespace {
bool AreaIndexInRange(int index)
{
    if (index >= 0 && index < NavMeshAreas::kAreaCount)
        return true;
    ReportMessage("Index out of bounds", 0, "", 0, kReportError);
    return false;
}

bool NameIs(const EngineString& name, const char* text)
{
    const size_t length = std::strlen(text);
    return name.size() == length && std::memcmp(name.data(), text, length) == 0;
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NavMeshAreas)

void NavMeshAreas::RegisterClass()
{
    RegisterDerivedClass<NavMeshAreas, GlobalGameManager>("NavMeshAreas", false);
}

void NavMeshAreas::Reset()
{
    for (NavMeshAreaData& area : m_Areas)
        area = NavMeshAreaData();
    int index = 0;
    for (const NavMeshDefaultArea& area : kNavMeshDefaultAreas) {
        m_Areas[index].name = area.name;
        m_Areas[index].cost = area.cost;
        ++index;
    }
}

void NavMeshAreas::CopyStoredAreas(const StoredAreas& stored)
{
    // A shorter list leaves the later areas unnamed at the costs they had; entries past the last area are ignored.
    for (int index = 0; index < kAreaCount; ++index) {
        if (static_cast<size_t>(index) < stored.size())
            m_Areas[index] = stored[index];
        else
            m_Areas[index].name.clear();
    }
    if (NameIs(m_Areas[0].name, "Default"))
        m_Areas[0].name = "Walkable";
}

void NavMeshAreas::SetAreaCost(int index, float cost)
{
    if (!AreaIndexInRange(index))
        return;
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(index, cost);
}

float NavMeshAreas::GetAreaCost(int index) const
{
    return AreaIndexInRange(index) ? m_Areas[index].cost : 0.0f;
}

int NavMeshAreas::GetAreaFromName(const EngineString& name) const
{
    for (int index = 0; index < kAreaCount; ++index)
        if (m_Areas[index].name.size() == name.size() &&
            std::memcmp(m_Areas[index].name.data(), name.data(), name.size()) == 0)
            return index;
    if (NameIs(name, "Default")) {
        ReportMessage("The area name 'Default' is obsolete, please use 'Walkable' instead.", 0, "", 0, kReportWarning);
        return 0;
    }
    return -1;
}

NavMeshAreas* GetNavMeshAreas()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kNavMeshAreas);
    return manager && manager->GetClassID() == NavMeshAreas::kClassID ? static_cast<NavMeshAreas*>(manager) : nullptr;
}
