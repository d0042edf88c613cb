#include "Runtime/Objects/GameObject.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"

namespace {
// What the activation walk remembers of a game object between its children and its own components.
constexpr int kActiveStateChanged = 1;
constexpr int kNowActive = 2;

ActiveGameObjectLists* g_ActiveGameObjectLists = nullptr;

bool IsTransformClass(int classID)
{
    return classID == Transform::kClassID || classID == RectTransform::kClassID;
}

// Leaves every member of a list unlinked without touching anything else.
void ClearActiveList(GameObjectListNode& head)
{
    GameObjectListNode* node = head.next;
    while (node && node != &head) {
        GameObjectListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head.previous = &head;
    head.next = &head;
}
} // namespace

ActiveGameObjectLists::ActiveGameObjectLists()
{
    tagged.previous = tagged.next = &tagged;
    untagged.previous = untagged.next = &untagged;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return g_ActiveGameObjectLists;
}

GameObject::GameObject(int label, ObjectCreationMode mode) : EditorExtension(label, mode), m_Component(label)
{
    m_ActiveNode.owner = this;
    m_Name.Clear();
}

GameObject::~GameObject()
{
    // Every engine path deactivates first; this keeps wholesale deletion from leaving a freed node linked.
    CheckNotLinkedOnBatchDeleteThread(m_ActiveNode.IsLinked(), "A game object was still in an active-object list "
                                                               "when the deletion thread destroyed it");
    m_ActiveNode.Unlink();
}

void GameObject::AwakeAfterLoad(int)
{
    ComputeSupportedMessages();
    RelinkActiveListNode();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Set(name ? name : "", GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            pair.component->SetHideFlags(flags);
}

Transform* GameObject::QueryTransform() const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component && IsTransformClass(pair.classID))
            return static_cast<Transform*>(pair.component);
    return nullptr;
}

Component* GameObject::FindComponentExactClass(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component && pair.classID == classID)
            return pair.component;
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component && IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    return nullptr;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component && IsDerivedFromClassID(pair.classID, classID))
            ++count;
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t index = 0; index < m_Component.size(); ++index)
        if (m_Component[index].component == component)
            return static_cast<int>(index);
    return -1;
}

Component* GameObject::FindComponentInParents(int classID) const
{
    if (!QueryTransform())
        return nullptr;
    UpwardWalkGuard<GameObject> guard;
    for (const GameObject* walk = this; guard.Admits(walk); walk = GetParentGameObject(*walk))
        if (Component* component = walk->FindComponentExactClass(classID))
            return component;
    return nullptr;
}

Component* GameObject::FindComponentOfScriptClass(int classID, const Object* script) const
{
    if (classID != kMonoBehaviourClassID)
        return FindComponentDerivedFrom(classID);
    ScriptingClassPtr scriptClass = script ? GetScriptClass(*script) : nullptr;
    if (!scriptClass)
        return nullptr;
    for (const ComponentPair& pair : m_Component) {
        if (!pair.component || !IsDerivedFromClassID(pair.classID, kMonoBehaviourClassID))
            continue;
        ScriptingClassPtr instanceClass = GetScriptingInstanceClass(*pair.component);
        if (instanceClass && ScriptingClassIsSubclassOf(instanceClass, scriptClass))
            return pair.component;
    }
    return nullptr;
}

void GameObject::CollectComponentsDerivedFrom(ComponentPtrArray& output, int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component && IsDerivedFromClassID(pair.classID, classID))
            output.push_back(pair.component);
}

void GameObject::CollectComponentsInChildren(bool includeInactive, int classID, ComponentPtrArray& output) const
{
    WalkGameObjectSubtree(const_cast<GameObject&>(*this), [&](GameObject& gameObject, int, int&) {
        if (includeInactive || gameObject.IsActive())
            gameObject.CollectComponentsDerivedFrom(output, classID);
        return true;
    });
}

void GameObject::CollectComponentsInHierarchy(int classID, ComponentPtrArray& output) const
{
    WalkGameObjectSubtree(const_cast<GameObject&>(*this), [&](GameObject& gameObject, int, int&) {
        gameObject.CollectComponentsDerivedFrom(output, classID);
        return true;
    });
}

void GameObject::AddComponentInternal(Component* component)
{
    if (!component)
        return;
    m_Component.push_back(ComponentPair{component->GetClassID(), component});
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    component->AwakeAfterLoad(IsActive() ? kAwakeActivation : kAwakeAfterReset);
    ComputeSupportedMessages();
}

void GameObject::AppendComponentRaw(Component* component)
{
    if (!component)
        return;
    m_Component.push_back(ComponentPair{component->GetClassID(), component});
    component->SetGameObjectInternal(this);
}

