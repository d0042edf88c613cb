#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/OwnedListNode.h"

#include <cstdint>
#include <vector>

class AwakeFromLoadQueue;
class GameObject;
class Transform;

using ComponentPtrArray = std::vector<Component*, stl_allocator<Component*, kMemDynamicArray>>;

// Link of an active game object in one of the two active-object lists.
using GameObjectListNode = OwnedListNode<GameObject>;

// Every game object active in the hierarchy sits in one of these: tagged ones (tag not 0) in the first, the
// others in the second, each in the order in which its node was last linked.
struct ActiveGameObjectLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;

    ActiveGameObjectLists();
};

// Null outside the game-object class initialisation .. clean-up.
ActiveGameObjectLists* GetActiveGameObjectLists();
// Class callbacks of GameObject: the first makes the active-object lists; the second frees them (members
// are left unlinked) and destroys the message handler.
void InitializeGameObjectClass();
void CleanupGameObjectClass();

// A thing in a scene (class ID 1): an ordered list of components, a layer, a tag, a name and its own
// active switch. Index 0 of the component list holds its Transform.
class GameObject : public EditorExtension
{
public:
    static constexpr int kClassID = 1;
    static constexpr int kLayoutVersion = 4;
    static constexpr uint32_t kLayerCount = 32;

    // Stored as a "pair": "first" the class ID, "second" a "PPtr<Component>".
    struct ComponentPair
    {
        int classID;
        Component* component;

        static const char* GetTypeString() { return "pair"; }
        template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    };
    using ComponentArray = dynamic_array<ComponentPair>;

