#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Binding/Tests/Support/LegacyCurveStandIns.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/RectTransform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The mesh every skinned renderer of a test shows, as the renderer module's lookup would find it.
Mesh* g_RendererMesh = nullptr;

int32_t LookUpChannelOfTestMesh(Object&, const char* channelName)
{
    return g_RendererMesh ? g_RendererMesh->GetBlendShapeChannelIndex(channelName) : -1;
}

// The light module's handler as far as the route through the registry needs: it takes "m_Intensity" only and
// records the writes.
class TestLightHandler : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundProperty&) override { return intensity; }
    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        written = bound.targetObject;
        intensity = value;
    }
    void SetObjectValue(const BoundProperty&, int32_t) override {}
    int32_t GetObjectValue(const BoundProperty&) override { return 0; }
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) override
    {
        if (isPPtrCurve || std::strcmp(attribute, "m_Intensity") != 0)
            return false;
        binding.attribute = ComputeStringCRC32(attribute);
        return true;
    }
    int32_t BindValue(Object&, const GenericBinding&, BoundProperty&) override { return kBoundFloatValue; }

    float intensity = 1.0f;
    Object* written = nullptr;
};

uint32_t CodeOf(uint32_t type)
{
    return type & kLegacyCurveTypeMask;
}

uint32_t PropertyIDOf(uint32_t type)
{
    return (type >> kLegacyCurveTypeShift) & (kLegacyCurvePropertyIDLimit - 1);
}

uint32_t ComponentOf(uint32_t type)
{
    return type >> (kLegacyCurveTypeShift + kLegacyCurveComponentShift);
}

AnimatedCurveKey CurveKey(const char* path, int32_t classID, const char* attribute, Object* script = nullptr)
{
    AnimatedCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    return key;
}

class LegacyCurveBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterMeshClassCallbacks();
        RegisterLegacyCurveStandIns();
    }

    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        InitializeFastPropertyNames();
        CreateLegacyTypeTreeCache();
    }

    void TearDown() override
    {
        SetBlendShapeChannelLookup(nullptr);
        g_RendererMesh = nullptr;
        DestroyLegacyTypeTreeCache();
        CleanupFastPropertyNames();
        ScriptBehaviourTest::TearDown();
    }

    LegacyTypeTreeCache& Cache() { return *GetLegacyTypeTreeCache(); }

    // A game object named so below the parent (none for a root).
    GameObject& Child(const char* name, GameObject* parent)
    {
        GameObject* gameObject = MakeGameObject(name);
        if (parent)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform());
        return *gameObject;
    }

    template <typename T> T& Add(GameObject& gameObject)
    {
        T* component = Produce<T>();
        gameObject.AddComponentInternal(component);
        return *component;
    }

    // Resolves an attribute of a class on the object; the type, 0 when refused.
    uint32_t Resolve(int32_t classID, Object& object, const char* attribute, LegacyCurveTarget& target)
    {
        uint32_t type = kLegacyCurveUnbound;
        const bool bound = ResolveCurveAttribute(Cache(), classID, object, attribute, target, type);
        EXPECT_EQ(bound, type != kLegacyCurveUnbound) << attribute;
        return type;
    }

    struct Bindings
    {
        dynamic_array<LegacyBoundCurve> curves{kMemAnimation};
        dynamic_array<Transform*> affected{kMemAnimation};
        int mask = -1;
    };

    // A set of the keys, bound below the root; the slots in the keys' order.
    Bindings BindAll(const std::vector<AnimatedCurveKey>& keys, Transform& root, std::vector<int32_t>& slots)
    {
        AnimatedCurveKeySet set;
        CreateAnimatedCurveKeySet(set);
        for (const AnimatedCurveKey& key : keys)
            slots.push_back(InsertAnimatedCurveKey(set, key));
        Bindings bindings;
        BindAnimatedCurves(set, root, bindings.curves, bindings.affected, bindings.mask);
        EXPECT_EQ(bindings.curves.size(), set.size());
        return bindings;
    }
};