void GameObject::RelistLoadedComponent(Component* component)
{
    if (!component)
        return;
    AppendComponentRaw(component);
    component->SetHideFlags(GetHideFlags());
    ComputeSupportedMessages();
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Component.size()) {
        ORBEL_ERROR("A component can not be removed at an index beyond the component list");
        return;
    }
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component)
        component->SetGameObjectInternal(nullptr);
    MessageData data = MessageData::ForObject(Component::kClassID, component);
    SendMessage(kOnDidRemoveComponent, data);
    ComputeSupportedMessages();
}

bool GameObject::ComputeActive() const
{
    const bool selfActive = m_IsActive && !IsPersistent();
    m_IsActiveCached = selfActive ? 1 : 0;
    const GameObject* parent = selfActive ? GetParentGameObject(*this) : nullptr;
    if (!parent)
        return selfActive;
    if (parent->m_IsActiveCached == kActiveCacheUnknown) {
        // Up to the nearest game object whose state is known or whose own switch is off, then down again. Each
        // one's own state is cached on the way up, so a loop in the links ends the climb.
        InlineStack<const GameObject*> switchedOn;
        bool aboveActive = true;
        for (const GameObject* walk = parent; walk; walk = GetParentGameObject(*walk)) {
            if (walk->m_IsActiveCached != kActiveCacheUnknown) {
                aboveActive = walk->m_IsActiveCached != 0;
                break;
            }
            const bool walkActive = walk->m_IsActive && !walk->IsPersistent();
            walk->m_IsActiveCached = walkActive ? 1 : 0;
            if (!walkActive) {
                aboveActive = false;
                break;
            }
            switchedOn.Push(walk);
        }
        for (size_t index = switchedOn.Size(); index > 0; --index)
            switchedOn[index - 1]->m_IsActiveCached = aboveActive ? 1 : 0;
    }
    m_IsActiveCached = parent->m_IsActiveCached;
    return m_IsActiveCached != 0;
}

bool GameObject::IsActiveIgnoringCache() const
{
    UpwardWalkGuard<GameObject> guard;
    for (const GameObject* walk = this; guard.Admits(walk); walk = GetParentGameObject(*walk))
        if (!walk->m_IsActive)
            return false;
    return true;
}

void GameObject::PropagateActiveState(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    // Children first, then each game object's own components.
    auto enter = [](GameObject& gameObject, int, int& state) {
        if (gameObject.m_IsActivating) {
            ReportMessage("GameObject is already being activated or deactivated.", 0, "", __LINE__, kReportError,
                          gameObject.GetInstanceID());
            return false;
        }
        gameObject.m_IsActivating = 1;
        bool changed = true;
        const uint8_t wasCached = gameObject.m_IsActiveCached;
        gameObject.m_IsActiveCached = kActiveCacheUnknown;
        const bool nowActive = gameObject.IsActive();
        if (wasCached != kActiveCacheUnknown)
            changed = (wasCached != 0) != nowActive;
        state = (changed ? kActiveStateChanged : 0) | (nowActive ? kNowActive : 0);
        return true;
    };
    auto leave = [&](GameObject& gameObject, int state) {
        if (state & kActiveStateChanged)
            gameObject.ApplyActiveStateChange((state & kNowActive) != 0, operation, queue);
        gameObject.m_IsActivating = 0;
    };
    WalkGameObjectSubtree(*this, enter, leave);
}

void GameObject::ApplyActiveStateChange(bool nowActive, DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    for (size_t index = 0; index < m_Component.size(); ++index) {
        Component* component = m_Component[index].component;
        if (!component)
            continue;
        if (nowActive) {
            component->SetGameObjectInternal(this);
            queue.Add(component);
        } else {
            component->Deactivate(operation);
        }
    }
    if (nowActive)
        RelinkActiveListNode();
    else
        m_ActiveNode.Unlink();
}

void GameObject::RunActivationWalk(DeactivateOperation operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    PropagateActiveState(operation, queue);
    queue.AwakeAll(kAwakeActivation, false);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    m_IsActive = true;
    RunActivationWalk(kDeactivateNormal);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (!IsActive()) {
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    RunActivationWalk(operation);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeactivateNormal);
}

void GameObject::SetActiveRecursively(bool active)
{
    WalkGameObjectSubtree(*this, [active](GameObject& gameObject, int, int&) {
        gameObject.m_IsActive = active;
        return true;
    });
    RunActivationWalk(kDeactivateNormal);
}

void GameObject::RefreshActiveState()
{
    if (m_IsActiveCached == kActiveCacheUnknown)
        return;
    RunActivationWalk(kDeactivateNormal);
}

