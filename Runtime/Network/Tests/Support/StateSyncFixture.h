#pragma once

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"
#include "Runtime/Objects/Transform.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Stand-ins for the observed kinds the networking reaches only by class ID.
using TestRigidbody = RecordingComponent<54, Component>;
using TestAnimation = RecordingComponent<111, Component>;

// A physics module that keeps one 13-float state per body.
class StateKeepingPhysics : public PhysicsModuleInterface
{
public:
    void SetRigidbodyState(Component& body, const float* state) override
    {
        std::vector<float>& kept = states[&body];
        kept.assign(state, state + 13);
    }
    void GetRigidbodyState(Component& body, float* state) override
    {
        std::vector<float>& kept = states[&body];
        kept.resize(13, 0.0f);
        std::copy(kept.begin(), kept.end(), state);
    }
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override { return Vector3f(0, 0, 0); }
    void SetCapsuleColliderHeight(Component&, float) override {}
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }

    std::map<Component*, std::vector<float>> states;
};

// Animation states per component, and whether the records it was handed lay on the caller's stack.
class StateKeepingAnimations : public AnimationStateSyncProvider
{
public:
    int32_t GetStateCount(Animation& animation) override { return static_cast<int32_t>(Of(animation).size()); }
    void ReadStates(Animation& animation, AnimationStateSyncRecord* records, int32_t count) override
    {
        std::copy_n(Of(animation).begin(), count, records);
    }
    void WriteStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count) override
    {
        Of(animation).assign(records, records + count);
        ++writes;
    }
    std::vector<AnimationStateSyncRecord>& Of(Animation& animation)
    {
        return states[reinterpret_cast<Component*>(&animation)];
    }

    std::map<Component*, std::vector<AnimationStateSyncRecord>> states;
    int writes = 0;
};

// A server and a client on the in-process network, each with its own views; the manager-context slot names the
// manager whose views are being made.
class StateSyncTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        RegisterRecordingClass<TestRigidbody>("Rigidbody", Component::kClassID);
        RegisterRecordingClass<TestAnimation>("Animation", Component::kClassID);
        // The derivation table is built from what is registered: again, with the two above.
        RegisterAllClasses();
    }
    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        SetAnimationStateSyncProvider(nullptr);
        NetworkTest::TearDown();
    }

    void StartPair()
    {
        server = RoutingServer();
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, server);
        client = JoinedClient(server);
        ASSERT_EQ(client->GetPeerType(), NetworkManager::kClient);
    }
    // A view on a new game object of the manager's side, observing the game object's Transform unless told.
    NetworkView* View(NetworkManager* side, int mode, const NetworkViewID& id, Component* observed = nullptr,
                      GameObject** made = nullptr)
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, side);
        GameObject* gameObject = CreateGameObject("Viewed");
        NetworkView* view = Produce<NetworkView>();
        view->Reset();
        view->SetStateSynchronization(mode);
        view->SetViewID(id);
        view->SetObserved(observed != nullptr ? observed : gameObject->QueryTransform());
        gameObject->AddComponentInternal(view);
        view->AwakeAfterLoad(kAwakeCreatedByCode);
        if (made != nullptr)
            *made = gameObject;
        return view;
    }
    // A component of the class on the server's scene view 1 and one on the client's, each observed by its view.
    template <typename T> std::pair<T*, T*> ObservedPair()
    {
        std::pair<T*, T*> pair;
        for (NetworkManager* side : {server, client}) {
            GameObject* holder = nullptr;
            NetworkView* view =
                View(side, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0), nullptr, &holder);
            T* component = AddComponent<T>(holder);
            view->SetObserved(component);
            (side == server ? pair.first : pair.second) = component;
        }
        return pair;
    }
    static Transform& TransformOf(NetworkView& view) { return *view.GetGameObject().QueryTransform(); }
    // The state messages the manager's peer sent since the last call, as "reliability size".
    static std::vector<std::string> SentStates(NetworkManager& manager)
    {
        std::vector<std::string> sent;
        for (const std::string& line : manager.GetPeer().GetCallLog())
            if (line.rfind("Send ", 0) == 0) {
                const size_t at = line.find(" reliability ");
                sent.push_back(line.substr(at + 13, 1));
            }
        manager.GetPeer().ClearCallLog();
        return sent;
    }
    // Runs both frames a few times: what was sent and has arrived is handed out (for checks that nothing lands).
    void Deliver()
    {
        for (int i = 0; i < 4; ++i) {
            server->Update();
            client->Update();
        }
    }
    // Runs both frames until what the check waits for has arrived: the peers' threads carry it over UDP, and on a
    // loaded machine a few frames may pass before it lands.
    void Deliver(const std::function<bool()>& arrived)
    {
        RunFrames({server, client}, arrived, std::chrono::seconds(10));
    }
    // A state message as a peer sends it: time stamp, ID, view ID, then what `payload` writes.
    static std::vector<uint8_t> StateMessage(uint8_t id, const NetworkViewID& view,
                                             const std::function<void(BitStream&)>& payload)
    {
        BitStream stream;
        stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        stream.Write(static_cast<uint64_t>(1234));
        stream.Write(id);
        view.Write(stream);
        if (payload)
            payload(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    // A whole Transform state; a delta-compressed view's initial state still carries change bits (against zero).
    static void FullTransform(BitStream& stream, const Vector3f& position, bool deltas)
    {
        std::vector<uint8_t> output;
        StatePacker packer = deltas ? StatePacker(stream, false, &output, nullptr, 0) : StatePacker(stream, false);
        Vector3f p = position;
        Quaternionf r(0, 0, 0, 1);
        Vector3f s(1, 1, 1);
        packer.Serialize(p, 0.0f);
        packer.Serialize(r, 0.0f);
        packer.Serialize(s, 0.0f);
    }
    void Inject(NetworkManager& at, const SystemAddress& from, const std::vector<uint8_t>& message)
    {
        at.GetPeer().InjectPacket(from, UNASSIGNED_RAKNET_GUID, message.data(), message.size());
        at.Update();
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};