TEST_F(LegacyCurveBindingTest, CurvesOfOnePropertyShareASlotAndScriptsKeepTheirOwn)
{
    MonoScript* walk = Script("", "Walk");
    MonoScript* run = Script("", "Run");
    AnimatedCurveKeySet set;
    CreateAnimatedCurveKeySet(set);
    EXPECT_EQ(set.bucket_count(), 4096u);

    // Two clips' curves of the same path and attribute.
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 4, "m_LocalRotation")), 0);
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 4, "m_LocalRotation")), 0);
    // The same texts on another class, or on two scripts, are other properties.
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 114, "speed", walk)), 1);
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 114, "speed", run)), 2);
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 114, "speed", walk)), 1);
    EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Arm/Hand", 21, "m_LocalRotation")), 3);
    EXPECT_EQ(set.size(), 4u);

    // A caller's kept hash is used; a hash of 0 or 1 is taken as not computed, never as a marker.
    AnimatedCurveKey kept = CurveKey("Arm/Hand", 114, "speed", run);
    kept.hash = 1;
    EXPECT_EQ(FindAnimatedCurveKey(set, kept), 2);
    kept.hash = HashAnimatedCurveKey(kept);
    EXPECT_EQ(FindAnimatedCurveKey(set, kept), 2);
    EXPECT_EQ(FindAnimatedCurveKey(set, CurveKey("Arm", 4, "m_LocalRotation")), -1);

    // Slots survive the growth of the table.
    for (int index = 0; index < 3000; ++index)
        EXPECT_EQ(InsertAnimatedCurveKey(set, CurveKey("Bone", 114, std::to_string(index).c_str(), walk)), index + 4);
    EXPECT_EQ(FindAnimatedCurveKey(set, CurveKey("Arm/Hand", 4, "m_LocalRotation")), 0);
    EXPECT_EQ(FindAnimatedCurveKey(set, CurveKey("Bone", 114, "1234", walk)), 1238);
}

TEST_F(LegacyCurveBindingTest, TransformRowsActiveStateAndFieldPathsBind)
{
    GameObject& root = Child("Root", nullptr);
    Transform& transform = *root.QueryTransform();
    LegacyCurveTarget target;
    struct Row
    {
        const char* attribute;
        uint32_t type;
        void* address;
    };
    const Row rows[] = {
        {"m_LocalPosition", kLegacyCurveLocalPosition, transform.GetLocalPositionAddress()},
        {"m_LocalRotation", kLegacyCurveLocalRotation, transform.GetLocalRotationAddress()},
        {"m_LocalEuler", kLegacyCurveLocalEuler, transform.GetLocalRotationAddress()},
        {"m_LocalScale", kLegacyCurveLocalScale, transform.GetLocalScaleAddress()},
        // Everything else of a transform goes through its layout.
        {"m_LocalPosition.y", kLegacyCurveFloat, &transform.GetLocalPositionAddress()->y},
        {"m_LocalScale.z", kLegacyCurveFloat, &transform.GetLocalScaleAddress()->z},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attribute);
        EXPECT_EQ(Resolve(4, transform, row.attribute, target), row.type);
        EXPECT_EQ(target.address, row.address);
    }
    for (const char* refused : {"m_LocalPosition.w", "m_LocalRotationX", "m_Father", "", "m_LocalScale..x"})
        EXPECT_EQ(Resolve(4, transform, refused, target), kLegacyCurveUnbound) << refused;

    EXPECT_EQ(Resolve(1, root, "m_IsActive", target), kLegacyCurveActive);
    EXPECT_EQ(target.object, &root);
    StandInLight& behaviour = Add<StandInLight>(root);
    EXPECT_EQ(Resolve(108, behaviour, "m_Enabled", target), kLegacyCurveBool);
    EXPECT_EQ(Resolve(108, behaviour, "m_Enabled.x", target), kLegacyCurveUnbound);

    // A type already bound through the registry stays as it is.
    uint32_t type = kLegacyCurveGeneric;
    EXPECT_TRUE(ResolveCurveAttribute(Cache(), 4, transform, "nothing", target, type));
    EXPECT_EQ(type, kLegacyCurveGeneric);
}

