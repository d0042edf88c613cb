// Delivering one animation event to the script components of the playing object: the method found by name, its
// one argument picked by its parameter type, what cannot be called reported, and what a method does in there.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimationEventFiring.h"
#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kUncallable =
    "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
    "parameter can only be: string, float, int, enum, Object and AnimationEvent.";

std::string UncallableText(const char* method, const char* className)
{
    return FormatString(kUncallable, method, className).c_str();
}

class AnimationEventDeliveryTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterAnimationClasses();
        RegisterLightClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    void StartScripts()
    {
        Start(ORBEL_BEHAVIOUR_SCRIPTS, "BehaviourScripts.dll");
        Mono().mono_add_internal_call("ScriptTests.Native::DestroyImmediate",
                                      reinterpret_cast<const void*>(&DestroyImmediateBinding));
        m_Object = MakeGameObject("Listener");
        m_Playing = m_Object->QueryTransform();
    }

    MonoBehaviour* Listen(const char* className)
    {
        return LoadBehaviour(*m_Object, Script("BehaviourTests", className));
    }

    AnimationEvent Event(const char* method)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = method;
        event.data = "text";
        event.floatParameter = 2.5f;
        event.intParameter = 3;
        event.messageOptions = 1;
        return event;
    }

    // The event delivered to the object as an Animator delivers it; what the scripts logged.
    std::string Deliver(AnimationEvent event, AnimatorClipInfo* clipInfo = nullptr,
                        AnimatorStateInfo* stateInfo = nullptr)
    {
        EXPECT_TRUE(FireEventOnGameObject(event, *m_Playing, nullptr, stateInfo, clipInfo));
        EXPECT_EQ(event.animatorClipInfo, nullptr);
        EXPECT_EQ(event.animatorStateInfo, nullptr);
        return Calls();
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }

    GameObject* m_Object = nullptr;
    Component* m_Playing = nullptr;
};

#define START_SCRIPTS()                                                                                                \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartScripts();                                                                                                    \
    if (HasFatalFailure())                                                                                             \
    return

TEST_F(AnimationEventDeliveryTest, TheMethodGetsTheEventValueItsParameterAsksFor)
{
    START_SCRIPTS();
    Listen("DerivedListener"); // the methods are its base's
    const struct
    {
        const char* method;
        const char* heard;
    } cases[] = {
        {"Bare", "bare;"},
        {"WithFloat", "float 250;"},
        {"WithInt", "int 3;"},
        {"WithString", "string text;"},
        {"WithEnum", "enum Lively;"},
        // Called through the generic invoke: an argument by reference, a method that answers something.
        {"WithRefFloat", "ref float 250;"},
        {"Answering", "answering 250;"},
        {"StaticOnly", ""}, // instance methods only
        {"Missing", ""},
    };
    for (const auto& each : cases) {
        ReportCapture capture;
        EXPECT_EQ(Deliver(Event(each.method)), each.heard) << each.method;
        EXPECT_EQ(capture.Finish(), "") << each.method;
    }

    // A fresh event object of the Animator's source, with the infos it was fired with; none without them.
    AnimationClip* clip = Produce<AnimationClip>();
    clip->SetName("Swing");
    AnimatorClipInfo clipInfo{clip->GetInstanceID(), 0.75f};
    AnimatorStateInfo stateInfo;
    stateInfo.fullPathHash = 1234;
    EXPECT_EQ(Deliver(Event("WithEvent"), &clipInfo, &stateInfo),
              "event WithEvent source=animator time=50 float=250 int=3 string=text options=1 state=1234 weight=75 "
              "clip=Swing;");
    EXPECT_EQ(Deliver(Event("WithEvent")),
              "event WithEvent source=none time=50 float=250 int=3 string=text options=1 state=0 weight=0 clip=none;");

    for (const char* method : {"TwoParameters", "WithArray"}) {
        ReportCapture capture;
        EXPECT_EQ(Deliver(Event(method)), "") << method;
        EXPECT_TRUE(capture.Contains(UncallableText(method, "DerivedListener"))) << capture.Finish();
    }
}

TEST_F(AnimationEventDeliveryTest, AnObjectParameterTakesTheReferencedObjectOnlyWhenItIsOfItsClass)
{
    START_SCRIPTS();
    Listen("EventListener");
    GameObject* lamp = MakeGameObject("Lamp");
    Light* light = Produce<Light>();
    light->Reset();
    lamp->AddComponentInternal(light);
    light->AwakeAfterLoad(kAwakeCreatedByCode);
    Material* material = Produce<Material>();
    material->SetName("Paint");

    AnimationEvent event = Event("WithLight");
    EXPECT_EQ(Deliver(event), "light null;");
    event.objectReferenceParameter = PPtr<Object>(light->GetInstanceID());
    EXPECT_EQ(Deliver(event), "light Lamp;");
    event.objectReferenceParameter = PPtr<Object>(material->GetInstanceID());
    {
        ReportCapture capture;
        EXPECT_EQ(Deliver(event), "");
        EXPECT_TRUE(capture.Contains(UncallableText("WithLight", "EventListener"))) << capture.Finish();
    }
    event.functionName = "WithObject";
    EXPECT_EQ(Deliver(event), "object Paint;");

    // The script side's event names its object by instance ID on the way back.
    event.functionName = "Back";
    MonoObject* managed = AnimationEventToScript(event);
    ASSERT_NE(managed, nullptr);
    const AnimationEvent back = AnimationEventFromScript(managed);
    EXPECT_EQ(back.functionName, "Back");
    EXPECT_EQ(back.data, "text");
    EXPECT_EQ(back.objectReferenceParameter.GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(back.floatParameter, 2.5f);
    EXPECT_EQ(back.intParameter, 3);
    EXPECT_EQ(back.messageOptions, 1);
}

// Every script component gets the event in component order, whatever an earlier one did with it; an inactive
// object gets nothing; immediate destruction is refused inside the method.
TEST_F(AnimationEventDeliveryTest, EveryScriptOfTheObjectHearsTheEventInComponentOrder)
{
    START_SCRIPTS();
    Listen("EventListener");
    MonoBehaviour* second = Listen("SecondListener");
    second->SetEnabled(false); // disabled ones hear it too
    EXPECT_EQ(Deliver(Event("Bare")), "bare;second bare;");
    {
        ReportCapture capture;
        EXPECT_EQ(Deliver(Event("Throws")), "throws;second throws;");
        EXPECT_TRUE(capture.Contains("event failure")) << capture.Finish();
    }
    {
        ReportCapture capture;
        EXPECT_EQ(Deliver(Event("DestroysAtOnce")), "after destroy;");
        EXPECT_TRUE(capture.Contains("Destroying components immediately is not permitted during physics "
                                     "trigger/contact, animation event callbacks or OnValidate. You must use Destroy "
                                     "instead."))
            << capture.Finish();
    }
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    EXPECT_EQ(m_Object->GetComponentCount(), 3u);

    m_Object->Deactivate(kDeactivateNormal);
    AnimationEvent event = Event("Bare");
    EXPECT_FALSE(FireEventOnGameObject(event, *m_Playing, nullptr, nullptr, nullptr));
    EXPECT_EQ(Calls(), "");
}

} // namespace
