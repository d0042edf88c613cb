#include "Runtime/Objects/Component.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

const char* Component::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : GetClassName(*this);
}

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    if (!m_GameObject || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    const EngineString message =
        FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName(*this));
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, m_GameObject->GetInstanceID());
    // Woken at once, the component would meet neighbours not yet woken (a collider finds no body yet) and be woken
    // a second time by the load.
    m_GameObject->RelistLoadedComponent(this);
}

bool Component::IsActive() const
{
    return m_GameObject && m_GameObject->IsActive();
}

void Component::SendMessage(const ComponentMessage& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessage(message, data);
}

void Component::RegisterClass()
{
    RegisterDerivedClass<Component, EditorExtension>("Component", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Component)
