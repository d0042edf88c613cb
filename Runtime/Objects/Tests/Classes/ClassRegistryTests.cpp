#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>
#include <vector>

using ClassRegistry = ObjectModelTest;

TEST_F(ClassRegistry, DerivationFollowsTheClassTreeOneWayOnly)
{
    struct Case
    {
        int derived;
        int base;
        bool expected;
    };
    const Case cases[] = {
        {1, 18, true},   {18, 1, false},   {1, 0, true},   {1, 1, true},    {4, 2, true},   {2, 4, false},
        {224, 4, true},  {4, 224, false},  {224, 2, true}, {224, 18, true}, {1, 2, false},  {2, 1, false},
        {130, 18, true}, {6, 9, true},     {9, 6, false},  {3, 6, false},   {5, 6, true},   {5, 3, false},
        {7, 7, false},   {7, 0, false},    {0, 7, false},  {-1, 0, false},  {0, -1, false}, {327, 0, false},
        {0, 327, false}, {4000, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
}

TEST_F(ClassRegistry, NamesAndBasesAreLookedUpExactly)
{
    EXPECT_EQ(ClassNameToClassID("Transform"), 4);
    EXPECT_EQ(ClassNameToClassID("transform"), -1);
    EXPECT_EQ(ClassNameToClassID("Transform "), -1);
    EXPECT_EQ(ClassNameToClassID("RectTransform"), 224);
    EXPECT_EQ(ClassNameToClassID(nullptr), -1);
    EXPECT_EQ(ClassNameToClassIDString(EngineString("GameObject")), 1);
    EXPECT_STREQ(ClassIDToName(18), "EditorExtension");
    EXPECT_STREQ(ClassIDToName(0), "Object");
    EXPECT_STREQ(ClassIDToName(7), "");

    const std::pair<int, int> superClasses[] = {{0, 0},  {130, 18}, {224, 4}, {4, 2}, {1, 18},
                                                {18, 0}, {3, 9},    {7, 0},   {-5, 0}};
    for (const auto& [classID, super] : superClasses)
        EXPECT_EQ(GetSuperClassID(classID), super) << classID;

    const ClassRegistration* transform = FindClassInfo(4);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->instanceSize, static_cast<int>(sizeof(TestTransform)));
    EXPECT_FALSE(transform->isAbstract);
    EXPECT_TRUE(FindClassInfo(130)->isAbstract);
    EXPECT_EQ(FindClassInfo(0)->factory, nullptr);
    EXPECT_EQ(FindClassInfo(7), nullptr);
}

TEST_F(ClassRegistry, SecondRegistrationOfAnIDKeepsTheFirst)
{
    const ClassRegistration* first = FindClassInfo(4);
    ClassRegistration* again = RegisterObjectClass(4, 1, "Renamed", 1, nullptr, true, true);
    EXPECT_EQ(again, first);
    EXPECT_STREQ(again->name, "Transform");
    EXPECT_EQ(ClassNameToClassID("Renamed"), -1);
    EXPECT_EQ(GetSuperClassID(4), 2);
}

TEST_F(ClassRegistry, ScriptingFlagIsKeptPerClass)
{
    RegisterObjectClass(114, 18, "MonoBehaviour", 8, nullptr, false, true);
    EXPECT_TRUE(GetClassScriptingFlag(114));
    EXPECT_FALSE(GetClassScriptingFlag(4));
    EXPECT_FALSE(GetClassScriptingFlag(7));
}

TEST_F(ClassRegistry, DerivedClassListsAreInAscendingOrder)
{
    ClassIDArray concrete;
    FindAllDerivedClasses(GameManager::kClassID, concrete, true);
    EXPECT_EQ(AsVector(concrete), (std::vector<int>{5, 10, 13, 29, 30, 47, 78, 98, 129, 141, 300}));

    ClassIDArray all;
    FindAllDerivedClasses(GameManager::kClassID, all, false);
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + 4), (std::vector<int>{3, 5, 6, 9}));

    ClassIDArray transforms;
    transforms.push_back(99);
    FindAllDerivedClasses(4, transforms, false);
    EXPECT_EQ(AsVector(transforms), (std::vector<int>{99, 4, 224}));
}

namespace {
std::vector<std::string> g_StageLog;
void LogFirst()
{
    g_StageLog.push_back("first");
}
void LogSecond()
{
    g_StageLog.push_back("second");
}
void LogLate()
{
    g_StageLog.push_back("late");
}
void LogLow()
{
    g_StageLog.push_back("low");
}
void LogHigh()
{
    g_StageLog.push_back("high");
}
// Records a class with a higher ID while the stage runs.
void RecordLateClass()
{
    g_StageLog.push_back("recorder");
    RegisterClassCallbacks(320, nullptr, &LogLate, nullptr, nullptr);
}
} // namespace

TEST_F(ClassRegistry, DuplicateCallbackRecordIsReportedAndReplaces)
{
    g_StageLog.clear();
    RegisterClassCallbacks(250, nullptr, &LogFirst, nullptr, nullptr);
    ReportCapture capture;
    RegisterClassCallbacks(250, nullptr, &LogSecond, nullptr, nullptr);
    const std::string& text = capture.Finish();
    const std::string message = "ClassID: 250 is already registered. ClassID's have to be unique";
    ASSERT_NE(text.find(message), std::string::npos);
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos);

    InitializeAllClasses();
    EXPECT_EQ(g_StageLog, std::vector<std::string>{"second"});
}

TEST_F(ClassRegistry, StagesRunInClassIDOrderAndSeeClassesAddedOnTheWay)
{
    g_StageLog.clear();
    RegisterClassCallbacks(310, nullptr, &LogHigh, &LogHigh, &LogHigh);
    RegisterClassCallbacks(260, nullptr, &RecordLateClass, nullptr, nullptr);
    RegisterClassCallbacks(250, nullptr, &LogLow, nullptr, &LogLow);

    InitializeAllClasses();
    EXPECT_EQ(g_StageLog, (std::vector<std::string>{"low", "recorder", "high", "late"}));

    g_StageLog.clear();
    PostInitializeAllClasses();
    EXPECT_EQ(g_StageLog, std::vector<std::string>{"high"});

    g_StageLog.clear();
    CleanupAllClasses();
    EXPECT_EQ(g_StageLog, (std::vector<std::string>{"low", "high"}));
    g_StageLog.clear();
    InitializeAllClasses();
    EXPECT_TRUE(g_StageLog.empty());
}

TEST(ClassRegistryLifetime, RegistrationNeedsTheRegistry)
{
    ReportCapture capture;
    EXPECT_EQ(RegisterObjectClass(4, 2, "Transform", 8, nullptr, false, false), nullptr);
    EXPECT_TRUE(capture.Contains("before the object registry exists"));
    EXPECT_EQ(ClassNameToClassID("Transform"), -1);
    EXPECT_FALSE(IsDerivedFromClassID(0, 0));
    EXPECT_EQ(ProduceObject(18, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
}
