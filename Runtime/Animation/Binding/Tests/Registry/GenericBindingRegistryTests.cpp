#include "Runtime/Animation/Binding/Tests/Support/BindingRegistryFixture.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

namespace {
using RegistryBinding = BindingRegistryTest;

constexpr int32_t kTransformClassID = 4;
constexpr int32_t kAnimatorClassID = 95;
constexpr int32_t kLightClassID = 108; // no light in these tests: a class without a component

} // namespace

TEST_F(RegistryBinding, TheActiveStateBindsBelowTheRootOnly)
{
    GameObject& root = *MakeGameObject("Root");
    GameObject& child = MakeChild(root, "Child");

    BoundProperty bound = Untouched();
    const GenericBinding atRoot = CreateGenericBinding("", GameObject::kClassID, 0, "m_IsActive", false);
    EXPECT_EQ(BindFloat(atRoot, *root.QueryTransform(), bound), kBindingFailed);
    ExpectUntouched(bound);

    const GenericBinding belowRoot = CreateGenericBinding("Child", GameObject::kClassID, 0, "m_IsActive", false);
    ASSERT_EQ(BindFloat(belowRoot, *child.QueryTransform(), bound), kBoundBoolValue);
    EXPECT_EQ(bound.kind, kBoundGameObjectActive);
    EXPECT_EQ(bound.targetObject, &child);
    EXPECT_EQ(bound.targetPtr, nullptr);
    EXPECT_EQ(ReadBoundFloat(bound), 1.0f);

    // Through SetActive, so the hierarchy follows; the write never reports a change.
    EXPECT_FALSE(WriteBoundFloat(bound, 0.0005f));
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(ReadBoundFloat(bound), 0.0f);
    EXPECT_FALSE(WriteBoundFloat(bound, -0.002f));
    EXPECT_TRUE(child.IsActive());
    EXPECT_TRUE(root.IsActive());

    // Another attribute of the game object binds nothing.
    const GenericBinding layer = CreateGenericBinding("Child", GameObject::kClassID, 0, "m_Layer", false);
    EXPECT_EQ(BindFloat(layer, *child.QueryTransform(), bound), kBindingFailed);
}

TEST_F(RegistryBinding, NativeFloatFieldsBindByDottedPathAndReportChanges)
{
    GameObject& gameObject = *MakeGameObject("Mover");
    Transform& transform = *gameObject.QueryTransform();

    BoundProperty bound;
    const GenericBinding y = CreateGenericBinding("", kTransformClassID, 0, "m_LocalPosition.y", false);
    ASSERT_EQ(BindFloat(y, transform, bound), kBoundFloatValue);
    EXPECT_EQ(bound.kind, kBoundFloatField);
    EXPECT_EQ(bound.targetObject, &transform);
    EXPECT_EQ(bound.targetPtr, &transform.GetLocalPosition().y);

    EXPECT_TRUE(WriteBoundFloat(bound, 2.5f));
    EXPECT_FALSE(WriteBoundFloat(bound, 2.5f));
    EXPECT_EQ(transform.GetLocalPosition().y, 2.5f);
    EXPECT_EQ(ReadBoundFloat(bound), 2.5f);

    // No such field, no component of the class, an object curve on a native class: unbound.
    struct Case
    {
        const char* attribute;
        int32_t classID;
        bool isPPtrCurve;
    };
    const Case failing[] = {
        {"m_LocalPosition.w", kTransformClassID, false},
        {"m_LocalPosition", kTransformClassID, false},
        {"m_Enabled", kLightClassID, false},
        {"m_LocalPosition.y", kTransformClassID, true},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.attribute);
        BoundProperty unbound = Untouched();
        const GenericBinding binding = CreateGenericBinding("", c.classID, 0, c.attribute, c.isPPtrCurve);
        const int32_t result =
            c.isPPtrCurve ? BindObjectReference(binding, transform, unbound) : BindFloat(binding, transform, unbound);
        EXPECT_EQ(result, kBindingFailed);
        if (!c.isPPtrCurve) {
            EXPECT_EQ(unbound.kind, kUnboundProperty);
        }
    }
}

TEST_F(RegistryBinding, AnimatorCurvesAreMuscleCurvesOrLeftToTheController)
{
    const GenericBinding muscle = CreateGenericBinding("", kAnimatorClassID, 0, "Jaw Close", false);
    EXPECT_EQ(muscle.customType, kAnimatorCurveCustomType);
    EXPECT_EQ(muscle.attribute, static_cast<uint32_t>(human::FindMuscleCurveIndex(ComputeStringCRC32("Jaw Close"))));
    EXPECT_EQ(muscle.attribute, 58u);

    // A parameter curve, and a muscle name on an object curve, stay hashed texts.
    const GenericBinding parameter = CreateGenericBinding("", kAnimatorClassID, 0, "Speed", false);
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_EQ(parameter.attribute, ComputeStringCRC32("Speed"));
    const GenericBinding objectCurve = CreateGenericBinding("", kAnimatorClassID, 0, "Jaw Close", true);
    EXPECT_EQ(objectCurve.customType, 0);
    EXPECT_EQ(objectCurve.attribute, ComputeStringCRC32("Jaw Close"));

    // The controller consumes its float curves itself: bound as floats, the record left as the caller made it.
    GameObject& gameObject = *MakeGameObject("Animated");
    BoundProperty bound = Untouched();
    EXPECT_EQ(BindFloat(parameter, *gameObject.QueryTransform(), bound), kBoundFloatValue);
    ExpectUntouched(bound);
}

