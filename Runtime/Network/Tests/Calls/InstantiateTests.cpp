#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/ScriptedRPCHost.h"
#include "Runtime/Network/Tests/Support/StateSyncFixture.h"
#include "Runtime/Objects/HierarchyWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace instantiate_tests {

// Prefabs with nested views, registered with both sides of a pair; the scripting double records
// "OnNetworkInstantiate".
class NetworkObjects : public StateSyncTest
{
protected:
    void SetUp() override
    {
        StateSyncTest::SetUp();
        SetRPCScriptHost(&host);
    }
    void TearDown() override
    {
        SetRPCScriptHost(nullptr);
        StateSyncTest::TearDown();
    }
    // An inactive object with a view and a script, and under it a chain of `views - 1` objects with one view each.
    GameObject* Prefab(const char* name, int views)
    {
        GameObject* root = CreateGameObject(name, nullptr, false);
        GameObject* at = root;
        for (int i = 0; i < views; ++i) {
            if (i > 0)
                at = CreateGameObject(("Part" + std::to_string(i)).c_str(), at, false);
            NetworkView* view = Produce<NetworkView>();
            view->Reset();
            view->SetStateSynchronization(NetworkView::kSyncOff);
            at->AddComponentInternal(view);
        }
        host.IndexOf(*AddComponent<TestScriptBehaviour>(root));
        // As a loaded prefab: switched on, but an asset, so never active itself.
        WalkGameObjectSubtree(*root, [](GameObject& gameObject, int, int&) {
            gameObject.SetPersistent(true);
            return true;
        });
        root->SetActiveRecursively(true);
        return root;
    }
    static void Register(NetworkManager* side, GameObject* prefab)
    {
        NetworkPrefabEntry entry;
        entry.first.data[0] = 0xC0FFEE;
        entry.second = prefab;
        side->GetAssetToPrefab().entries = {entry};
        side->AwakeAfterLoad(0);
    }
    // "name id" of every view of the side, sorted.
    static std::vector<std::string> Views(NetworkManager* side)
    {
        std::vector<std::string> views;
        for (const NetworkViewList* list : {&side->GetSynchronisedViews(), &side->GetUnsynchronisedViews()})
            list->ForEach([&](NetworkView& view) {
                views.push_back(std::string(view.GetGameObject().GetName()) + " " + view.GetViewID().ToString());
            });
        std::sort(views.begin(), views.end());
        return views;
    }
    static std::string Allocated(uint32_t id) { return NetworkViewID::AllocatedID(id).ToString(); }

    ScriptedRPCHost host;
};

// A server starts with batch 0 (IDs 1 to 49) and tops up to the minimum at its first allocation.
TEST_F(NetworkObjects, ServersHandOutTheirOwnIDsInBatchOrder)
{
    NetworkManager* server = RoutingServer();
    EXPECT_EQ(server->AllocateViewID(), NetworkViewID::AllocatedID(1));
    EXPECT_EQ(server->GetViewIDAllocator().GetBatchCount(), 3);
    for (uint32_t id = 2; id <= 49; ++id)
        ASSERT_EQ(server->AllocateViewID(), NetworkViewID::AllocatedID(id));
    EXPECT_EQ(server->AllocateViewID(), NetworkViewID::AllocatedID(50));
    EXPECT_EQ(server->GetViewIDOwner(NetworkViewID::AllocatedID(50)), 0);
}

// A client asks for batches as it runs low; with none left and no answer yet it gets the zero ID and the error.
TEST_F(NetworkObjects, ClientsOutOfIDsFailUntilTheirBatchesArrive)
{
    StartPair();
    std::set<uint32_t> seen;
    for (int i = 0; i < 100; ++i) {
        const NetworkViewID id = client->AllocateViewID();
        ASSERT_NE(id, NetworkViewID::GetUnassignedViewID()) << i;
        seen.insert(id.m_ID);
        EXPECT_EQ(server->GetViewIDOwner(id), 1);
    }
    EXPECT_EQ(seen.size(), 100u);
    {
        ReportCapture capture;
        EXPECT_EQ(client->AllocateViewID(), NetworkViewID::GetUnassignedViewID());
        EXPECT_TRUE(capture.Contains("Failed to allocate view id because no NetworkView's were available to allocate "
                                     "from. You should increase the minimum client NetworkViewID count."));
    }
    NetworkViewID later;
    Deliver([&] { return (later = client->AllocateViewID()) != NetworkViewID::GetUnassignedViewID(); });
    EXPECT_EQ(seen.count(later.m_ID), 0u);
    EXPECT_EQ(server->GetViewIDOwner(later), 1);
    EXPECT_EQ(client->GetViewIDOwner(later), 1);
}

