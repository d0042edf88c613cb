// Each test starts the scripting runtime and so runs alone (ctest runs every test in its own process).
#include "Runtime/Animation/Binding/Tests/Support/BindingRegistryFixture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/BehaviourEnabledBinding.h"
#include "Runtime/Mono/MonoEntryPoints.h"

namespace {
using ScriptFieldBinding = BindingRegistryTest;

// The value of a managed field of the instance, read by the runtime.
template <typename T> T ManagedField(MonoObject* instance, const char* name)
{
    T value{};
    MonoClassField* field = Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(instance), name);
    EXPECT_NE(field, nullptr) << name;
    if (field)
        Mono().mono_field_get_value(instance, field, &value);
    return value;
}

struct ScriptedObject
{
    GameObject* gameObject;
    MonoBehaviour* behaviour;
    MonoScript* script;
};
} // namespace

#define MAKE_SCRIPTED(variable, className)                                                                             \
    ScriptedObject variable{MakeGameObject(className), nullptr, Script("BindingScripts", className)};                  \
    variable.behaviour = LoadBehaviour(*variable.gameObject, variable.script);                                         \
    ASSERT_NE(variable.behaviour->GetInstance(), nullptr)

TEST_F(ScriptFieldBinding, FieldsBindByDottedPathAndKind)
{
    START_BINDING_SCRIPTS();
    MAKE_SCRIPTED(mover, "Mover");
    Transform& transform = *mover.gameObject->QueryTransform();
    const int32_t scriptID = mover.script->GetInstanceID();

    struct Case
    {
        const char* attribute;
        bool isPPtrCurve;
        int32_t result;
        int32_t kind;
    };
    const Case cases[] = {
        {"speed", false, kBoundFloatValue, kBoundFloatField},
        {"running", false, kBoundBoolValue, kBoundBoolField},
        {"settings.speed", false, kBoundFloatValue, kBoundFloatField},
        {"settings.loop", false, kBoundBoolValue, kBoundBoolField},
        {"target", true, Transform::kClassID, kBoundScriptObjectReference},
        // Unknown, of another kind than the curve, not a float or bool, nested or script-typed references.
        {"missing", false, kBindingFailed, kUnboundProperty},
        {"speed", true, kBindingFailed, kUnboundProperty},
        {"target", false, kBindingFailed, kUnboundProperty},
        {"count", false, kBindingFailed, kUnboundProperty},
        {"settings.anchor", true, kBindingFailed, kUnboundProperty},
        {"buddy", true, kBindingFailed, kUnboundProperty},
        {"m_Enabled", false, kBindingFailed, kUnboundProperty},
    };
    MonoObject* instance = mover.behaviour->GetInstance();
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(instance);
    const uint8_t* end = begin + Mono().mono_object_get_size(instance);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attribute << (c.isPPtrCurve ? " (object curve)" : ""));
        const GenericBinding binding =
            CreateGenericBinding("", MonoBehaviour::kClassID, scriptID, c.attribute, c.isPPtrCurve);
        BoundProperty bound;
        const int32_t result =
            c.isPPtrCurve ? BindObjectReference(binding, transform, bound) : BindFloat(binding, transform, bound);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(bound.kind, c.kind);
        if (result == kBindingFailed) {
            EXPECT_EQ(bound.targetObject, nullptr);
            continue;
        }
        EXPECT_EQ(bound.targetObject, mover.behaviour);
        const uint8_t* address = static_cast<const uint8_t*>(bound.targetPtr);
        EXPECT_TRUE(address >= begin && address < end);
    }
    EXPECT_EQ(registry->GetScriptFieldTableCount(), 1u);

    // The bound addresses are the managed fields': what goes in, the script reads.
    BoundProperty speed;
    ASSERT_EQ(BindFloat(CreateGenericBinding("", MonoBehaviour::kClassID, scriptID, "settings.speed", false), transform,
                        speed),
              kBoundFloatValue);
    EXPECT_TRUE(WriteBoundFloat(speed, 3.25f));
    struct Settings
    {
        float speed;
        bool loop;
    };
    EXPECT_EQ(ManagedField<Settings>(instance, "settings").speed, 3.25f);

    // A script the game object does not run, or no script at all, binds nothing.
    MonoScript* jumper = Script("BindingScripts", "Jumper");
    BoundProperty unbound;
    EXPECT_EQ(BindFloat(CreateGenericBinding("", MonoBehaviour::kClassID, jumper->GetInstanceID(), "speed", false),
                        transform, unbound),
              kBindingFailed);
    EXPECT_EQ(BindFloat(CreateGenericBinding("", MonoBehaviour::kClassID, 0, "speed", false), transform, unbound),
              kBindingFailed);
    EXPECT_EQ(unbound.kind, kUnboundProperty);
}

