#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/ByteSwap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace nav_mesh_areas_tests {

std::vector<std::pair<std::string, LogType>> g_Reports;

void RecordReport(const EngineString& message, const EngineString&, LogType type, bool)
{
    g_Reports.emplace_back(message.c_str(), type);
}

class NavMeshAreasTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        g_Reports.clear();
        EngineEventCallbacks::Get().logMessage.Register(&RecordReport);
    }
    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordReport);
        PlayerObjectTest::TearDown();
    }

    NavMeshAreas& MakeAreas()
    {
        NavMeshAreas* areas = Produce<NavMeshAreas>();
        areas->Reset();
        return *areas;
    }
};

struct StoredArea
{
    std::string name;
    float cost;
};

template <typename T> void Put(std::vector<uint8_t>& bytes, T value, bool swapped)
{
    if (swapped)
        SwapEndianBytes(value);
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(value));
}

// The stored list as either byte order lays it out: a count, then each name's length, its bytes padded to 4, and
// the cost.
std::vector<uint8_t> StoredBytes(const std::vector<StoredArea>& entries, bool swapped)
{
    std::vector<uint8_t> bytes;
    Put(bytes, static_cast<int32_t>(entries.size()), swapped);
    for (const StoredArea& entry : entries) {
        Put(bytes, static_cast<int32_t>(entry.name.size()), swapped);
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Put(bytes, entry.cost, swapped);
    }
    return bytes;
}

dynamic_array<uint8_t> ArrayOf(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer;
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    return buffer;
}

std::vector<uint8_t> VectorOf(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<StoredArea> DefaultTable()
{
    std::vector<StoredArea> table(NavMeshAreas::kAreaCount, StoredArea{"", 1.0f});
    table[0].name = "Walkable";
    table[1].name = "Not Walkable";
    table[2] = {"Jump", 2.0f};
    return table;
}

bool ReadStored(NavMeshAreas& areas, const std::vector<StoredArea>& entries, bool swapped)
{
    return swapped ? ReadSwappedObjectFromBuffer(areas, ArrayOf(StoredBytes(entries, true)))
                   : ReadObjectFromBuffer(areas, ArrayOf(StoredBytes(entries, false)));
}

TEST_F(NavMeshAreasTest, NamesFindTheirAreaExactlyAndDefaultIsObsolete)
{
    const NavMeshAreas& areas = MakeAreas();
    const std::vector<StoredArea> table = DefaultTable();
    for (int index = 0; index < NavMeshAreas::kAreaCount; ++index) {
        EXPECT_EQ(areas.GetArea(index).name.c_str(), table[index].name) << index;
        EXPECT_EQ(areas.GetAreaCost(index), table[index].cost) << index;
    }
    const std::pair<const char*, int> lookups[] = {
        {"Walkable", 0}, {"Not Walkable", 1}, {"Jump", 2},   {"", 3},
        {"default", -1}, {"Defaults", -1},    {"Jump ", -1}, {"jump", -1},
    };
    for (const auto& [name, index] : lookups)
        EXPECT_EQ(areas.GetAreaFromName(name), index) << '"' << name << '"';
    EXPECT_TRUE(g_Reports.empty());

    EXPECT_EQ(areas.GetAreaFromName("Default"), 0);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].first, "The area name 'Default' is obsolete, please use 'Walkable' instead.");
    EXPECT_EQ(g_Reports[0].second, kLogTypeWarning);
}

TEST_F(NavMeshAreasTest, CostsOutsideTheAreasAreReportedAndChangeNothing)
{
    NavMeshAreas& areas = MakeAreas();
    areas.SetAreaCost(31, 4.5f);
    areas.SetAreaCost(0, 0.5f);
    EXPECT_EQ(areas.GetAreaCost(31), 4.5f);
    EXPECT_EQ(areas.GetAreaCost(0), 0.5f);
    EXPECT_TRUE(g_Reports.empty());

    areas.SetAreaCost(32, 1.0f);
    areas.SetAreaCost(-1, 9.0f);
    EXPECT_EQ(areas.GetAreaCost(32), 0.0f);
    EXPECT_EQ(areas.GetAreaCost(-1), 0.0f);
    ASSERT_EQ(g_Reports.size(), 4u);
    for (const auto& [message, type] : g_Reports) {
        EXPECT_EQ(message, "Index out of bounds");
        EXPECT_EQ(type, kLogTypeError);
    }
    EXPECT_EQ(areas.GetAreaCost(31), 4.5f);
    EXPECT_EQ(areas.GetAreaCost(0), 0.5f);
}