TEST_F(LegacyCurveBindingTest, LayoutsAreCachedByTheObjectsOwnClass)
{
    GameObject& rect = *Produce<GameObject>();
    rect.Reset();
    RectTransform& rectTransform = Add<RectTransform>(rect);
    GameObject& plain = Child("Plain", nullptr);
    LegacyCurveTarget target;
    // A field of the derived class through a curve of the base class binds on the derived object only: the plain
    // transform has no such field, so nothing may be written past it.
    ASSERT_EQ(Resolve(4, *rect.QueryTransform(), "m_AnchorMin.x", target), kLegacyCurveFloat);
    EXPECT_EQ(rect.QueryTransform(), &rectTransform);
    EXPECT_EQ(Resolve(4, *plain.QueryTransform(), "m_AnchorMin.x", target), kLegacyCurveUnbound);
    EXPECT_EQ(Resolve(4, *plain.QueryTransform(), "m_LocalScale.x", target), kLegacyCurveFloat);
    EXPECT_EQ(Cache().GetCachedCount(), 2u);
}

TEST_F(LegacyCurveBindingTest, MaterialAttributesFollowTheGrammar)
{
    GameObject& root = Child("Root", nullptr);
    StandInRenderer& renderer = Add<StandInRenderer>(root);
    const uint32_t color = static_cast<uint32_t>(GetFastPropertyIndex("_Color"));
    const uint32_t mainTex = static_cast<uint32_t>(GetFastPropertyIndex("_MainTex"));
    const uint32_t glossiness = static_cast<uint32_t>(GetFastPropertyIndex("_Glossiness"));
    struct Case
    {
        const char* attribute;
        intptr_t material;
        uint32_t type;
        uint32_t property;
        uint32_t component;
    };
    const Case cases[] = {
        {"[2]._Color.a", 2, kLegacyCurveMaterialVector, color, 3},
        {"_Color.gx", 0, kLegacyCurveMaterialVector, color, 1},
        {"_Color.r", 0, kLegacyCurveMaterialVector, color, 0},
        {"_Color.x", 0, kLegacyCurveMaterialVector, color, 0},
        {"_Color.zw", 0, kLegacyCurveMaterialVector, color, 2},
        {"_Color.w", 0, kLegacyCurveMaterialVector, color, 3},
        {"_MainTex.ox", 0, kLegacyCurveMaterialTexEnv, mainTex, 2},
        {"_MainTex.oy", 0, kLegacyCurveMaterialTexEnv, mainTex, 3},
        {"_MainTex.sx", 0, kLegacyCurveMaterialTexEnv, mainTex, 0},
        {"[1]._MainTex.sy", 1, kLegacyCurveMaterialTexEnv, mainTex, 1},
        {"_Glossiness", 0, kLegacyCurveMaterialFloat, glossiness, 0},
        {"[2147483647]._Glossiness", 2147483647, kLegacyCurveMaterialFloat, glossiness, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.attribute);
        LegacyCurveTarget target;
        const uint32_t type = Resolve(21, renderer, test.attribute, target);
        EXPECT_EQ(CodeOf(type), test.type);
        EXPECT_EQ(PropertyIDOf(type), test.property);
        EXPECT_EQ(ComponentOf(type), test.component);
        EXPECT_EQ(target.materialIndex, test.material);
    }
    // Refused: an r with more after it, unknown letters, no letter, junk or overflow in the material prefix, a
    // prefix without a dot, and no property name.
    for (const char* refused : {"_Color.rx", "_Color.q", "_Color.", "[99999999999]._Color.r", "[2147483648]._Color.a",
                                "[-1]._Color.a", "[]._Color.a", "[2]x._Color.a", "[2 ]._Color.a", "[2]_Color", "[2",
                                "[2]._Color.", ".a", "", "[0].", "[0]..a"}) {
        LegacyCurveTarget target;
        target.materialIndex = 7;
        EXPECT_EQ(Resolve(21, renderer, refused, target), kLegacyCurveUnbound) << refused;
        EXPECT_EQ(target.address, nullptr) << refused;
    }
}