// The views of a prefab get their IDs in hierarchy order on every peer; the receiver reports a prefab with fewer
// views, and the call is kept for later players.
TEST_F(NetworkObjects, InstantiationGivesEveryPeerTheSameViewIDs)
{
    StartPair();
    GameObject* prefab = Prefab("Parcel", 3);
    Register(server, prefab);
    Register(client, prefab);
    Object* clone = server->Instantiate(*prefab, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Parcel(Clone)");
    const std::vector<std::string> expected{"Parcel(Clone) " + Allocated(1), "Part1 " + Allocated(2),
                                            "Part2 " + Allocated(3)};
    EXPECT_EQ(Views(server), expected);
    EXPECT_EQ(host.runs, (std::vector<std::string>{"1:OnNetworkInstantiate -1"}));
    Deliver([&] { return Views(client).size() == 3; });
    EXPECT_EQ(Views(client), expected);
    EXPECT_EQ(host.runs.back(), "2:OnNetworkInstantiate 0");
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer().front().name, "__RPCNetworkInstantiate");

    Register(client, Prefab("Parcel", 2));
    ReportCapture capture;
    server->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    Deliver([&] { return Views(client).size() == 5; });
    EXPECT_TRUE(capture.Contains("Network.Instantiate received non-matching number of view id's as contained in "
                                 "prefab"));
}

TEST_F(NetworkObjects, InstantiationRefusesWhatIsNoRegisteredPrefab)
{
    NetworkManager* alone = MakeManager();
    GameObject* prefab = Prefab("Parcel", 1);
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"disconnected", [] {}, "Failed Network.Instantiate because we are not connected."},
        {"unregistered", [&] { alone->InitializeServer(2, 0, false); },
         "The object Parcel must be a prefab in the project view."},
    };
    for (const Case& c : cases) {
        c.arrange();
        ReportCapture capture;
        EXPECT_EQ(alone->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr) << c.what;
        EXPECT_TRUE(capture.Contains(c.message)) << c.what;
    }
}

// Destruction reaches every peer; an unknown ID and another player's objects are refused with their reports.
TEST_F(NetworkObjects, DestructionReachesEveryPeerAndOnlyForOwnObjects)
{
    StartPair();
    GameObject* prefab = Prefab("Parcel", 1);
    Register(server, prefab);
    Register(client, prefab);
    {
        ReportCapture capture;
        server->DestroyViewID(NetworkViewID::AllocatedID(77));
        EXPECT_TRUE(capture.Contains("View ID " + Allocated(77) +
                                     " not found during lookup. Strange behaviour may "
                                     "occur"));
        EXPECT_TRUE(capture.Contains("Couldn't destroy object because the associate network view was not found"));
    }
    {
        ReportCapture capture;
        client->DestroyPlayerObjects(0);
        EXPECT_TRUE(capture.Contains("A client can only destroy his own player objects, 0 is a remote player"));
    }
    // The client's own object goes on both sides through its destroy call to the server.
    ASSERT_NE(client->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    Deliver([&] { return Views(server).size() == 1; });
    ASSERT_EQ(Views(server).size(), 1u);
    client->DestroyPlayerObjects(1);
    Deliver([&] { return Views(server).empty(); });
    EXPECT_TRUE(Views(server).empty());
    EXPECT_TRUE(Views(client).empty());
    ReportCapture capture;
    client->DestroyPlayerObjects(1);
    EXPECT_TRUE(capture.Contains("No objects for the given player ID were deleted 1"));
}

} // namespace instantiate_tests
