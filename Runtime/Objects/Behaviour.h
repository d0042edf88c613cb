#pragma once

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectScripting.h"

#include <atomic>
#include <cstdint>

class Behaviour;

// The link by which a behaviour sits in one update list; unlinked when both links are null. A node leaves
// its list when it is destroyed, so a freed behaviour is never reached through a list.
struct BehaviourListNode
{
    BehaviourListNode* previous = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner = nullptr;

    BehaviourListNode() = default;
    explicit BehaviourListNode(Behaviour* behaviour) : owner(behaviour) {}
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    ~BehaviourListNode()
    {
        CheckNotLinkedOnBatchDeleteThread(IsLinked(), "A behaviour was still in an update list when the deletion "
                                                      "thread destroyed it");
        Unlink();
    }

    bool IsLinked() const { return previous != nullptr || next != nullptr; }
    void Unlink();
    // Appends before the head, at the end of its list.
    void InsertBefore(BehaviourListNode& head);
};

// A component that can be switched on and off and receive per-frame calls (class ID 8, abstract). It is
// in its update lists exactly while it is enabled and its game object is active in the hierarchy.
class Behaviour : public Component
{
public:
    static constexpr int kClassID = 8;

    Behaviour(int label, ObjectCreationMode mode) : Component(label, mode) {}

    void AwakeAfterLoad(int mode) override;
    int GetClassIDVirtual() const override { return kClassID; }
    void Deactivate(DeactivateOperation operation) override;

    // Behaviour operations, after Component's.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    // Enter the lists the class uses, and leave them.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // Also read on other threads (a script audio filter's on the mixing thread).
    bool GetEnabled() const { return m_Enabled.load(std::memory_order_relaxed) != 0; }
    bool IsAddedToManager() const { return m_IsAdded; }

    static void RegisterClass();
    // Create and destroy the four update lists, in the order Update, FixedUpdate, LateUpdate, the fourth.
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form: Component's, then m_Enabled ("UInt8") and alignment to 4.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        // The flag's own byte: type trees record where each field lies in the object.
        transfer.Transfer(reinterpret_cast<uint8_t&>(m_Enabled), "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
    }

private:
    static constexpr uint32_t kEnabledMetaFlags = 0x101;
    static_assert(sizeof(std::atomic<uint8_t>) == 1 && std::atomic<uint8_t>::is_always_lock_free,
                  "the stored flag is one plain byte");

    void UpdateManagerMembership();

    std::atomic<uint8_t> m_Enabled{1};
    bool m_IsAdded = false;
};

// The three nodes of a script behaviour, which joins the Update, FixedUpdate and LateUpdate lists for each
// of those methods its script defines, keyed by its script's execution order.
class ScriptUpdateNodes
{
public:
    explicit ScriptUpdateNodes(Behaviour& owner);

    void AddToManager();
    void RemoveFromManager();

    bool IsInUpdateList() const { return m_Update.IsLinked(); }
    bool IsInFixedUpdateList() const { return m_FixedUpdate.IsLinked(); }
    bool IsInLateUpdateList() const { return m_LateUpdate.IsLinked(); }

private:
    Behaviour& m_Owner;
    BehaviourListNode m_Update;
    BehaviourListNode m_FixedUpdate;
    BehaviourListNode m_LateUpdate;
};
