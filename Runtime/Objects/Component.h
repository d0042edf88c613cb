#pragma once

#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/TransferFlags.h"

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
    // A component its game object does not list is added to the list (reported).
    void CheckConsistency() override;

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

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form: m_GameObject as a "PPtr<GameObject>", left out of every mode under kSkipGameObject.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Meta flags of the references between a game object and its components.
    static constexpr uint32_t kReferenceMetaFlags = 0x10041;

private:
    GameObject* m_GameObject = nullptr;
};

template <typename TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    if (transfer.HasFlag(kSkipGameObject))
        return;
    TransferObjectPointer(transfer, m_GameObject, "m_GameObject", kReferenceMetaFlags);
}
