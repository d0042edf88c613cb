#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using NamedObjects = ObjectModelTest;

TEST_F(NamedObjects, NameStartsEmptyAndFollowsSetName)
{
    TestPreloadData* object = Produce<TestPreloadData>();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "");
    object->SetName("Level Assets");
    EXPECT_STREQ(object->GetName(), "Level Assets");
    object->SetName(nullptr);
    EXPECT_STREQ(object->GetName(), "");
    EXPECT_EQ(ProduceObject(NamedObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
}

TEST_F(NamedObjects, SettingTheSameNameKeepsTheSharedText)
{
    TestPreloadData* object = Produce<TestPreloadData>();
    object->SetName("Level Assets");
    const char* text = object->GetName();
    object->SetName(std::string("Level Assets").c_str());
    EXPECT_EQ(object->GetName(), text);
    EXPECT_EQ(object->GetNameString().GetRefCount(), 1);
    EXPECT_EQ(object->GetNameString().GetMemoryLabel(), kMemBaseObject);

    object->SetName("Other");
    EXPECT_NE(object->GetName(), text);
    EXPECT_STREQ(object->GetName(), "Other");
}