TEST_F(NavMeshAreasTest, TheStoredFormPadsEachNameAndRoundTripsInBothByteOrders)
{
    NavMeshAreas& areas = MakeAreas();
    areas.SetAreaCost(3, 3.0f);
    std::vector<StoredArea> table = DefaultTable();
    table[3] = {"Gravel", 3.0f};
    // Named through a stored list, the way the game's settings name it.
    ASSERT_TRUE(ReadStored(areas, table, false));

    EXPECT_EQ(BytesOf(areas), StoredBytes(table, false));
    EXPECT_EQ(VectorOf(WriteSwapped(areas)), StoredBytes(table, true));

    for (const CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        NavMeshAreas& copy = MakeAreas();
        ASSERT_TRUE(CopyThrough(mode, areas, copy));
        for (int index = 0; index < NavMeshAreas::kAreaCount; ++index) {
            EXPECT_EQ(copy.GetArea(index).name.c_str(), table[index].name) << index;
            EXPECT_EQ(copy.GetAreaCost(index), table[index].cost) << index;
        }
        EXPECT_EQ(copy.GetAreaFromName("Gravel"), 3);
    }
}

// Stored lists are outside input: a short one names the first areas and keeps the costs of the rest, a long one
// gives only its first 32 entries, and an older list's "Default" is read as "Walkable".
TEST_F(NavMeshAreasTest, StoredListsOfOtherLengthsAndTheOldDefaultNameLoadAsTheirFirst32Entries)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        NavMeshAreas& areas = MakeAreas();
        areas.SetAreaCost(5, 7.0f);
        ASSERT_TRUE(ReadStored(areas, {{"Default", 0.25f}, {"Water", 4.0f}}, swapped));
        EXPECT_EQ(areas.GetArea(0).name.c_str(), std::string("Walkable"));
        EXPECT_EQ(areas.GetAreaCost(0), 0.25f);
        EXPECT_EQ(areas.GetAreaFromName("Water"), 1);
        EXPECT_EQ(areas.GetAreaCost(1), 4.0f);
        // "Jump" is gone; the first unnamed area is now 2.
        EXPECT_EQ(areas.GetAreaFromName("Jump"), -1);
        EXPECT_EQ(areas.GetAreaFromName(""), 2);
        EXPECT_EQ(areas.GetAreaCost(2), 2.0f);
        EXPECT_EQ(areas.GetAreaCost(5), 7.0f);
        EXPECT_TRUE(areas.GetArea(5).name.empty());

        std::vector<StoredArea> long_list;
        for (int index = 0; index < 40; ++index)
            long_list.push_back({"Area " + std::to_string(index), float(index)});
        long_list[0].name = "Default";
        ASSERT_TRUE(ReadStored(areas, long_list, swapped));
        EXPECT_EQ(areas.GetArea(0).name.c_str(), std::string("Walkable"));
        EXPECT_EQ(areas.GetArea(31).name.c_str(), std::string("Area 31"));
        EXPECT_EQ(areas.GetAreaCost(31), 31.0f);
        EXPECT_EQ(areas.GetAreaFromName("Area 32"), -1);
    }
    EXPECT_TRUE(g_Reports.empty());
}

// A count larger than the data, or a name running past it, is refused without touching the areas.
TEST_F(NavMeshAreasTest, AListRunningPastItsDataIsRefused)
{
    NavMeshAreas& areas = MakeAreas();
    dynamic_array<uint8_t> bytes = ArrayOf(StoredBytes({{"Mud", 3.0f}}, false));
    int32_t count = 1000000;
    std::memcpy(bytes.data(), &count, sizeof(count));
    EXPECT_FALSE(ReadObjectFromBuffer(areas, bytes));
    dynamic_array<uint8_t> name = ArrayOf(StoredBytes({{"Mud", 3.0f}}, false));
    int32_t length = 0x7FFFFFF0;
    std::memcpy(name.data() + 4, &length, sizeof(length));
    EXPECT_FALSE(ReadObjectFromBuffer(areas, name));
    EXPECT_EQ(areas.GetAreaFromName("Jump"), 2);
    EXPECT_EQ(areas.GetAreaCost(2), 2.0f);
}

TEST_F(NavMeshAreasTest, TheManagerSlotAnswersOnlyForTheAreas)
{
    EXPECT_EQ(GetNavMeshAreas(), nullptr);
    NavMeshAreas& areas = MakeAreas();
    ManagerContext::Get().SetManager(ManagerContext::kNavMeshAreas, &areas);
    EXPECT_EQ(GetNavMeshAreas(), &areas);
    ManagerContext::Get().SetManager(ManagerContext::kNavMeshAreas, nullptr);
}

// Seeds of the areas' fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(NavMeshAreasTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    NavMeshAreas& areas = MakeAreas();
    auto save = [&](const char* name) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(areas, bytes));
        WriteFuzzSeed(folder, name, bytes);
        WriteFuzzSeed(folder, (std::string(name) + "-big").c_str(), WriteSwapped(areas));
    };
    save("defaults");
    std::vector<StoredArea> table = DefaultTable();
    table[0].name = "Default";
    table[3] = {"Gravel", 3.0f};
    table[31] = {"Last", 0.5f};
    ASSERT_TRUE(ReadStored(areas, table, false));
    save("named");
    WriteFuzzSeed(folder, "short", StoredBytes({{"Mud", 4.0f}}, false));
    std::vector<StoredArea> forty(40, StoredArea{"Deep", 8.0f});
    WriteFuzzSeed(folder, "forty-big", StoredBytes(forty, true));
}

} // namespace nav_mesh_areas_tests
