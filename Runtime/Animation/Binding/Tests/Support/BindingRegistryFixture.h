#pragma once

#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// A handler that accepts one attribute text and binds what it is told to, remembering what reached it.
class ScriptedBindingHandler final : public CustomBindingHandler
{
public:
    explicit ScriptedBindingHandler(const char* accepted, int32_t bindResult = kBoundFloatValue)
        : m_Accepted(accepted), m_BindResult(bindResult)
    {
    }

    float GetFloatValue(const BoundProperty&) override { return stored; }
    void SetFloatValue(const BoundProperty&, float value) override { stored = value; }
    void SetObjectValue(const BoundProperty&, int32_t instanceID) override { object = instanceID; }
    int32_t GetObjectValue(const BoundProperty&) override { return object; }
    bool GenerateBinding(const char* attribute, bool, GenericBinding& binding) override
    {
        if (std::strcmp(attribute, m_Accepted) != 0)
            return false;
        binding.attribute = 1000;
        return true;
    }
    int32_t BindValue(Object& target, const GenericBinding&, BoundProperty& bound) override
    {
        boundTarget = &target;
        if (m_BindResult != kBindingFailed)
            bound.handlerData = 9;
        else
            bound.kind = 0; // a refusal that scribbles on the record must not reach the caller
        return m_BindResult;
    }

    float stored = 0.0f;
    int32_t object = 0;
    Object* boundTarget = nullptr;

private:
    const char* m_Accepted;
    int32_t m_BindResult;
};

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