    GameObject(int label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(int mode) override;
    // After loading: repairs the component list (duplicates, missing or foreign components, stale class IDs,
    // the transform at index 0) and reports every repair.
    void CheckConsistency() override;
    // Its repairs of the entries alone (duplicates, entries that resolve to nothing, class IDs, both directions of
    // every link), with their reports: the consistency pass runs them for every game object before any component is
    // checked, merged away or woken, since those steps walk component lists and each component must then be listed
    // by its own game object only.
    void RepairComponentEntries();
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also gives every component the same hide flags.
    void SetHideFlags(int flags) override;
    int GetClassIDVirtual() const override { return kClassID; }

    // Component list. An entry of a damaged file may resolve to nothing until the consistency pass drops it, so
    // every walk over the list takes the pointer form and skips null; the reference form is for an entry known
    // to resolve.
    size_t GetComponentCount() const { return m_Component.size(); }
    Component* GetComponentPtrAtIndex(size_t index) const { return m_Component[index].component; }
    Component& GetComponentAtIndex(size_t index) const { return *m_Component[index].component; }
    int GetComponentClassIDAtIndex(size_t index) const { return m_Component[index].classID; }
    const ComponentArray& GetComponentArray() const { return m_Component; }
    Transform* QueryTransform() const;
    Component* FindComponentExactClass(int classID) const;
    Component* FindComponentDerivedFrom(int classID) const;
    int CountDerivedComponents(int classID) const;
    int GetComponentIndex(const Component* component) const;
    Component* FindComponentInParents(int classID) const;
    // For script components, the first one whose managed instance is of the script's class.
    Component* FindComponentOfScriptClass(int classID, const Object* script) const;
    void CollectComponentsDerivedFrom(ComponentPtrArray& output, int classID) const;
    void CollectComponentsInChildren(bool includeInactive, int classID, ComponentPtrArray& output) const;
    void CollectComponentsInHierarchy(int classID, ComponentPtrArray& output) const;

    // Appends, links, gives hide flags, wakes (mode 8 when active, else 0) and updates the message mask.
    void AddComponentInternal(Component* component);
    // Appends and links only, for engine-internal objects.
    void AppendComponentRaw(Component* component);
    // The repair of a loaded component missing from the list: appended, linked, given hide flags and messages,
    // but not woken, since the load wakes it next, in order with its neighbours.
    void RelistLoadedComponent(Component* component);
    // Takes the component out of the list (it keeps existing) and tells the others.
    void RemoveComponentAtIndex(size_t index);
    // The first component derived from a class that the class conflicts with, else null.
    Component* FindConflictingComponent(int classID) const;
    // Leaves one Transform-type component, at index 0, merging and deleting the others (a persistent game
    // object is left alone unless asked); adds a Transform when there is none. Returns how many it found.
    int EnsureUniqueTransform(bool preferTransform, bool alsoOnPersistent);

    // Activity.
    bool IsSelfActive() const { return m_IsActive; }
    // Active in the hierarchy: its own switch and every ancestor's; never for a persistent game object.
    // Known states answer inline: renderers and canvases ask for every change they queue.
    bool IsActive() const
    {
        return m_IsActiveCached != kActiveCacheUnknown ? m_IsActiveCached != 0 : ComputeActive();
    }
    bool IsActiveIgnoringCache() const;
    bool IsActivating() const { return m_IsActivating != 0; }
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetActive(bool active);
    void SetActiveRecursively(bool active);
    void RefreshActiveState();
    void PropagateActiveState(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    void RelinkActiveListNode();
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveNode; }
    // 255 until computed.
    uint8_t GetActiveCache() const { return m_IsActiveCached; }

    // Destruction has begun; from then on the message mask stays 0.
    bool IsDestroying() const { return m_IsDestroying != 0; }
    void SetBeingDestroyed() { m_IsDestroying = 1; }
    // Sets the being-destroyed flag, then tells every component in list order.
    void WillDestroyGameObject();

    // Properties.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    void CopyProperties(GameObject& target) const;

    // Messages.
    void SendMessage(const ComponentMessage& message, MessageData& data);
    bool WillHandleMessage(const ComponentMessage& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void ComputeSupportedMessages();

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form, layout version 4, in order: m_Component (left out under kSkipGameObject), m_Layer, m_Name
    // (aligned), m_Tag, m_IsActive. Persistent game objects stored before version 4 were all active.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void RunActivationWalk(DeactivateOperation operation);
    // The activation walk's step for one game object whose state changed: wake or deactivate its components.
    void ApplyActiveStateChange(bool nowActive, DeactivateOperation operation, AwakeFromLoadQueue& queue);

    ComponentArray m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    static constexpr uint8_t kActiveCacheUnknown = 255;
    // Works the state out and caches it, up the parents as far as needed.
    bool ComputeActive() const;
    mutable uint8_t m_IsActiveCached = kActiveCacheUnknown;
    uint8_t m_IsDestroying = 0;
    uint8_t m_IsActivating = 0;
    uint32_t m_SupportedMessages = 0;
    RefCountedString m_Name;
    GameObjectListNode m_ActiveNode;
};

// The game object of the transform's parent; null at a root or without a transform.
GameObject* GetParentGameObject(const GameObject& gameObject);

// One component: the same bit test and call as GameObject::SendMessage.
void SendMessageToComponent(Component& component, const ComponentMessage& message, MessageData& data);
void SendMessageToAllActiveGameObjects(const ComponentMessage& message, MessageData& data);
// The component's managed class (its script class for a script component) is the class or derives from it.
bool ComponentIsOfScriptingClass(const Component& component, ScriptingClassPtr klass);
// Object::Reset, Object::ResetWithScript, then Object::AwakeAfterLoad with mode 0.
void ResetAndAwakeObject(Object& object);

template <typename TransferFunction> void GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(classID, "first");
    TransferObjectPointer(transfer, component, "second");
}

template <typename TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    if (!transfer.HasFlag(kSkipGameObject))
        transfer.Transfer(m_Component, "m_Component", Component::kReferenceMetaFlags);
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    if (transfer.IsStoredVersionAtMost(kLayoutVersion - 1) && IsPersistent())
        m_IsActive = true;
}
