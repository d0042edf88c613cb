#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

void Behaviour::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    UpdateManagerMembership();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    m_Enabled.store(enabled ? 1 : 0, std::memory_order_relaxed);
    UpdateManagerMembership();
}

void Behaviour::Deactivate(DeactivateOperation)
{
    if (!m_IsAdded)
        return;
    m_IsAdded = false;
    RemoveFromManager();
}

void Behaviour::UpdateManagerMembership()
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool wanted = gameObject && gameObject->IsActive() && GetEnabled();
    if (wanted == m_IsAdded)
        return;
    // The flag changes first: the list operations may run code that asks for it.
    m_IsAdded = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Behaviour)

void Behaviour::RegisterClass()
{
    if (!FindClassInfo(Component::kClassID))
        Component::RegisterClass();
    RegisterObjectClass(kClassID, Component::kClassID, "Behaviour", static_cast<int>(sizeof(Behaviour)),
                        &ProduceNothing, true, false);
}

void Behaviour::InitializeClass()
{
    CreateBehaviourUpdateLists();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourUpdateLists();
}

ScriptUpdateNodes::ScriptUpdateNodes(Behaviour& owner)
    : m_Owner(owner), m_Update(&owner), m_FixedUpdate(&owner), m_LateUpdate(&owner)
{
}

void ScriptUpdateNodes::AddToManager()
{
    const ScriptUpdateMethods methods = GetScriptUpdateMethods(m_Owner);
    if (methods.update && GetUpdateBehaviourManager())
        GetUpdateBehaviourManager()->AddBehaviour(m_Update, methods.executionOrder);
    if (methods.fixedUpdate && GetFixedUpdateBehaviourManager())
        GetFixedUpdateBehaviourManager()->AddBehaviour(m_FixedUpdate, methods.executionOrder);
    if (methods.lateUpdate && GetLateUpdateBehaviourManager())
        GetLateUpdateBehaviourManager()->AddBehaviour(m_LateUpdate, methods.executionOrder);
}

void ScriptUpdateNodes::RemoveFromManager()
{
    BehaviourUpdateList::RemoveBehaviour(m_Update);
    BehaviourUpdateList::RemoveBehaviour(m_FixedUpdate);
    BehaviourUpdateList::RemoveBehaviour(m_LateUpdate);
}
