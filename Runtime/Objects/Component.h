#pragma once

#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class GameObject;

// Awake modes the object model passes to Object::AwakeAfterLoad.
enum AwakeFromLoadMode : int
{
    kAwakeAfterReset = 0, // added to a game object that is not active in the hierarchy; reset-and-awake
    kAwakeCreatedByCode = 4,
    kAwakeActivation = 8, // woken by activation, or added to a game object active in the hierarchy
};

// Why a component is told to deactivate.
enum DeactivateOperation : int
{
    kDeactivateNormal = 0,           // its game object or an ancestor was switched off
    kDeactivateDestroyComponent = 1, // the component itself is being destroyed
    kDeactivateDestroyHierarchy = 2, // the whole game object hierarchy is being destroyed
};

// A transfer flag: object references between a game object and its components are left out.
constexpr uint32_t kTransferSkipGameObjectReferences = 0x4000;

// Everything a game object holds is a component (class ID 2).
class Component : public EditorExtension
{
public:
    static constexpr int kClassID = 2;

    Component(int label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // The game object's name, or the class name without a game object.
    const char* GetName() const override;
    // Renames the game object; nothing without one.
    void SetName(const char* name) override;

    // Component operations, after Object's.
    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesChanged(uint32_t /*mask*/) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation /*operation*/) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // Only the game object's component list sets this.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }
    // The game object is active in the hierarchy.
    bool IsActive() const;

    // Forwards to the game object; nothing without one.
    void SendMessage(const ComponentMessage& message, MessageData& data);

    static void RegisterClass();

    // Stored form: m_GameObject as a reference. Writers offer Write (bytes), Align, WritePPtr (instance ID)
    // and GetFlags; readers offer Read (bytes, false past the end), GetBytesLeft, Align, ReadPPtr and
    // GetFlags. A reference-remapping visitor offers RemapPPtr (instance ID, meta flags) -> new ID.
    template <typename Writer> void TransferWrite(Writer& writer) const;
    template <typename Reader> void TransferRead(Reader& reader);
    // The reader's ReadPPtr swaps the reference itself.
    template <typename Reader> void TransferSwappedRead(Reader& reader) { TransferRead(reader); }
    template <typename Visitor> void TransferVisitPPtrs(Visitor& visitor);

    static constexpr int kReferenceMetaFlags = 0x10041;

private:
    GameObject* m_GameObject = nullptr;
};

// Resolves a stored reference to a game object (loading it on demand); null for another class.
GameObject* ResolveGameObjectReference(int instanceID);
int GetGameObjectInstanceID(const GameObject* gameObject);

template <typename Writer> void Component::TransferWrite(Writer& writer) const
{
    if (writer.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    writer.WritePPtr(GetGameObjectInstanceID(m_GameObject));
}

template <typename Reader> void Component::TransferRead(Reader& reader)
{
    if (reader.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    int instanceID = 0;
    if (reader.ReadPPtr(instanceID))
        m_GameObject = ResolveGameObjectReference(instanceID);
}

template <typename Visitor> void Component::TransferVisitPPtrs(Visitor& visitor)
{
    if (visitor.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    const int remapped = visitor.RemapPPtr(GetGameObjectInstanceID(m_GameObject), kReferenceMetaFlags);
    m_GameObject = ResolveGameObjectReference(remapped);
}