TEST_F(LegacyCurveBindingTest, BlendShapesBindChannelsTheRenderersMeshHas)
{
    GameObject& root = Child("Root", nullptr);
    StandInSkinnedMeshRenderer& renderer = Add<StandInSkinnedMeshRenderer>(root);
    Mesh* mesh = Produce<Mesh>();
    for (const char* name : {"Smile", "Blink"}) {
        mesh->GetBlendShapeData().channels.emplace_back();
        mesh->GetBlendShapeData().channels.back().name.Set(name, kMemDynamicArray);
    }
    g_RendererMesh = mesh;
    LegacyCurveTarget target;
    // Without the renderer module's lookup the row does not bind.
    EXPECT_EQ(Resolve(137, renderer, "blendShape.Blink", target), kLegacyCurveUnbound);

    SetBlendShapeChannelLookup(&LookUpChannelOfTestMesh);
    EXPECT_EQ(Resolve(137, renderer, "blendShape.Blink", target), kLegacyCurveBlendShape | 1u << 4);
    EXPECT_EQ(target.object, &renderer);
    EXPECT_EQ(Resolve(137, renderer, "blendShape.Smile", target), kLegacyCurveBlendShape);
    EXPECT_EQ(Resolve(137, renderer, "blendShape.Frown", target), kLegacyCurveUnbound);
    EXPECT_EQ(Resolve(137, renderer, "blendShape.", target), kLegacyCurveUnbound);
    // The renderer's own fields still bind through its layout.
    EXPECT_EQ(Resolve(137, renderer, "m_Enabled", target), kLegacyCurveBool);

    // Through the hierarchy, on the renderer the path names.
    GameObject& face = Child("Face", &root);
    StandInSkinnedMeshRenderer& faceRenderer = Add<StandInSkinnedMeshRenderer>(face);
    LegacyBoundCurve bound;
    ASSERT_TRUE(BindAnimatedCurve(Cache(), CurveKey("Face", 137, "blendShape.Smile"), *root.QueryTransform(), bound));
    EXPECT_EQ(bound.targetObject, &faceRenderer);
    EXPECT_EQ(bound.instanceID, faceRenderer.GetInstanceID());
    EXPECT_FALSE(BindAnimatedCurve(Cache(), CurveKey("Face", 137, "blendShape.Nose"), *root.QueryTransform(), bound));
    EXPECT_EQ(bound.type, kLegacyCurveUnbound);
    EXPECT_EQ(bound.targetObject, nullptr);
}

