#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/UserList.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// Names of the objects that received "OnDidModifyMotion", in order, and what a receiver does on receipt.
std::vector<std::string> g_UserListReceived;
std::map<const Object*, std::function<void()>> g_UserListHooks;
intptr_t g_UserListLastValue = -1;

void RecordUserListMessage(Component* receiver, int, MessageData& data)
{
    const Object* object = MessageReceiverObject(receiver);
    g_UserListReceived.push_back(static_cast<const NamedObject*>(object)->GetName());
    g_UserListLastValue = data.value;
    auto hook = g_UserListHooks.find(object);
    if (hook != g_UserListHooks.end())
        hook->second();
}

// Every link of the list has its mirror on the other side.
void ExpectMirrored(const UserList& list)
{
    for (size_t index = 0; index < list.GetLinkCount(); ++index) {
        const UserList::Link& link = list.GetLink(index);
        if (link.IsNode()) {
            EXPECT_EQ(link.node->GetList(), &list) << "link " << index;
            EXPECT_EQ(link.node->GetIndex(), static_cast<int>(index)) << "link " << index;
        } else {
            ASSERT_LT(static_cast<size_t>(link.backIndex), link.list->GetLinkCount()) << "link " << index;
            const UserList::Link& mirror = link.list->GetLink(static_cast<size_t>(link.backIndex));
            EXPECT_EQ(mirror.list, &list) << "link " << index;
            EXPECT_EQ(mirror.backIndex, static_cast<int32_t>(index)) << "link " << index;
        }
    }
}
} // namespace

// Named objects own the lists; their class (not a component) handles the motion-changed message.
class UserLists : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_UserListReceived.clear();
        g_UserListHooks.clear();
        CreateMessageHandler();
        RegisterMessageCallback(TestPreloadData::kClassID, kOnDidModifyMotion, &RecordUserListMessage, 0);
        FinishMessageRegistration();
    }
    void TearDown() override
    {
        m_Lists.clear();
        m_Nodes.clear();
        g_UserListHooks.clear();
        DestroyMessageHandler();
        ObjectModelTest::TearDown();
    }

    Object* Owner(const char* name)
    {
        auto* object = Produce<TestPreloadData>();
        object->SetName(name);
        return object;
    }
    UserList& List(const char* name)
    {
        m_Lists.push_back(std::make_unique<UserList>(Owner(name)));
        return *m_Lists.back();
    }
    UserListNode& Node(const char* name)
    {
        m_Nodes.push_back(std::make_unique<UserListNode>(Owner(name)));
        return *m_Nodes.back();
    }

    // Either order of destruction unlinks cleanly.
    std::vector<std::unique_ptr<UserListNode>> m_Nodes;
    std::vector<std::unique_ptr<UserList>> m_Lists;
};

TEST_F(UserLists, ClearingAListRemovesItFromEveryPeer)
{
    UserList& x = List("X");
    UserList& y = List("Y");
    UserList& z = List("Z");
    UserList& w = List("W");
    UserListNode& node = Node("N");
    ASSERT_TRUE(x.LinkList(y));
    ASSERT_TRUE(w.LinkList(y)); // Y keeps a link that must survive with a correct back index
    ASSERT_TRUE(x.LinkList(z));
    ASSERT_TRUE(x.LinkNode(node));
    ExpectMirrored(x);

    x.Clear();
    EXPECT_EQ(x.GetLinkCount(), 0u);
    EXPECT_EQ(x.GetLinkCapacity(), 0u);
    EXPECT_EQ(z.GetLinkCount(), 0u);
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(node.GetIndex(), -1);
    ASSERT_EQ(y.GetLinkCount(), 1u);
    EXPECT_EQ(y.GetLink(0).list, &w);
    ExpectMirrored(y);
    ExpectMirrored(w);
}

TEST_F(UserLists, ClearingAListLinkedTwiceToOnePeer)
{
    UserList& x = List("X");
    UserList& y = List("Y");
    UserList& z = List("Z");
    ASSERT_TRUE(y.LinkList(z));
    ASSERT_TRUE(x.LinkList(y));
    ASSERT_TRUE(x.LinkList(y));
    ASSERT_TRUE(y.LinkList(z));
    x.Clear();
    EXPECT_EQ(y.GetLinkCount(), 2u);
    ExpectMirrored(y);
    ExpectMirrored(z);
}

TEST_F(UserLists, RemovingTheFirstOfThreeMovesTheThirdAndRepairsItsPeer)
{
    for (bool thirdIsNode : {false, true}) {
        SCOPED_TRACE(thirdIsNode ? "third is a node" : "third is a list");
        UserList& asset = List("Asset");
        UserList& first = List("First");
        UserListNode& second = Node("Second");
        UserList& thirdList = List("Third");
        UserListNode& thirdNode = Node("Third");
        ASSERT_TRUE(asset.LinkList(first));
        ASSERT_TRUE(asset.LinkNode(second));
        ASSERT_TRUE(thirdIsNode ? asset.LinkNode(thirdNode) : thirdList.LinkList(asset));

        first.Clear();
        ASSERT_EQ(asset.GetLinkCount(), 2u);
        if (thirdIsNode) {
            EXPECT_EQ(asset.GetLink(0).node, &thirdNode);
            EXPECT_EQ(thirdNode.GetIndex(), 0);
        } else {
            EXPECT_EQ(asset.GetLink(0).list, &thirdList);
            EXPECT_EQ(thirdList.GetLink(0).backIndex, 0);
        }
        EXPECT_EQ(second.GetIndex(), 1);
        ExpectMirrored(asset);

        // The node leaves the same way: the last link takes its place.
        second.Unlink();
        EXPECT_FALSE(second.IsLinked());
        EXPECT_EQ(asset.GetLinkCount(), 1u);
        ExpectMirrored(asset);
    }
}

