#include "Runtime/Foundation/Threads/AtomicList.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {
std::vector<AtomicNode*> Walk(AtomicNode* head)
{
    std::vector<AtomicNode*> nodes;
    for (AtomicNode* node = head; node; node = LoadNext(node))
        nodes.push_back(node);
    return nodes;
}
} // namespace

TEST(AtomicList, AddIfTagLinksChainsInFrontOnlyWhileTheTagMatches)
{
    AtomicList list;
    AtomicNode a{}, b{}, c{}, d{};
    list.Reset(nullptr, 6);

    EXPECT_TRUE(list.AddIfTag(&a, &a, 6));
    StoreNext(&b, &c);
    EXPECT_TRUE(list.AddIfTag(&b, &c, 6));
    EXPECT_FALSE(list.AddIfTag(&d, &d, 7));
    EXPECT_FALSE(list.AddIfTag(&d, &d, 5));
    EXPECT_EQ(list.GetTag(), 6u);
    EXPECT_EQ(Walk(list.GetHead()), (std::vector<AtomicNode*>{&b, &c, &a}));

    uint32_t tag = 0;
    EXPECT_EQ(list.Load(tag), &b);
    EXPECT_EQ(tag, 6u);
}

TEST(AtomicList, CloseWithTagReturnsTheOldListAndSetsTheTag)
{
    AtomicList list;
    AtomicNode a{}, b{};
    list.Reset(nullptr, 3);
    list.AddIfTag(&a, &a, 3);
    list.AddIfTag(&b, &b, 3);

    EXPECT_EQ(Walk(list.CloseWithTag(4)), (std::vector<AtomicNode*>{&b, &a}));
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTag(), 4u);
    EXPECT_EQ(list.CloseWithTag(5), nullptr);

    list.Clear();
    uint32_t tag = 99;
    EXPECT_EQ(list.Load(tag), nullptr);
    EXPECT_EQ(tag, 0u);
}

TEST(AtomicList, TakeIfUnchangedSucceedsOnlyOnTheExactWord)
{
    AtomicNode a{}, b{};
    struct Case
    {
        const char* name;
        AtomicNode* expectedHead;
        uint32_t expectedTag;
        AtomicNode* result;
        uint32_t tagAfter;
    };
    const Case cases[] = {
        {"match", &a, 10, &a, 11},
        {"other head", &b, 10, nullptr, 10},
        {"other tag", &a, 9, nullptr, 10},
    };
    for (const Case& c : cases) {
        AtomicList list;
        list.Reset(&a, 10);
        EXPECT_EQ(list.TakeIfUnchanged(c.expectedHead, c.expectedTag), c.result) << c.name;
        EXPECT_EQ(list.GetTag(), c.tagAfter) << c.name;
        EXPECT_EQ(list.GetHead(), c.result ? nullptr : &a) << c.name;
    }

    // The tag is 32 bits wide and wraps.
    AtomicList list;
    list.Reset(&a, 0xFFFFFFFFu);
    EXPECT_EQ(list.TakeIfUnchanged(&a, 0xFFFFFFFFu), &a);
    EXPECT_EQ(list.GetTag(), 0u);
    EXPECT_TRUE(list.AddIfTag(&b, &b, 0));
}

// Job-system shape: many threads add dependents while the tag says "running", one thread closes the list with
// a new tag. Every add that reported success is in the closed list, and no add succeeds after the close.
TEST(AtomicList, EveryAddThatSucceededBeforeTheCloseIsInTheClosedList)
{
    constexpr int kThreads = 8;
    constexpr int kNodesPerThread = 4000;
    constexpr uint32_t kRunning = 7;
    AtomicList list;
    list.Reset(nullptr, kRunning);
    std::vector<AtomicNode> nodes(kThreads * kNodesPerThread);

    struct Context
    {
        AtomicList* list;
        AtomicNode* nodes;
        std::atomic<int> nextThread{0};
        std::atomic<int> added{0};
        std::atomic<int> addedAfterClose{0};
        std::atomic<bool> closed{false};
    } context{&list, nodes.data()};

    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(
            [](void* argument) -> void* {
                Context* context = static_cast<Context*>(argument);
                AtomicNode* mine = context->nodes + context->nextThread.fetch_add(1) * kNodesPerThread;
                for (int index = 0; index < kNodesPerThread; ++index) {
                    bool wasClosed = context->closed.load();
                    if (!context->list->AddIfTag(&mine[index], &mine[index], kRunning))
                        break;
                    context->added.fetch_add(1);
                    if (wasClosed)
                        context->addedAfterClose.fetch_add(1);
                }
                return nullptr;
            },
            &context);
    while (context.added.load() < kThreads * kNodesPerThread / 4)
        CpuPause();
    AtomicNode* closedList = list.CloseWithTag(kRunning + 1);
    context.closed = true;
    for (Thread& thread : threads)
        thread.WaitForExit(false);

    EXPECT_EQ(static_cast<int>(Walk(closedList).size()), context.added.load());
    EXPECT_EQ(context.addedAfterClose.load(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTag(), kRunning + 1);
}
