#include "Runtime/Terrain/Wind/WindZone.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
WindZoneList* g_WindZoneList = nullptr;

void CreateWindZoneListAtStartup(void*)
{
    WindZoneList::Initialize();
}

void DestroyWindZoneListAtShutdown(void*)
{
    WindZoneList::Cleanup();
}

StartupRegistrar g_WindZoneListRegistrar(CreateWindZoneListAtStartup, DestroyWindZoneListAtShutdown, 0);
} // namespace

// ---- The list ----

WindZoneList::WindZoneList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

WindZoneList::~WindZoneList()
{
    // Zones that outlive the list keep unlinked nodes, never links into freed memory.
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
    m_Head.previous = nullptr;
    m_Head.next = nullptr;
}

WindZoneList* WindZoneList::Get()
{
    return g_WindZoneList;
}

void WindZoneList::Initialize()
{
    if (!g_WindZoneList)
        g_WindZoneList = NewWithLabel<WindZoneList>(kMemTerrain);
}

void WindZoneList::Cleanup()
{
    DeleteWithLabel(g_WindZoneList, kMemTerrain);
    g_WindZoneList = nullptr;
}

void WindZoneList::Add(WindZone& zone, BehaviourListNode& node)
{
    node.owner = &zone;
    node.InsertBefore(m_Head);
}

int32_t WindZoneList::GetCount() const
{
    int32_t count = 0;
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

// ---- The component ----

WindZone::WindZone(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this)
{
    Reset();
}

WindZone::~WindZone()
{
    m_Node.Unlink();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(WindZone)

void WindZone::RegisterClass()
{
    RegisterDerivedClass<WindZone, Behaviour>("WindZone", false);
}

void RegisterWindZoneClassCallbacks()
{
    RegisterClassCallbacks(WindZone::kClassID, &WindZone::RegisterClass, nullptr, nullptr, nullptr);
}

void WindZone::Reset()
{
    Behaviour::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager()
{
    if (WindZoneList* list = WindZoneList::Get())
        list->Add(*this, m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.Unlink();
}
