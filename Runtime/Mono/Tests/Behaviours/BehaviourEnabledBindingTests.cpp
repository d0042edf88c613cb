// Starts the scripting runtime: runs alone (ctest runs every test in its own process).
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/BehaviourEnabledBinding.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

namespace {
class BehaviourEnabledBinding : public ScriptBehaviourTest
{
protected:
    // What the registry hands the handler for a behaviour it found.
    static BoundProperty BoundTo(MonoBehaviour& behaviour)
    {
        BoundProperty bound;
        bound.kind = kBehaviourEnabledBindingIndex;
        bound.handler = &GetBehaviourEnabledBindingHandler();
        bound.targetObject = &behaviour;
        return bound;
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }
};
} // namespace

TEST_F(BehaviourEnabledBinding, AcceptsTheEnabledFloatCurveOfBehavioursOnly)
{
    CustomBindingHandler& handler = GetBehaviourEnabledBindingHandler();
    GenericBinding binding;
    binding.attribute = 5;
    EXPECT_FALSE(handler.GenerateBinding("m_Enabled", true, binding));
    EXPECT_FALSE(handler.GenerateBinding("m_enabled", false, binding));
    EXPECT_FALSE(handler.GenerateBinding("speed", false, binding));
    EXPECT_EQ(binding.attribute, 5u);
    ASSERT_TRUE(handler.GenerateBinding("m_Enabled", false, binding));
    EXPECT_EQ(binding.attribute, ComputeStringCRC32("m_Enabled"));

    GameObject& gameObject = *MakeGameObject("Holder");
    MonoBehaviour& behaviour = *Produce<MonoBehaviour>();
    behaviour.Reset();
    gameObject.AddComponentInternal(&behaviour);
    BoundProperty bound;
    EXPECT_EQ(handler.BindValue(behaviour, binding, bound), kBoundBoolValue);
    EXPECT_EQ(handler.BindValue(*gameObject.QueryTransform(), binding, bound), kBindingFailed);
    GenericBinding other = binding;
    other.attribute = ComputeStringCRC32("m_Speed");
    EXPECT_EQ(handler.BindValue(behaviour, other, bound), kBindingFailed);
    GenericBinding objectCurve = binding;
    objectCurve.isPPtrCurve = 1;
    EXPECT_EQ(handler.BindValue(behaviour, objectCurve, bound), kBindingFailed);
}

TEST_F(BehaviourEnabledBinding, WritesEnableTheBehaviourOutsideTheBandAroundZero)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_LIFECYCLE_SCRIPTS_ASSEMBLY, "LifecycleScripts.dll");
    GameObject& gameObject = *MakeGameObject("Recorded");
    MonoBehaviour& behaviour = *LoadBehaviour(gameObject, Script("Lifecycle", "Recorder"), false);
    Calls();
    CustomBindingHandler& handler = GetBehaviourEnabledBindingHandler();
    const BoundProperty bound = BoundTo(behaviour);

    struct Case
    {
        float value;
        bool enabled;
    };
    const Case cases[] = {{0.0f, false},   {0.0005f, false}, {-0.0005f, false}, {0.001f, false}, {-0.001f, false},
                          {0.0011f, true}, {-0.002f, true},  {0.5f, true},      {-3.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        handler.SetFloatValue(bound, c.value);
        EXPECT_EQ(behaviour.GetEnabled(), c.enabled);
        EXPECT_EQ(handler.GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
        // Enabled the way a script enables it: the behaviour's own messages run.
        const std::string calls = Calls();
        EXPECT_EQ(Contains(calls, "OnEnable;"), c.enabled) << calls;
        handler.SetFloatValue(bound, 0.0f);
        EXPECT_FALSE(behaviour.GetEnabled());
        EXPECT_EQ(Calls(), c.enabled ? "OnDisable;" : "");
    }
}
