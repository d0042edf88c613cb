#pragma once

#include "Platform/PeerLayer/PeerTypes.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <functional>
#include <vector>

class BitStream;
class GameObject;
class NetworkManager;
struct RPCParameters;
class StatePacker;

// What a receiver learns about one arriving state or call: when it was sent (seconds, -1 when unknown), who sent it
// (player ID, -1 when unknown) and for which view.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

// Per-state records of an observed Animation: on the stack while count x 12 plus 16-byte alignment stays below
// 2000 bytes, else from "TempAlloc".
class ScratchSyncRecords
{
public:
    static constexpr size_t kStackBytes = 2000;
    explicit ScratchSyncRecords(int32_t count);
    AnimationStateSyncRecord* Get() { return m_Data; }
    bool IsOnStack() const { return m_Data == m_Stack; }

private:
    AnimationStateSyncRecord m_Stack[kStackBytes / sizeof(AnimationStateSyncRecord)];
    dynamic_array<AnimationStateSyncRecord> m_Heap;
    AnimationStateSyncRecord* m_Data = nullptr;
};

// Packs or unpacks a script's state through its "OnSerializeNetworkView"; false when the behaviour has no such
// method (nothing packed). The scripting bindings install it.
using ScriptStateSerializer = bool (*)(Component& behaviour, StatePacker& packer, const NetworkMessageInfo& info);
void SetScriptStateSerializer(ScriptStateSerializer serializer);

// The component that makes its game object take part in the legacy networking (class ID 148): it names the object
// by a view ID, synchronises the state of one observed component with the other peers and keeps, per player scope
// index, whether the view is in scope and whether the player has had its initial state.
class NetworkView : public Behaviour
{
public:
    static constexpr int kClassID = 148;
    enum StateSynchronization : int32_t
    {
        kSyncOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(int label, ObjectCreationMode mode);
    ~NetworkView() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void ResetWithScript() override { Reset(); }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
        transfer.Transfer(m_Observed, "m_Observed");
        transfer.Transfer(m_ViewID, "m_ViewID");
    }

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    Component* GetObserved() const { return m_Observed; }
    void SetObserved(Component* observed) { m_Observed = observed; }
    // Does not move the view between the manager's lists.
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int32_t mode) { m_StateSynchronization = mode; }
    int32_t GetGroup() const { return m_Group; }
    // 0 to 31; anything else is refused with an error and the group stays.
    void SetGroup(int32_t group);

    // False (with an error) when no player has that ID.
    bool SetScope(int playerID, bool inScope);
    void SetScopeSlot(int32_t index, bool inScope);
    void SetInitialStateSent(int32_t index, bool sent);
    // Beyond the bits a player is in scope and has had no initial state.
    bool IsInScope(int32_t index) const;
    bool WasInitialStateSent(int32_t index) const;
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

    // Packs the observed state once and sends it to the players that qualify (see the manager's send step).
    void SendState(const SystemAddress& address, bool broadcast);
    // Applies an arriving state; the stream stands after the view ID.
    void ReceiveState(BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);
    void ClearOwnerState();

    // Scripts' remote calls: by mode (the low two bits choose the targets), or to one player, which a client's
    // server relays. A failed check sends nothing.
    void RPC(const char* name, int mode, const std::vector<RPCArgument>& arguments);
    void RPCToPlayer(const char* name, int target, const std::vector<RPCArgument>& arguments);
    const SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    // The manager the view joined, else the one in the manager-context slot.
    NetworkManager* GetManager() const { return Manager(); }

    // The manager's links: one of its synchronised and unsynchronised lists, and its list of all views.
    BehaviourListNode& GetListNode() { return m_Node; }
    BehaviourListNode& GetAllViewsNode() { return m_AllNode; }

private:
    NetworkManager* Manager() const;
    // The manager when a call may go (connected, the view's group open), else null (reported).
    NetworkManager* MayCall(const char* name) const;
    // False when there was nothing to pack (no observed object, an unsupported class, no provider or method).
    bool PackState(BitStream& stream, uint8_t messageID, const std::vector<uint8_t>* reference,
                   std::vector<uint8_t>* output, bool& changed);
    bool SerializeObserved(StatePacker& packer, const NetworkMessageInfo& info);
    void SendTo(const std::vector<SystemAddress>& recipients, const BitStream& message, PacketReliability reliability,
                bool initial);

    int32_t m_StateSynchronization = kReliableDeltaCompressed;
    PPtr<Component> m_Observed;
    NetworkViewID m_ViewID;
    int32_t m_Group = 0;
    SystemAddress m_OwnerAddress;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_InitialStateReceived = false;
    BehaviourListNode m_Node;
    BehaviourListNode m_AllNode;
    NetworkManager* m_Manager = nullptr;
};

// A circular list of views, linked through one of their two nodes.
class NetworkViewList
{
public:
    NetworkViewList();
    ~NetworkViewList();
    NetworkViewList(const NetworkViewList&) = delete;
    NetworkViewList& operator=(const NetworkViewList&) = delete;

    // Unlinks the node from wherever it is and appends it.
    void Insert(BehaviourListNode& node);
    void Clear();
    // Visits in list order; the visit may unlink the view it is given.
    void ForEach(const std::function<void(NetworkView&)>& visit) const;
    NetworkView* Find(const std::function<bool(const NetworkView&)>& match) const;
    bool IsEmpty() const { return m_Head.next == &m_Head; }

private:
    BehaviourListNode m_Head;
};

void RegisterNetworkViewClassCallbacks();

// Finds the method on the game object's scripts, checks the arguments against every declaration and packs them
// once; false (reported) when the call must not go.
bool PackRPCParameters(GameObject& gameObject, const char* name, BitStream& stream,
                       const std::vector<RPCArgument>& arguments, NetworkView& view);
// Runs the method on every script of the game object that has it, in component order, each reading the arguments
// from the stream's present position; false when none had it or a run failed.
bool InvokeRPCOnScripts(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender,
                        uint64_t timestampMs, const NetworkViewID& viewID, NetworkView& view);
// The handler of every script call name.
void ReceiveRPC(NetworkManager& manager, RPCParameters& call);
// Names of methods marked for remote calls, registered with the manager in its slot and with every manager made
// later; the hook installs this as the scripting runtime's callback.
void RegisterScriptRPCName(const char* name);
void InstallScriptRPCNameHook();
