#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_Events;

struct Module
{
    const char* name;
};

void CreateModule(void* object)
{
    g_Events.push_back(std::string("create ") + static_cast<Module*>(object)->name);
}

void DestroyModule(void* object)
{
    g_Events.push_back(std::string("destroy ") + static_cast<Module*>(object)->name);
}

class StartupRegistrationTest : public testing::Test
{
protected:
    void SetUp() override { g_Events.clear(); }

    std::unique_ptr<StartupRegistrationTable> m_Table = std::make_unique<StartupRegistrationTable>();
};

TEST_F(StartupRegistrationTest, CreatesInAscendingOrderAndDestroysBackwards)
{
    Module a{"a"}, early{"early"}, b{"b"}, late{"late"};
    m_Table->Register(CreateModule, DestroyModule, 0, &a);
    m_Table->Register(CreateModule, DestroyModule, 1, &late);
    m_Table->Register(CreateModule, DestroyModule, -1, &early);
    m_Table->Register(CreateModule, DestroyModule, 0, &b);

    m_Table->RunCreateCallbacks();
    m_Table->RunDestroyCallbacks();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"create early", "create a", "create b", "create late", "destroy late",
                                                  "destroy b", "destroy a", "destroy early"}));
}

TEST_F(StartupRegistrationTest, NullCreateIsSkippedButItsDestroyStillRuns)
{
    Module lonely{"lonely"};
    m_Table->Register(nullptr, DestroyModule, 0, &lonely);
    m_Table->Register(CreateModule, nullptr, 0, &lonely);
    m_Table->RunCreateCallbacks();
    m_Table->RunDestroyCallbacks();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"create lonely", "destroy lonely"}));
}

StartupRegistrationTable* g_TableForLateEntry = nullptr;
Module g_LateEntry{"added during the run"};

void CreateAndRegisterAnother(void* object)
{
    CreateModule(object);
    g_TableForLateEntry->Register(CreateModule, nullptr, -5, &g_LateEntry);
}

TEST_F(StartupRegistrationTest, SecondRunCreatesOnlyNewEntriesAndLateEntriesJoinTheWalk)
{
    Module first{"first"}, second{"second"};
    g_TableForLateEntry = m_Table.get();
    m_Table->Register(CreateAndRegisterAnother, nullptr, 0, &first);
    m_Table->RunCreateCallbacks();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"create first", "create added during the run"}));

    g_Events.clear();
    m_Table->RunCreateCallbacks();
    EXPECT_TRUE(g_Events.empty());

    m_Table->Register(CreateModule, nullptr, 0, &second);
    m_Table->RunCreateCallbacks();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"create second"}));
}

// A destroy run takes the objects away, so a create run after it must make them again rather than leave the
// process without them (as a test program that sets up and tears down the table once per test does). An entry
// without a destroy callback was never undone and is not created twice.
TEST_F(StartupRegistrationTest, CreateRunAfterADestroyRunCreatesTheDestroyedEntriesAgain)
{
    Module early{"early"}, kept{"kept"}, late{"late"};
    m_Table->Register(CreateModule, DestroyModule, 1, &late);
    m_Table->Register(CreateModule, nullptr, 0, &kept);
    m_Table->Register(CreateModule, DestroyModule, -1, &early);
    const std::vector<std::string> expected[] = {
        {"create early", "create kept", "create late", "destroy late", "destroy early"},
        {"create early", "create late", "destroy late", "destroy early"}};
    for (const std::vector<std::string>& cycle : expected) {
        g_Events.clear();
        m_Table->RunCreateCallbacks();
        m_Table->RunDestroyCallbacks();
        EXPECT_EQ(g_Events, cycle);
    }
}

TEST_F(StartupRegistrationTest, FullTableEndsTheProcessWithStatusMinusOne)
{
    for (int index = 0; index < kMaxStartupRegistrations; ++index)
        m_Table->Register(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(m_Table->GetCount(), 350);
    EXPECT_EXIT(m_Table->Register(nullptr, nullptr, 0, nullptr), testing::ExitedWithCode(255), "");
}

struct Counter
{
    Counter() { ++constructed; }
    ~Counter() { ++destroyed; }
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

TEST_F(StartupRegistrationTest, RuntimeStaticCreatesOneInstanceAndCopesWithDestroyBeforeCreate)
{
    RuntimeStatic<Counter> record(kMemUtility, 16, "An area name that is longer than thirty-one", "Short");
    EXPECT_EQ(std::string(record.GetAreaName()), "An area name that is longer tha");
    EXPECT_EQ(std::string(record.GetObjectName()), "Short");

    Counter::constructed = Counter::destroyed = 0;
    RuntimeStatic<Counter>::Destroy(&record); // never created
    EXPECT_EQ(Counter::destroyed, 0);

    m_Table->Register(RuntimeStatic<Counter>::Create, RuntimeStatic<Counter>::Destroy, 0, &record);
    m_Table->RunCreateCallbacks();
    Counter* instance = record.Get();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % 16, 0u);
    RuntimeStatic<Counter>::Create(&record);
    EXPECT_EQ(record.Get(), instance);
    EXPECT_EQ(Counter::constructed, 1);

    m_Table->RunDestroyCallbacks();
    EXPECT_EQ(record.Get(), nullptr);
    EXPECT_EQ(Counter::destroyed, 1);
}
} // namespace
