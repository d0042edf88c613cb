#include "Runtime/Foundation/Containers/IntrusiveList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Item : IntrusiveListNode
{
    explicit Item(int v) : value(v) {}
    int value;
};

std::vector<int> Values(const IntrusiveList& list)
{
    std::vector<int> values;
    list.ForEach<Item>([&values](const Item& item) { values.push_back(item.value); });
    return values;
}

TEST(IntrusiveList, AppendAllMovesEveryNodeInOrderAndLeavesTheSourceEmpty)
{
    Item a(1), b(2), c(3), d(4);
    IntrusiveList to, from, empty;
    to.Append(a);
    from.Append(b);
    from.Append(c);
    to.AppendAll(empty);
    to.AppendAll(to);
    EXPECT_EQ(Values(to), std::vector<int>({1}));
    to.AppendAll(from);
    EXPECT_TRUE(from.IsEmpty());
    EXPECT_EQ(Values(to), std::vector<int>({1, 2, 3}));
    // Links are whole again: unlinking the moved tail and appending after it work on the joined list.
    c.Unlink();
    to.Append(d);
    from.Append(b);
    EXPECT_EQ(Values(to), std::vector<int>({1, 4}));
    EXPECT_EQ(Values(from), std::vector<int>({2}));
    IntrusiveList into;
    into.AppendAll(to);
    EXPECT_EQ(Values(into), std::vector<int>({1, 4}));
    EXPECT_TRUE(to.IsEmpty());
}
} // namespace
