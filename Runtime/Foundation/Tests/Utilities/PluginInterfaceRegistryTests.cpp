#include "Runtime/Foundation/Utilities/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

TEST(InterfaceGUID, OrdersByTheLowWordPairFirstWithTheSecondWordMoreSignificant)
{
    struct Case
    {
        InterfaceGUID smaller;
        InterfaceGUID larger;
    };
    const Case cases[] = {
        {{0xFFFFFFFF, 0, 0, 0}, {0, 1, 0, 0}},                            // w1 outweighs w0
        {{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 0, 0, 0}},                   // the first pair outweighs the second
        {{0, 0, 0xFFFFFFFF, 0}, {0, 0, 0, 1}},                            // w3 outweighs w2
        {{0x7FFFFFFF, 0x7FFFFFFF, 0, 0}, {0x80000000, 0x7FFFFFFF, 0, 0}}, // unsigned words
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.smaller < c.larger);
        EXPECT_FALSE(c.larger < c.smaller);
        EXPECT_FALSE(c.smaller == c.larger);
    }
}

TEST(PluginInterfaceRegistry, FindsWhatWasRegisteredUnderExactlyThatIdentifier)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_EQ(registry, GetPluginInterfaceRegistry());
    int first = 0, second = 0;
    const InterfaceGUID guid = {0x11, 0x22, 0x33, 0x44};
    const InterfaceGUID neighbours[] = {
        {0x12, 0x22, 0x33, 0x44}, {0x11, 0x23, 0x33, 0x44}, {0x11, 0x22, 0x34, 0x44}, {0x11, 0x22, 0x33, 0x45}};

    EXPECT_EQ(registry->GetInterface(guid), nullptr);
    registry->RegisterInterface(guid, &first);
    EXPECT_EQ(registry->GetInterface(guid), &first);
    for (const InterfaceGUID& neighbour : neighbours)
        EXPECT_EQ(registry->GetInterface(neighbour), nullptr);

    registry->RegisterInterface(neighbours[3], &second);
    registry->RegisterInterface(guid, &second);
    EXPECT_EQ(registry->GetInterface(guid), &first) << "a second registration keeps the first";
    EXPECT_EQ(GetPluginInterface(0x11, 0x22, 0x33, 0x45), &second) << "identifiers differing only in w3 both stay";

    registry->RegisterInterface(guid, nullptr);
    EXPECT_EQ(registry->GetInterface(guid), nullptr);
    EXPECT_EQ(registry->GetInterface(neighbours[3]), &second);
    registry->RegisterInterface(neighbours[3], nullptr);
}
