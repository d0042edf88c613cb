#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Terrain/Wind/Tests/Support/WindZoneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wind_zone_tests {

class WindZoneListTest : public WindZoneTest
{
protected:
    static std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        WindZoneList::Get()->ForEach([&names](const WindZone& zone) {
            names.push_back(zone.GetGameObjectPtr()->GetName());
            return true;
        });
        return names;
    }
};

TEST_F(WindZoneListTest, StoresItsSixFieldsAfterTheBehaviourInEveryMode)
{
    WindZone& fresh = MakeZone("Fresh");
    EXPECT_EQ(WindZone::kDirectional, fresh.m_Mode);
    EXPECT_EQ(20.0f, fresh.m_Radius);
    EXPECT_EQ(1.0f, fresh.m_WindMain);
    EXPECT_EQ(1.0f, fresh.m_WindTurbulence);
    EXPECT_EQ(0.5f, fresh.m_WindPulseMagnitude);
    EXPECT_EQ(0.01f, fresh.m_WindPulseFrequency);
    EXPECT_TRUE(fresh.GetEnabled());

    TypeTree tree;
    GenerateTypeTree(fresh, tree);
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Mode", "m_Radius", "m_WindMain",
                                        "m_WindTurbulence", "m_WindPulseMagnitude", "m_WindPulseFrequency"}),
              ChildNames(tree, ""));
    EXPECT_EQ(std::string("int"), TypeTreeIterator(&tree, 0).FindChildByPath("m_Mode").Type());

    WindZone& source = MakeZone("Source");
    source.m_Mode = WindZone::kSpherical;
    source.m_Radius = 3.5f;
    source.m_WindMain = -2.0f;
    source.m_WindTurbulence = 0.25f;
    source.m_WindPulseMagnitude = 0.75f;
    source.m_WindPulseFrequency = 4.0f;
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        WindZone* target = Produce<WindZone>();
        ASSERT_TRUE(CopyThrough(mode, source, *target));
        EXPECT_EQ(WindZone::kSpherical, target->m_Mode);
        EXPECT_EQ(3.5f, target->m_Radius);
        EXPECT_EQ(-2.0f, target->m_WindMain);
        EXPECT_EQ(0.25f, target->m_WindTurbulence);
        EXPECT_EQ(0.75f, target->m_WindPulseMagnitude);
        EXPECT_EQ(4.0f, target->m_WindPulseFrequency);
        EXPECT_EQ(source.GetGameObjectPtr(), target->GetGameObjectPtr());
    }
}

TEST_F(WindZoneListTest, ListedInOrderAddedWhileEnabledAndActive)
{
    WindZone& a = MakeZone("A");
    WindZone& b = MakeZone("B");
    WindZone& c = MakeZone("C");
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), ListedNames());
    EXPECT_EQ(3, WindZoneList::Get()->GetCount());

    b.SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), ListedNames());
    EXPECT_FALSE(b.IsInList());
    // Enabled again it joins at the end.
    b.SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B"}), ListedNames());

    a.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"C", "B"}), ListedNames());
    // A disabled zone on a reactivated object stays out.
    c.SetEnabled(false);
    a.GetGameObjectPtr()->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), ListedNames());

    DestroyObjectWithChecks(b.GetGameObjectPtr());
    EXPECT_EQ((std::vector<std::string>{"A"}), ListedNames());

    // Stopping early leaves the rest unvisited.
    MakeZone("D");
    int visited = 0;
    WindZoneList::Get()->ForEach([&visited](const WindZone&) { return ++visited < 1; });
    EXPECT_EQ(1, visited);
}

TEST_F(WindZoneListTest, CleanupUnlinksZonesThatOutliveTheList)
{
    WindZone& a = MakeZone("A");
    WindZone& b = MakeZone("B");
    WindZoneList::Cleanup();
    EXPECT_EQ(nullptr, WindZoneList::Get());
    EXPECT_FALSE(a.IsInList());
    EXPECT_FALSE(b.IsInList());
    // Without a list a zone joins nothing; a new list starts empty and takes zones enabled after it.
    b.SetEnabled(false);
    b.SetEnabled(true);
    EXPECT_FALSE(b.IsInList());
    WindZoneList::Initialize();
    EXPECT_EQ(0, WindZoneList::Get()->GetCount());
    b.SetEnabled(false);
    b.SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"B"}), ListedNames());
}

} // namespace wind_zone_tests
