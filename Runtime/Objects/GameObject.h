#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectScripting.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

class AwakeFromLoadQueue;
class GameObject;
class Transform;

using ComponentPtrArray = std::vector<Component*, stl_allocator<Component*, kMemDynamicArray>>;

// Link of an active game object in one of the two active-object lists.
struct GameObjectListNode
{
    GameObjectListNode* previous = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
    // Appends before the head, at the end of the list.
    void InsertBefore(GameObjectListNode& head);
};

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

    struct ComponentPair
    {
        int classID;
        Component* component;
    };
    using ComponentArray = dynamic_array<ComponentPair>;

    GameObject(int label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also gives every component the same hide flags.
    void SetHideFlags(int flags) override;
    int GetClassIDVirtual() const override { return kClassID; }

    // Component list.
    size_t GetComponentCount() const { return m_Component.size(); }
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
    // Takes the component out of the list (it keeps existing) and tells the others.
    void RemoveComponentAtIndex(size_t index);

    // Activity.
    bool IsSelfActive() const { return m_IsActive != 0; }
    // Active in the hierarchy: its own switch and every ancestor's; never for a persistent game object.
    bool IsActive() const;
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

    // A game object read from an older layout: persistent ones stored before version 4 were all active.
    void UpgradeFromLayoutVersion(int storedVersion);

    static void RegisterClass();

    // Stored form, in order: the component list (count, then class ID and reference per entry), m_Layer,
    // m_Name, m_Tag, m_IsActive; reader and writer as Component's.
    template <typename Writer> void TransferWrite(Writer& writer) const;
    template <typename Reader> bool TransferRead(Reader& reader) { return ReadRecord(reader, false); }
    // The stored record in the other byte order; the reader's ReadPPtr swaps references itself.
    template <typename Reader> bool TransferSwappedRead(Reader& reader) { return ReadRecord(reader, true); }
    template <typename Visitor> void TransferVisitPPtrs(Visitor& visitor);

private:
    template <typename Reader> bool ReadRecord(Reader& reader, bool swap);
    void SetActiveFlagRecursively(bool active);
    void RunActivationWalk(DeactivateOperation operation);
    void SetNameFromStream(const char* name) { m_Name.Set(name, kMemString); }

    ComponentArray m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    uint8_t m_IsActive = 0;
    mutable uint8_t m_IsActiveCached = 255;
    uint8_t m_IsDestroying = 0;
    uint8_t m_IsActivating = 0;
    uint32_t m_SupportedMessages = 0;
    RefCountedString m_Name;
    GameObjectListNode m_ActiveNode;
};

// One component: the same bit test and call as GameObject::SendMessage.
void SendMessageToComponent(Component& component, const ComponentMessage& message, MessageData& data);
void SendMessageToAllActiveGameObjects(const ComponentMessage& message, MessageData& data);
// The component's managed class (its script class for a script component) is the class or derives from it.
bool ComponentIsOfScriptingClass(const Component& component, ScriptingClassPtr klass);
// Object::Reset, Object::ResetWithScript, then Object::AwakeAfterLoad with mode 0.
void ResetAndAwakeObject(Object& object);

template <typename Writer> void GameObject::TransferWrite(Writer& writer) const
{
    if ((writer.GetFlags() & kTransferSkipGameObjectReferences) == 0) {
        const int32_t count = static_cast<int32_t>(m_Component.size());
        writer.Write(&count, sizeof(count));
        for (const ComponentPair& pair : m_Component) {
            const int32_t classID = pair.classID;
            writer.Write(&classID, sizeof(classID));
            writer.WritePPtr(pair.component ? pair.component->GetInstanceID() : 0);
        }
    }
    writer.Write(&m_Layer, sizeof(m_Layer));
    const char* name = m_Name.c_str();
    const int32_t length = static_cast<int32_t>(std::strlen(name));
    writer.Write(&length, sizeof(length));
    writer.Write(name, static_cast<size_t>(length));
    writer.Align();
    writer.Write(&m_Tag, sizeof(m_Tag));
    writer.Write(&m_IsActive, sizeof(m_IsActive));
}

// One value of the stored record, byte-swapped on request.
template <typename Reader, typename T> bool ReadStoredValue(Reader& reader, T& value, bool swap)
{
    if (!reader.Read(&value, sizeof(value)))
        return false;
    if (swap) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
        for (size_t low = 0, high = sizeof(value) - 1; low < high; ++low, --high)
            std::swap(bytes[low], bytes[high]);
    }
    return true;
}

// Nothing changes unless the whole record could be read.
template <typename Reader> bool GameObject::ReadRecord(Reader& reader, bool swap)
{
    const bool withComponents = (reader.GetFlags() & kTransferSkipGameObjectReferences) == 0;
    ComponentArray components(GetMemoryLabel());
    if (withComponents) {
        int32_t count = 0;
        if (!ReadStoredValue(reader, count, swap))
            return false;
        // Each entry takes at least its class ID: a count the data cannot hold is refused before any growth.
        if (count < 0 || static_cast<uint64_t>(count) * sizeof(int32_t) > reader.GetBytesLeft()) {
            ORBEL_ERROR("The stored component list of a game object is longer than its data");
            return false;
        }
        components.reserve(static_cast<size_t>(count));
        for (int32_t index = 0; index < count; ++index) {
            int32_t classID = 0;
            int instanceID = 0;
            if (!ReadStoredValue(reader, classID, swap) || !reader.ReadPPtr(instanceID))
                return false;
            Object* object = PPtr<Component>::ResolveNullable(instanceID);
            Component* component =
                object && IsDerivedFrom(*object, Component::kClassID) ? static_cast<Component*>(object) : nullptr;
            components.push_back(ComponentPair{classID, component});
        }
    }
    uint32_t layer = 0;
    uint32_t length = 0;
    if (!ReadStoredValue(reader, layer, swap) || !ReadStoredValue(reader, length, swap))
        return false;
    if (length > reader.GetBytesLeft()) {
        ORBEL_ERROR("The stored name of a game object is longer than its data");
        return false;
    }
    std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
    if (!reader.Read(name.data(), length))
        return false;
    reader.Align();
    uint16_t tag = 0;
    uint8_t isActive = 0;
    if (!ReadStoredValue(reader, tag, swap) || !ReadStoredValue(reader, isActive, swap))
        return false;
    if (withComponents)
        m_Component = components;
    m_Layer = layer;
    SetNameFromStream(name.data());
    m_Tag = tag;
    m_IsActive = isActive;
    return true;
}

template <typename Visitor> void GameObject::TransferVisitPPtrs(Visitor& visitor)
{
    if (visitor.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    for (ComponentPair& pair : m_Component) {
        const int remapped =
            visitor.RemapPPtr(pair.component ? pair.component->GetInstanceID() : 0, Component::kReferenceMetaFlags);
        Object* object = PPtr<Component>::ResolveNullable(remapped);
        pair.component =
            object && IsDerivedFrom(*object, Component::kClassID) ? static_cast<Component*>(object) : nullptr;
    }
}