TEST_F(RegistryBinding, HandlersAreChosenByClassAndTextInRegistrationOrder)
{
    ScriptedBindingHandler first("m_Glow");
    ScriptedBindingHandler second("m_Glow");
    ScriptedBindingHandler other("m_Spin");
    EXPECT_FALSE(RegisterCustomBinding(kTransformClassID, kCustomBindingHandlerCount, &first));
    EXPECT_FALSE(RegisterCustomBinding(kTransformClassID, -1, &first));
    EXPECT_FALSE(RegisterCustomBinding(kTransformClassID, 3, nullptr));
    EXPECT_EQ(registry->GetHandler(kCustomBindingHandlerCount), nullptr);
    ASSERT_TRUE(RegisterCustomBinding(kTransformClassID, 12, &other));
    ASSERT_TRUE(RegisterCustomBinding(Component::kClassID, 13, &first));
    ASSERT_TRUE(RegisterCustomBinding(kTransformClassID, 14, &second));
    EXPECT_EQ(registry->GetHandler(13), &first);

    // The first pair whose class the binding's derives from and whose handler takes the text.
    const GenericBinding glow = CreateGenericBinding("Arm", kTransformClassID, 0, "m_Glow", false);
    EXPECT_EQ(glow.customType, 13);
    EXPECT_EQ(glow.attribute, 1000u);
    EXPECT_EQ(glow.path, ComputeStringCRC32("Arm"));
    EXPECT_EQ(CreateGenericBinding("", kTransformClassID, 0, "m_Spin", false).customType, 12);
    // A game object derives from no component class; nobody takes an unknown text.
    EXPECT_EQ(CreateGenericBinding("", GameObject::kClassID, 0, "m_Glow", false).customType, 0);
    const GenericBinding unknown = CreateGenericBinding("", kTransformClassID, 0, "m_Nothing", false);
    EXPECT_EQ(unknown.customType, 0);
    EXPECT_EQ(unknown.attribute, ComputeStringCRC32("m_Nothing"));
}

TEST_F(RegistryBinding, CustomBindingsGoThroughTheirHandler)
{
    ScriptedBindingHandler accepting("m_Glow");
    ScriptedBindingHandler refusing("m_Dim", kBindingFailed);
    ASSERT_TRUE(RegisterCustomBinding(kTransformClassID, 15, &accepting));
    ASSERT_TRUE(RegisterCustomBinding(kTransformClassID, 16, &refusing));
    GameObject& gameObject = *MakeGameObject("Glowing");
    Transform& transform = *gameObject.QueryTransform();

    // A refusal comes back as it is, the caller's record untouched.
    BoundProperty bound = Untouched();
    const GenericBinding dim = CreateGenericBinding("", kTransformClassID, 0, "m_Dim", false);
    ASSERT_EQ(dim.customType, 16);
    EXPECT_EQ(BindFloat(dim, transform, bound), kBindingFailed);
    EXPECT_EQ(refusing.boundTarget, &transform);
    ExpectUntouched(bound);

    // No handler at the custom type, or no component of the class: nothing to bind.
    GenericBinding orphan = dim;
    orphan.customType = 17;
    EXPECT_EQ(BindFloat(orphan, transform, bound), kBindingFailed);
    GenericBinding noTarget = CreateGenericBinding("", kLightClassID, 0, "m_Glow", false);
    noTarget.customType = 15;
    EXPECT_EQ(BindObjectReference(noTarget, transform, bound), kBindingFailed);
    ExpectUntouched(bound);

    const GenericBinding glow = CreateGenericBinding("", kTransformClassID, 0, "m_Glow", false);
    ASSERT_EQ(BindFloat(glow, transform, bound), kBoundFloatValue);
    EXPECT_EQ(bound.kind, 15);
    EXPECT_EQ(bound.handler, &accepting);
    EXPECT_EQ(bound.targetObject, &transform);
    EXPECT_EQ(bound.handlerData, 9);

    // Reads and writes reach the handler; its writes never report a change.
    EXPECT_FALSE(WriteBoundFloat(bound, 4.0f));
    EXPECT_EQ(accepting.stored, 4.0f);
    EXPECT_EQ(ReadBoundFloat(bound), 4.0f);
    EXPECT_FALSE(WriteBoundObject(bound, 42));
    EXPECT_EQ(ReadBoundObject(bound), 42);
}

TEST_F(RegistryBinding, WithoutTheRegistryNothingBinds)
{
    GameObject& gameObject = *MakeGameObject("Lonely");
    ScriptedBindingHandler handler("m_Glow");
    const CallbackArray<EngineEventCallback>& reloaded = EngineEventCallbacks::Get().didReloadScripts;
    const int callbacksWithRegistry = reloaded.GetCount();
    DestroyGenericBindingRegistry();
    EXPECT_EQ(reloaded.GetCount(), callbacksWithRegistry - 1);
    EXPECT_EQ(GetGenericBindingRegistry(), nullptr);
    EXPECT_FALSE(RegisterCustomBinding(kTransformClassID, 3, &handler));
    const GenericBinding binding = CreateGenericBinding("", kTransformClassID, 0, "m_LocalPosition.x", false);
    EXPECT_EQ(binding.attribute, ComputeStringCRC32("m_LocalPosition.x"));
    BoundProperty bound = Untouched();
    EXPECT_EQ(BindFloat(binding, *gameObject.QueryTransform(), bound), kBindingFailed);
    ExpectUntouched(bound);

    // Made again, twice: one registry, its reload callback registered once.
    CreateGenericBindingRegistry();
    GenericBindingRegistry* made = GetGenericBindingRegistry();
    CreateGenericBindingRegistry();
    EXPECT_EQ(GetGenericBindingRegistry(), made);
    EXPECT_EQ(reloaded.GetCount(), callbacksWithRegistry);
}