TEST_F(LegacyCurveBindingTest, LightCurvesBindThroughTheRegistry)
{
    CreateGenericBindingRegistry();
    TestLightHandler handler;
    ASSERT_TRUE(RegisterCustomBinding(StandInLight::kClassID, 25, &handler));
    GameObject& root = Child("Root", nullptr);
    GameObject& lamp = Child("Lamp", &root);
    StandInLight& light = Add<StandInLight>(lamp);

    LegacyBoundCurve bound;
    ASSERT_TRUE(BindAnimatedCurve(Cache(), CurveKey("Lamp", 108, "m_Intensity"), *root.QueryTransform(), bound));
    EXPECT_EQ(bound.type, kLegacyCurveGeneric);
    EXPECT_EQ(bound.target.address, nullptr);
    EXPECT_EQ(bound.targetObject, &light);
    EXPECT_EQ(bound.instanceID, light.GetInstanceID());
    EXPECT_EQ(bound.boundProperty.kind, 25);
    EXPECT_EQ(bound.boundProperty.handler, &handler);
    WriteBoundFloat(bound.boundProperty, 2.5f);
    EXPECT_EQ(handler.written, &light);
    EXPECT_EQ(handler.intensity, 2.5f);

    // An attribute the handler refuses and the light's layout lacks, or a path without a light, stays unbound.
    EXPECT_FALSE(BindAnimatedCurve(Cache(), CurveKey("Lamp", 108, "m_Range"), *root.QueryTransform(), bound));
    EXPECT_FALSE(BindAnimatedCurve(Cache(), CurveKey("", 108, "m_Intensity"), *root.QueryTransform(), bound));
    EXPECT_EQ(bound.type, kLegacyCurveUnbound);
    DestroyGenericBindingRegistry();
}

TEST_F(LegacyCurveBindingTest, UnknownPathsStayUnboundAndOthersBind)
{
    GameObject& root = Child("Root", nullptr);
    GameObject& arm = Child("Arm", &root);
    GameObject& outside = Child("Outside", nullptr);
    std::vector<int32_t> slots;
    Bindings bindings = BindAll({CurveKey("Leg", 4, "m_LocalPosition"), CurveKey("Arm", 4, "m_LocalPosition"),
                                 CurveKey("Arm/Leg", 1, "m_IsActive"), CurveKey("/Outside", 4, "m_LocalScale"),
                                 CurveKey("../Outside", 4, "m_LocalScale"), CurveKey("Arm", 21, "_Color.a")},
                                *root.QueryTransform(), slots);
    const LegacyBoundCurve& missing = bindings.curves[static_cast<size_t>(slots[0])];
    EXPECT_EQ(missing.type, kLegacyCurveUnbound);
    EXPECT_EQ(missing.instanceID, 0);
    EXPECT_EQ(missing.targetObject, nullptr);
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[1])].type, kLegacyCurveLocalPosition);
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[1])].targetObject, arm.QueryTransform());
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[2])].type, kLegacyCurveUnbound);
    // Paths that leave the animated hierarchy name nothing it animates.
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[3])].type, kLegacyCurveUnbound);
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[4])].type, kLegacyCurveUnbound);
    EXPECT_FALSE(outside.QueryTransform()->HasTemporaryMark());
    // A material curve needs a renderer on the game object.
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[5])].type, kLegacyCurveUnbound);
    Add<StandInRenderer>(arm);
    slots.clear();
    bindings = BindAll({CurveKey("Arm", 21, "[1]._Color.a")}, *root.QueryTransform(), slots);
    EXPECT_EQ(CodeOf(bindings.curves[0].type), kLegacyCurveMaterialVector);
    EXPECT_EQ(bindings.curves[0].target.materialIndex, 1);
}

