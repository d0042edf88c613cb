#pragma once

#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <gtest/gtest.h>

// The object model with the script classes and a fresh binding registry; the runtime starts only in the tests
// that bind script fields (StartScripts).
class BindingRegistryTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        human::InitializeMuscleCurveTables();
        CreateGenericBindingRegistry();
        registry = GetGenericBindingRegistry();
        ASSERT_NE(registry, nullptr);
    }

    void TearDown() override
    {
        DestroyGenericBindingRegistry();
        ScriptBehaviourTest::TearDown();
    }

    void StartScripts() { Start(ORBEL_ANIMATED_FIELD_SCRIPTS, "BindingScripts.dll"); }

    GameObject& MakeChild(GameObject& parent, const char* name)
    {
        GameObject* child = MakeGameObject(name);
        EXPECT_TRUE(child->QueryTransform()->SetParent(parent.QueryTransform()));
        return *child;
    }

    // A record no bind operation would write, to see whether one did.
    static BoundProperty Untouched()
    {
        static float somewhere = 0.0f;
        BoundProperty bound;
        bound.targetPtr = &somewhere;
        bound.kind = 4321;
        bound.referencedClassID = 77;
        bound.handlerData = 55;
        return bound;
    }

    static void ExpectUntouched(const BoundProperty& bound)
    {
        const BoundProperty expected = Untouched();
        EXPECT_EQ(bound.targetPtr, expected.targetPtr);
        EXPECT_EQ(bound.kind, expected.kind);
        EXPECT_EQ(bound.handler, nullptr);
        EXPECT_EQ(bound.targetObject, nullptr);
        EXPECT_EQ(bound.referencedClassID, expected.referencedClassID);
        EXPECT_EQ(bound.handlerData, expected.handlerData);
    }

    GenericBindingRegistry* registry = nullptr;
};

#define START_BINDING_SCRIPTS()                                                                                        \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartScripts();                                                                                                    \
    if (HasFatalFailure())                                                                                             \
    return