TEST_F(UserLists, LinkingANodeOfAnotherListMovesIt)
{
    UserList& oldList = List("Old");
    UserList& newList = List("New");
    UserListNode& moving = Node("Moving");
    UserListNode& staying = Node("Staying");
    ASSERT_TRUE(oldList.LinkNode(moving));
    ASSERT_TRUE(oldList.LinkNode(staying));

    ASSERT_TRUE(newList.LinkNode(moving));
    EXPECT_EQ(moving.GetList(), &newList);
    EXPECT_EQ(moving.GetIndex(), 0);
    ASSERT_EQ(oldList.GetLinkCount(), 1u);
    EXPECT_EQ(oldList.GetLink(0).node, &staying);
    EXPECT_EQ(staying.GetIndex(), 0);

    // Linking again into the list it is in leaves one link, not two.
    ASSERT_TRUE(newList.LinkNode(moving));
    EXPECT_EQ(newList.GetLinkCount(), 1u);
    ExpectMirrored(oldList);
    ExpectMirrored(newList);
}

TEST_F(UserLists, MessagesReachOwnersLastLinkFirstOnlyWhenTheirClassHandlesThem)
{
    UserList& asset = List("Asset");
    UserList& a = List("A");
    UserListNode& b = Node("B");
    UserList& c = List("C");
    auto* silent = Produce<TestTimeManager>(); // its class has no handler
    UserListNode d(silent);
    UserListNode ownerless;
    ASSERT_TRUE(asset.LinkList(a));
    ASSERT_TRUE(asset.LinkNode(d));
    ASSERT_TRUE(asset.LinkNode(b));
    ASSERT_TRUE(asset.LinkNode(ownerless));
    ASSERT_TRUE(c.LinkList(asset));

    MessageData data(kMessageParameterInt, 7);
    asset.SendMessage(kOnDidModifyMotion, data);
    EXPECT_EQ(g_UserListReceived, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(g_UserListLastValue, 7);

    g_UserListReceived.clear();
    asset.SendMessageNoData(kOnDidModifyMotion);
    EXPECT_EQ(g_UserListLastValue, 0);
    g_UserListReceived.clear();
    asset.SendMessageNoData(kOnDidModifyAvatar);
    EXPECT_TRUE(g_UserListReceived.empty()) << "no class handles that message";
}

TEST_F(UserLists, ReceiversUnlinkingThemselvesMakeNoUserSkippedOrToldTwice)
{
    const std::vector<std::string> names = {"U0", "U1", "U2", "U3", "U4"};
    // Which users unlink on receipt: none, the last, the first, a middle one, every one.
    const std::vector<std::vector<int>> cases = {{}, {4}, {0}, {2}, {1, 3}, {0, 1, 2, 3, 4}};
    for (const std::vector<int>& unlinking : cases) {
        UserList& asset = List("Asset");
        g_UserListHooks.clear();
        g_UserListReceived.clear();
        for (int index = 0; index < 5; ++index) {
            // Even users are lists, odd ones nodes.
            const bool leaves = std::find(unlinking.begin(), unlinking.end(), index) != unlinking.end();
            const char* name = names[static_cast<size_t>(index)].c_str();
            if (index % 2 == 0) {
                UserList& user = List(name);
                ASSERT_TRUE(user.LinkList(asset));
                if (leaves)
                    g_UserListHooks[user.GetOwner()] = [&user] { user.Clear(); };
            } else {
                UserListNode& user = Node(name);
                ASSERT_TRUE(asset.LinkNode(user));
                if (leaves)
                    g_UserListHooks[user.GetOwner()] = [&user] { user.Unlink(); };
            }
        }
        asset.SendMessageNoData(kOnDidModifyMotion);
        EXPECT_EQ(g_UserListReceived, (std::vector<std::string>{"U4", "U3", "U2", "U1", "U0"}))
            << unlinking.size() << " unlinking";
        EXPECT_EQ(asset.GetLinkCount(), 5 - unlinking.size());
        ExpectMirrored(asset);
    }
}

TEST_F(UserLists, DestroyedListsAndNodesLeaveTheirPeers)
{
    UserList& asset = List("Asset");
    UserList& kept = List("Kept");
    {
        UserList gone(Owner("GoneList"));
        UserListNode goneNode(Owner("GoneNode"));
        ASSERT_TRUE(gone.LinkList(asset));
        ASSERT_TRUE(asset.LinkNode(goneNode));
        ASSERT_TRUE(kept.LinkList(asset));
    }
    ASSERT_EQ(asset.GetLinkCount(), 1u);
    EXPECT_EQ(asset.GetLink(0).list, &kept);
    ExpectMirrored(asset);
    ExpectMirrored(kept);
}

TEST_F(UserLists, LinkArraysDoubleAndSelfLinksAreRefused)
{
    UserList& asset = List("Asset");
    std::vector<size_t> capacities;
    for (int index = 0; index < 5; ++index) {
        ASSERT_TRUE(asset.LinkNode(Node("User")));
        capacities.push_back(asset.GetLinkCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));

    EXPECT_FALSE(asset.LinkList(asset));
    EXPECT_EQ(asset.GetLinkCount(), 5u);
    ExpectMirrored(asset);
}
