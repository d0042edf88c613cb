#pragma once

#include "Runtime/Animation/Assets/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

// State machine behaviours: script objects attached to the states and state machines of a controller, called
// when a layer's state machine enters, updates, leaves, moves or computes IK for a state, or enters or leaves a
// state machine. Every Animator plays its own instances of them.

using StateMachineBehaviourList = dynamic_array<PPtr<MonoBehaviour>>;

// Message IDs, one bit each.
enum StateMachineBehaviourMessage : uint32_t
{
    kOnStateEnterMessage = 1,
    kOnStateExitMessage = 2,
    kOnStateUpdateMessage = 4,
    kOnStateMoveMessage = 8,
    kOnStateIKMessage = 16,
    kOnStateMachineEnterMessage = animation::kOnStateMachineEnter,
    kOnStateMachineExitMessage = animation::kOnStateMachineExit,
};

// A message's script method: its method-cache slot and name, and whether it speaks of a state (else of a state
// machine).
struct StateMachineBehaviourMessageInfo
{
    uint32_t messageID;
    int slot;
    const char* methodName;
    bool isStateMessage;
};

// The entry of a message ID, null for any value that is not one of the seven.
const StateMachineBehaviourMessageInfo* FindStateMachineBehaviourMessage(uint32_t messageID);

// Gives the method-cache slots of the seven messages their method names and signature checks. Must run before
// the cache of a behaviour class is built (the Animator's class initialisation).
void RegisterStateMachineBehaviourMethodSlots();

// What a dispatcher asks of the one who holds the behaviour instances (the controller playable): in this order,
// whether it may still be called at all, whether it has any instance, the instances, and the controller's
// description of which instances belong to which state.
class StateMachineBehaviourOwner
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourList& GetStateMachineBehaviours() const = 0;
    // Null when there is no controller.
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;

protected:
    ~StateMachineBehaviourOwner() = default;
};

// One Animator's instances of a controller's behaviours, in the controller's order, so that the description's
// indices apply to them. Behaviours whose class is shared between Animators (or has no script) are the
// controller's own objects; the rest are clones this list owns.
class StateMachineBehaviourInstances
{
public:
    // Hide flags of the clones: kept out of the hierarchy and never saved.
    static constexpr int kCloneHideFlags = 61;

    StateMachineBehaviourInstances();
    ~StateMachineBehaviourInstances();
    StateMachineBehaviourInstances(const StateMachineBehaviourInstances&) = delete;
    StateMachineBehaviourInstances& operator=(const StateMachineBehaviourInstances&) = delete;

    // Fills an empty list from the controller's behaviours; a list that holds instances stays as it is.
    void Build(const StateMachineBehaviourList& controllerBehaviours);
    // Destroys the clones and forgets every instance; the shared behaviours stay alive.
    void DestroyClones();

    const StateMachineBehaviourList& Get() const { return m_Instances; }
    bool IsEmpty() const { return m_Instances.empty(); }
    bool IsClone(size_t index) const { return index < m_IsClone.size() && m_IsClone[index] != 0; }

private:
    StateMachineBehaviourList m_Instances;
    dynamic_array<uint8_t> m_IsClone;
};

// The state machine behaviour dispatcher of one controller playable: calls the owner's behaviours that belong to
// a state or state machine. The state machine evaluation reaches it through the interface it derives from.
class AnimatorBehaviourDispatcher final : public animation::StateMachineBehaviourDispatcher
{
public:
    // The animator is the receiver's first argument and the context of reports; the playable object (kept alive
    // by the playable) is passed to methods that declare one more parameter, null when it has none.
    AnimatorBehaviourDispatcher(Object* animator, MonoObject* controllerPlayableObject,
                                const StateMachineBehaviourOwner& owner);

    bool SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex, uint32_t messageID);
    bool SendStateMachineMessage(uint32_t fullPathHash, int32_t layerIndex, uint32_t messageID);

    // The evaluation's side.
    bool IsValid() const override;
    bool HasBehaviours(int32_t layerIndex) const override;
    void Send(uint32_t fullPathID, int32_t layerIndex, uint32_t messageMask) override;

private:
    struct PreparedArguments;
    // True when at least one script method ran without raising.
    bool DispatchBehaviourMessage(const StateKey& key, const PreparedArguments& arguments, uint32_t messageID,
                                  bool isStateMessage);

    Object* m_Animator;
    MonoObject* m_ControllerPlayableObject;
    const StateMachineBehaviourOwner& m_Owner;
};