TEST_F(LegacyCurveBindingTest, ChannelMaskAndAffectedTransforms)
{
    // Root ─ A ─ A1 ─ A1a
    //      │    └ A2
    //      └ B ─ B1
    GameObject& root = Child("Root", nullptr);
    GameObject& a = Child("A", &root);
    GameObject& a1 = Child("A1", &a);
    Child("A1a", &a1);
    GameObject& a2 = Child("A2", &a);
    GameObject& b = Child("B", &root);
    GameObject& b1 = Child("B1", &b);
    Transform& top = *root.QueryTransform();
    // A stale mark from elsewhere is cleared before use.
    b.QueryTransform()->SetTemporaryMark(true);

    struct Case
    {
        std::vector<AnimatedCurveKey> keys;
        int mask;
        std::vector<Transform*> affected;
    };
    const Case cases[] = {
        {{CurveKey("A/A1", 4, "m_LocalEuler")}, kRotationChanged, {a1.QueryTransform()}},
        {{CurveKey("A/A1", 4, "m_LocalRotation")}, kRotationChanged, {a1.QueryTransform()}},
        // A marked transform hides the marked ones below it; B1 comes after A's subtree.
        {{CurveKey("B/B1", 4, "m_LocalScale"), CurveKey("A/A1/A1a", 4, "m_LocalPosition.x"),
          CurveKey("A/A1", 4, "m_LocalPosition"), CurveKey("A/A2", 4, "m_LocalScale.y")},
         kPositionChanged | kScaleChanged,
         {a1.QueryTransform(), a2.QueryTransform(), b1.QueryTransform()}},
        // A marked root is listed alone.
        {{CurveKey("A", 4, "m_LocalEuler"), CurveKey("", 4, "m_LocalScale")}, kRotationChanged | kScaleChanged, {&top}},
        // Curves of other classes and curves that do not bind mark nothing.
        {{CurveKey("A", 1, "m_IsActive"), CurveKey("B", 4, "m_LocalPositionZ"), CurveKey("Gone", 4, "m_LocalScale")},
         0,
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys[0].path.c_str());
        std::vector<int32_t> slots;
        Bindings bindings = BindAll(test.keys, top, slots);
        EXPECT_EQ(bindings.mask, test.mask);
        EXPECT_EQ(std::vector<Transform*>(bindings.affected.begin(), bindings.affected.end()), test.affected);
    }
}

TEST_F(LegacyCurveBindingTest, WithoutTheCacheNothingBinds)
{
    GameObject& root = Child("Root", nullptr);
    DestroyLegacyTypeTreeCache();
    std::vector<int32_t> slots;
    Bindings bindings = BindAll({CurveKey("", 4, "m_LocalPosition")}, *root.QueryTransform(), slots);
    ASSERT_EQ(bindings.curves.size(), 1u);
    EXPECT_EQ(bindings.curves[0].type, kLegacyCurveUnbound);
    EXPECT_EQ(bindings.mask, 0);
    EXPECT_TRUE(bindings.affected.empty());
    CreateLegacyTypeTreeCache();
}

TEST_F(LegacyCurveBindingTest, ScriptFieldsBindOnlyWhenAFloatOrBoolCanBeWritten)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_ANIMATED_FIELD_SCRIPTS, "BindingScripts.dll");
    MonoScript* score = Script("BindingScripts", "Mover");
    MonoScript* other = Script("BindingScripts", "Jumper");
    GameObject& root = Child("Root", nullptr);
    GameObject& player = Child("Player", &root);
    MonoBehaviour* behaviour = LoadBehaviour(player, score);
    ASSERT_NE(behaviour->GetInstance(), nullptr);

    std::vector<int32_t> slots;
    Bindings bindings = BindAll({CurveKey("Player", 114, "count", score), CurveKey("Player", 114, "m_Enabled", score),
                                 CurveKey("Player", 114, "m_Enabled", other)},
                                *root.QueryTransform(), slots);
    // An int field takes no float curve.
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[0])].type, kLegacyCurveUnbound);
    const LegacyBoundCurve& enabled = bindings.curves[static_cast<size_t>(slots[1])];
    EXPECT_EQ(enabled.type, kLegacyCurveBool);
    EXPECT_EQ(enabled.targetObject, behaviour);
    const uint8_t* address = static_cast<const uint8_t*>(enabled.target.address);
    EXPECT_TRUE(address >= reinterpret_cast<const uint8_t*>(behaviour) &&
                address < reinterpret_cast<const uint8_t*>(behaviour) + sizeof(MonoBehaviour));
    // No behaviour runs the other script.
    EXPECT_EQ(bindings.curves[static_cast<size_t>(slots[2])].type, kLegacyCurveUnbound);
    EXPECT_EQ(Cache().GetCachedCount(), 0u);
}
} // namespace