TEST_F(ScriptFieldBinding, WritesFollowTheBoolRuleAndReportChanges)
{
    START_BINDING_SCRIPTS();
    MAKE_SCRIPTED(mover, "Mover");
    Transform& transform = *mover.gameObject->QueryTransform();
    const int32_t scriptID = mover.script->GetInstanceID();
    MonoObject* instance = mover.behaviour->GetInstance();

    BoundProperty running;
    ASSERT_EQ(
        BindFloat(CreateGenericBinding("", MonoBehaviour::kClassID, scriptID, "running", false), transform, running),
        kBoundBoolValue);
    struct Case
    {
        float value;
        bool stored;
    };
    // From false each time: set only outside [-0.001, 0.001].
    const Case cases[] = {{0.0f, false},   {0.0005f, false}, {-0.0005f, false}, {0.001f, false}, {-0.001f, false},
                          {0.0011f, true}, {-0.002f, true},  {0.002f, true},    {1.0f, true},    {-1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteBoundFloat(running, 0.0f);
        EXPECT_EQ(WriteBoundFloat(running, c.value), c.stored);
        EXPECT_EQ(ManagedField<uint8_t>(instance, "running"), c.stored ? 1 : 0);
        EXPECT_EQ(ReadBoundFloat(running), c.stored ? 1.0f : 0.0f);
        EXPECT_FALSE(WriteBoundFloat(running, c.value));
    }

    BoundProperty speed;
    ASSERT_EQ(BindFloat(CreateGenericBinding("", MonoBehaviour::kClassID, scriptID, "speed", false), transform, speed),
              kBoundFloatValue);
    EXPECT_TRUE(WriteBoundFloat(speed, 1.5f));
    EXPECT_FALSE(WriteBoundFloat(speed, 1.5f));
    EXPECT_TRUE(WriteBoundFloat(speed, -1.5f));
    EXPECT_EQ(ManagedField<float>(instance, "speed"), -1.5f);
    EXPECT_EQ(ReadBoundFloat(speed), -1.5f);
}

TEST_F(ScriptFieldBinding, ObjectWritesStoreTheWrapperAndReportChanges)
{
    START_BINDING_SCRIPTS();
    MAKE_SCRIPTED(mover, "Mover");
    GameObject& other = *MakeGameObject("Target");
    Transform& transform = *mover.gameObject->QueryTransform();
    MonoObject* instance = mover.behaviour->GetInstance();

    BoundProperty target;
    ASSERT_EQ(BindObjectReference(
                  CreateGenericBinding("", MonoBehaviour::kClassID, mover.script->GetInstanceID(), "target", true),
                  transform, target),
              Transform::kClassID);
    EXPECT_EQ(ReadBoundObject(target), 0);

    const int32_t otherTransform = other.QueryTransform()->GetInstanceID();
    EXPECT_TRUE(WriteBoundObject(target, otherTransform));
    EXPECT_EQ(ManagedField<MonoObject*>(instance, "target"), ScriptingWrapperFor(other.QueryTransform()));
    EXPECT_EQ(ReadBoundObject(target), otherTransform);
    EXPECT_FALSE(WriteBoundObject(target, otherTransform));

    EXPECT_TRUE(WriteBoundObject(target, transform.GetInstanceID()));
    EXPECT_EQ(ReadBoundObject(target), transform.GetInstanceID());

    // An object the field's type cannot hold, and an ID of nothing, empty the field.
    EXPECT_TRUE(WriteBoundObject(target, other.GetInstanceID()));
    EXPECT_EQ(ManagedField<MonoObject*>(instance, "target"), nullptr);
    EXPECT_EQ(ReadBoundObject(target), 0);
    EXPECT_TRUE(WriteBoundObject(target, otherTransform));
    EXPECT_TRUE(WriteBoundObject(target, 987654));
    EXPECT_EQ(ReadBoundObject(target), 0);
    EXPECT_FALSE(WriteBoundObject(target, 0));
}

TEST_F(ScriptFieldBinding, ADomainReloadDropsTheScriptTables)
{
    START_BINDING_SCRIPTS();
    MAKE_SCRIPTED(mover, "Mover");
    MAKE_SCRIPTED(jumper, "Jumper");
    BoundProperty bound;
    const GenericBinding moverSpeed =
        CreateGenericBinding("", MonoBehaviour::kClassID, mover.script->GetInstanceID(), "speed", false);
    const GenericBinding jumperSpeed =
        CreateGenericBinding("", MonoBehaviour::kClassID, jumper.script->GetInstanceID(), "speed", false);
    ASSERT_EQ(BindFloat(moverSpeed, *mover.gameObject->QueryTransform(), bound), kBoundFloatValue);
    ASSERT_EQ(BindFloat(jumperSpeed, *jumper.gameObject->QueryTransform(), bound), kBoundFloatValue);
    ASSERT_EQ(BindFloat(moverSpeed, *mover.gameObject->QueryTransform(), bound), kBoundFloatValue);
    EXPECT_EQ(registry->GetScriptFieldTableCount(), 2u);

    // One table per class: the same name lies elsewhere in each.
    EXPECT_TRUE(WriteBoundFloat(bound, 7.0f));
    EXPECT_EQ(ManagedField<float>(mover.behaviour->GetInstance(), "speed"), 7.0f);
    EXPECT_EQ(ManagedField<float>(jumper.behaviour->GetInstance(), "speed"), 0.0f);

    // The reload's event drops every script table (the classes they were built from are gone); a bind after it
    // builds its table from the class the behaviour runs now. Handlers stay.
    ScriptedBindingHandler handler("m_Glow");
    ASSERT_TRUE(RegisterCustomBinding(Transform::kClassID, 20, &handler));
    EngineEventCallbacks::Get().didReloadScripts.Invoke();
    EXPECT_EQ(registry->GetScriptFieldTableCount(), 0u);
    EXPECT_EQ(registry->GetHandler(20), &handler);
    ASSERT_EQ(BindFloat(jumperSpeed, *jumper.gameObject->QueryTransform(), bound), kBoundFloatValue);
    EXPECT_EQ(registry->GetScriptFieldTableCount(), 1u);
    EXPECT_TRUE(WriteBoundFloat(bound, 2.0f));
    EXPECT_EQ(ManagedField<float>(jumper.behaviour->GetInstance(), "speed"), 2.0f);
}

TEST_F(ScriptFieldBinding, TheEnabledHandlerBindsTheBehaviourOfTheScript)
{
    START_BINDING_SCRIPTS();
    ASSERT_TRUE(RegisterCustomBinding(MonoBehaviour::kClassID, kBehaviourEnabledBindingIndex,
                                      &GetBehaviourEnabledBindingHandler()));
    MAKE_SCRIPTED(jumper, "Jumper");
    MAKE_SCRIPTED(mover, "Mover");
    // The mover's game object also runs a jumper: the binding's script picks the behaviour.
    MonoBehaviour* secondJumper = LoadBehaviour(*mover.gameObject, jumper.script);

    const GenericBinding enabled =
        CreateGenericBinding("", MonoBehaviour::kClassID, jumper.script->GetInstanceID(), "m_Enabled", false);
    ASSERT_EQ(enabled.customType, kBehaviourEnabledBindingIndex);
    EXPECT_EQ(CreateGenericBinding("", MonoBehaviour::kClassID, 0, "m_Enabled", true).customType, 0);

    BoundProperty bound;
    ASSERT_EQ(BindFloat(enabled, *mover.gameObject->QueryTransform(), bound), kBoundBoolValue);
    EXPECT_EQ(bound.targetObject, secondJumper);
    EXPECT_EQ(bound.kind, kBehaviourEnabledBindingIndex);
    EXPECT_EQ(ReadBoundFloat(bound), 1.0f);
    EXPECT_FALSE(WriteBoundFloat(bound, 0.0005f));
    EXPECT_FALSE(secondJumper->GetEnabled());
    EXPECT_TRUE(mover.behaviour->GetEnabled());
    EXPECT_EQ(ReadBoundFloat(bound), 0.0f);
    EXPECT_FALSE(WriteBoundFloat(bound, -0.002f));
    EXPECT_TRUE(secondJumper->GetEnabled());
}