void GameObject::RelinkActiveListNode()
{
    m_ActiveNode.Unlink();
    if (!g_ActiveGameObjectLists || !IsActive())
        return;
    m_ActiveNode.InsertBefore(m_Tag != 0 ? g_ActiveGameObjectLists->tagged : g_ActiveGameObjectLists->untagged);
}

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= kLayerCount) {
        ORBEL_ERROR("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessage(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    RelinkActiveListNode();
    MessageData data;
    SendMessage(kOnLayersChanged, data);
}

void GameObject::CopyProperties(GameObject& target) const
{
    target.m_Layer = m_Layer;
    target.m_Tag = m_Tag;
    target.m_IsActive = m_IsActive;
    target.m_Name = m_Name;
    target.m_IsActiveCached = kActiveCacheUnknown;
}

void GameObject::SendMessage(const ComponentMessage& message, MessageData& data)
{
    const MessageHandler* handler = GetMessageHandler();
    const int messageID = message.messageID;
    if (!handler || messageID < 0)
        return;
    // A handler may add or remove components, so the length is read again at every step.
    for (size_t index = 0; index < m_Component.size(); ++index) {
        const ComponentPair pair = m_Component[index];
        if (pair.component && handler->HasHandler(messageID, pair.classID))
            handler->Invoke(pair.component, pair.classID, messageID, data);
    }
}

bool GameObject::WillHandleMessage(const ComponentMessage& message)
{
    const MessageHandler* handler = GetMessageHandler();
    const int messageID = message.messageID;
    if (!handler || messageID < 0)
        return false;
    for (const ComponentPair& pair : m_Component)
        if (pair.component && handler->HasHandler(messageID, pair.classID) &&
            handler->WillHandle(pair.component, pair.classID, messageID))
            return true;
    return false;
}

void GameObject::ComputeSupportedMessages()
{
    const uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            m_SupportedMessages |= pair.component->GetSupportedMessages();
    if (m_SupportedMessages == oldMask)
        return;
    for (size_t index = 0; index < m_Component.size(); ++index)
        if (Component* component = m_Component[index].component)
            component->SupportedMessagesChanged(m_SupportedMessages);
}

void GameObject::RegisterClass()
{
    RegisterDerivedClass<GameObject, EditorExtension>("GameObject", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GameObject)

void InitializeGameObjectClass()
{
    if (!g_ActiveGameObjectLists)
        g_ActiveGameObjectLists = NewWithLabel<ActiveGameObjectLists>(kMemBaseObject);
}

void CleanupGameObjectClass()
{
    if (g_ActiveGameObjectLists) {
        ClearActiveList(g_ActiveGameObjectLists->tagged);
        ClearActiveList(g_ActiveGameObjectLists->untagged);
        DeleteWithLabel(g_ActiveGameObjectLists, kMemBaseObject);
        g_ActiveGameObjectLists = nullptr;
    }
    DestroyMessageHandler();
}

void SendMessageToComponent(Component& component, const ComponentMessage& message, MessageData& data)
{
    const MessageHandler* handler = GetMessageHandler();
    const int classID = component.GetClassID();
    if (handler && handler->HasHandler(message.messageID, classID))
        handler->Invoke(&component, classID, message.messageID, data);
}

void SendMessageToAllActiveGameObjects(const ComponentMessage& message, MessageData& data)
{
    InstanceIDArray instanceIDs;
    ObjectPtrArray objects;
    FindObjectsAndIDsOfClass(GameObject::kClassID, objects, instanceIDs);
    // A handler may destroy game objects, so each one is looked up again before it is sent to. The walk is in
    // ID order, a cache miss per game object on a large scene, so the ones some steps ahead are fetched
    // early (a prefetch of an object destroyed meanwhile reads nothing).
    constexpr size_t kPrefetchAhead = 8;
    for (size_t index = 0; index < instanceIDs.size(); ++index) {
        if (index + kPrefetchAhead < objects.size())
            __builtin_prefetch(objects[index + kPrefetchAhead]);
        Object* object = FindObjectInInstanceIDMap(instanceIDs[index]);
        if (!object || !IsDerivedFrom(*object, GameObject::kClassID))
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        if (gameObject.IsActive())
            gameObject.SendMessage(message, data);
    }
}

bool ComponentIsOfScriptingClass(const Component& component, ScriptingClassPtr klass)
{
    if (!klass)
        return false;
    const int classID = component.GetClassID();
    ScriptingClassPtr componentClass = IsDerivedFromClassID(classID, kMonoBehaviourClassID)
                                           ? GetBehaviourScriptClass(component)
                                           : GetScriptingClassForClassID(classID);
    return componentClass && ScriptingClassIsSubclassOf(componentClass, klass);
}

void ResetAndAwakeObject(Object& object)
{
    object.Reset();
    object.ResetWithScript();
    object.AwakeAfterLoad(kAwakeAfterReset);
}

GameObject* GetParentGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    Transform* parent = transform ? transform->GetParent() : nullptr;
    return parent ? parent->GetGameObjectPtr() : nullptr;
}
