#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

namespace {
void OnGroupHierarchyChanged(Component* component, int, MessageData&)
{
    static_cast<CanvasGroup*>(component)->Broadcast();
}

float ClampAlpha(float alpha)
{
    if (!(alpha >= 0))
        return 0;
    return alpha > 1 ? 1 : alpha;
}
} // namespace

CanvasGroup::CanvasGroup(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(CanvasGroup)

void CanvasGroup::RegisterClass()
{
    RegisterDerivedClass<CanvasGroup, Behaviour>("CanvasGroup", false);
}

void CanvasGroup::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformParentChanged, &OnGroupHierarchyChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kOnTransformChildrenChanged, &OnGroupHierarchyChanged, kMessageParameterNone);
}

void CanvasGroup::Reset()
{
    Behaviour::Reset();
    m_Alpha = 1;
    m_Interactable = true;
    m_BlocksRaycasts = true;
    m_IgnoreParentGroups = false;
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if ((mode & 1) && (mode & 4))
        return;
    Broadcast();
}

void CanvasGroup::AddToManager()
{
    Broadcast();
}

void CanvasGroup::RemoveFromManager()
{
    Broadcast();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    Broadcast();
}

void CanvasGroup::SetSwitch(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    Broadcast();
}

void CanvasGroup::SetInteractable(bool value)
{
    SetSwitch(m_Interactable, value);
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    SetSwitch(m_BlocksRaycasts, value);
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    SetSwitch(m_IgnoreParentGroups, value);
}

void CanvasGroup::Broadcast()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive() || !GetMessageHandler())
        return;
    if (Transform* transform = gameObject->QueryTransform()) {
        MessageData data;
        transform->BroadcastMessage(kOnCanvasGroupChanged, data);
    }
}

float CanvasGroupAlphaBetween(Transform& from, const Transform* to, float start)
{
    float product = 1;
    UpwardWalkGuard<Transform> guard;
    for (Transform* t = &from; t != to && guard.Admits(t); t = t->GetParent()) {
        GameObject* gameObject = t->GetGameObjectPtr();
        auto* group = gameObject ? static_cast<CanvasGroup*>(gameObject->FindComponentExactClass(CanvasGroup::kClassID))
                                 : nullptr;
        if (!group || !group->GetEnabled())
            continue;
        product *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return product;
    }
    return start * product;
}
