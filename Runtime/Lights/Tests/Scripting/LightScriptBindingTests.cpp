// Scripts tune lights through their managed members: values kept in the light's ranges, bad enumeration values
// refused, the state copied before a change while anything else holds it, the enabled lights of a type and layer,
// and the current quality level's pixel light count.
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/Scripting/LightScriptBindings.h"
#include "Runtime/Lights/Tests/Support/LightProbeFixture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <limits>
#include <string>
#include <vector>

namespace light_script_binding_tests {
// A reference held elsewhere, as a culling result holds one.
struct HeldState
{
    explicit HeldState(const LightState& state) : held(const_cast<LightState*>(&state)) { held->AddRef(); }
    ~HeldState() { held->Release(); }
    HeldState(const HeldState&) = delete;
    HeldState& operator=(const HeldState&) = delete;
    LightState* held;
};

class LightScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterTextureClassCallbacks();
        RegisterLightClassCallbacks();
        RegisterLightProbesClassCallbacks();
        RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        CreateLightRegistry();
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
        ScriptBehaviourTest::TearDown();
        DestroyLightRegistry();
    }

    bool StartLights()
    {
        AddInternalCallRegistration(&RegisterLightScriptBindings);
        AddInternalCallRegistration(&RegisterLightProbeScriptBindings);
        Start(ORBEL_LIGHT_SCRIPTS, "LightScripts.dll");
        return !HasFatalFailure();
    }

    Light* MakeLight(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Light", nullptr);
        return gameObject ? static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID)) : nullptr;
    }

    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("LightScripts.dll", "LightTests", "LightCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    std::string Set(Light* light, const char* member, float value)
    {
        ManagedCall call = Prepare("Set");
        call.AddObject(light ? ScriptingWrapperFor(light) : m_DestroyedWrapper);
        call.AddString(member);
        call.AddFloat(value);
        return Text(call.Invoke(nullptr));
    }

    // A light-calls method over the light, an event and a command-buffer handle (null when none is given).
    MonoObject* CallWithBuffer(const char* method, Light* light, int event, MonoObject* buffer = nullptr,
                               bool withBuffer = true)
    {
        ManagedCall call = Prepare(method);
        call.AddObject(ScriptingWrapperFor(light));
        call.AddInt(event);
        if (withBuffer)
            call.AddObject(buffer);
        return call.Invoke(nullptr);
    }

    int Count(Light* light)
    {
        ManagedCall call = Prepare("Count");
        call.AddObject(ScriptingWrapperFor(light));
        return call.InvokeInt(nullptr);
    }

    MonoObject* MakeBuffer(const char* name)
    {
        ManagedCall call = Prepare("MakeBuffer");
        call.AddString(name);
        return call.Invoke(nullptr);
    }

    // The handles of a GetCommandBuffers array.
    static std::vector<MonoObject*> Handles(MonoObject* array)
    {
        std::vector<MonoObject*> handles;
        auto* managed = reinterpret_cast<MonoArray*>(array);
        if (!managed)
            return handles;
        const size_t count = ScriptingArrayLength(managed);
        for (size_t i = 0; i < count; ++i)
            handles.push_back(LoadScriptingReference(ScriptingArrayElements(managed) + i * sizeof(MonoObject*)));
        return handles;
    }

    MonoObject* m_DestroyedWrapper = nullptr;
};

TEST_F(LightScriptBindingTest, SettersKeepValuesInRangeAndRefuseBadEnumerations)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartLights());
    Light* light = MakeLight("Lantern");
    ASSERT_NE(light, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* member;
        float value;
        const char* readBack;
    };
    const Case cases[] = {
        {"intensity", 10.0f, "8.00"},
        {"intensity", -1.0f, "0.00"},
        {"intensity", 2.5f, "2.50"},
        {"range", -5.0f, "0.00"},
        {"range", nan, "0.00"},
        {"range", 3.0f, "3.00"},
        {"spotAngle", 200.0f, "179.00"},
        {"spotAngle", 0.0f, "1.00"},
        {"spotAngle", 45.0f, "45.00"},
        {"cookieSize", -2.0f, "0.00"},
        // Stored unchecked.
        {"shadowStrength", 7.0f, "7.00"},
        {"shadows", 2.0f, "Soft"},
        {"shadows", 3.0f, "ArgumentException:Invalid value for shadows"},
        {"shadows", -1.0f, "ArgumentException:Invalid value for shadows"},
        {"renderMode", 2.0f, "ForceVertex"},
        {"renderMode", 3.0f, "ArgumentException:Invalid value for renderMode"},
        {"type", 0.0f, "Spot"},
        {"color", 0.5f, "0.50 0.25 0.25 1.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Set(light, c.member, c.value), c.readBack) << c.member << " " << c.value;
    // A refused value left the last good one.
    EXPECT_EQ(light->GetShadows(), 2);
    EXPECT_EQ(light->GetRenderMode(), 2);
}

TEST_F(LightScriptBindingTest, AChangeCopiesAStateHeldElsewhereAndTheSameCookieChangesNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartLights());
    Light* light = MakeLight("Lantern");
    ASSERT_NE(light, nullptr);
    light->SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    {
        // Two holders, as a culling result and a render job hold the state.
        HeldState culled(light->GetState());
        HeldState job(light->GetState());
        EXPECT_EQ(Set(light, "color", 1.0f), "1.00 0.50 0.25 1.00");
        EXPECT_NE(&light->GetState(), culled.held);
        EXPECT_EQ(light->GetState().GetRefCount(), 1);
        EXPECT_EQ(culled.held->m_Color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(culled.held->GetRefCount(), 2);
    }

    // A spot light keeps a square two-dimensional cookie; set again, nothing is copied.
    EXPECT_EQ(Set(light, "type", 0.0f), "Spot");
    Texture2D* cookie = Produce<Texture2D>();
    cookie->Reset();
    cookie->AwakeAfterLoad(kAwakeCreatedByCode);
    ManagedCall first = Prepare("SetCookie");
    first.AddObject(ScriptingWrapperFor(light));
    first.AddObject(ScriptingWrapperFor(cookie));
    EXPECT_TRUE(first.InvokeBool(nullptr));
    EXPECT_EQ(light->GetCookie(), cookie);
    HeldState held(light->GetState());
    ManagedCall again = Prepare("SetCookie");
    again.AddObject(ScriptingWrapperFor(light));
    again.AddObject(ScriptingWrapperFor(cookie));
    EXPECT_TRUE(again.InvokeBool(nullptr));
    EXPECT_EQ(&light->GetState(), held.held);
    EXPECT_EQ(held.held->GetRefCount(), 2);
}

TEST_F(LightScriptBindingTest, ADestroyedLightRaisesNullReferenceWithAnEmptyMessage)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartLights());
    Light* light = MakeLight("Lantern");
    ASSERT_NE(light, nullptr);
    m_DestroyedWrapper = ScriptingWrapperFor(light);
    DestroyObjectWithChecks(light);
    EXPECT_EQ(Set(nullptr, "intensity", 1.0f), "NullReferenceException:");
    EXPECT_EQ(Set(nullptr, "shadows", 9.0f), "NullReferenceException:");
}

TEST_F(LightScriptBindingTest, GetLightsTakesTheLayerModulo32AndPixelLightCountIsTheLevels)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartLights());
    struct Made
    {
        const char* name;
        int type;
        uint32_t mask;
    };
    const Made made[] = {
        {"Layer One", kLightPoint, 1u << 1},
        {"Layer Zero", kLightPoint, 1u << 0},
        {"Spot One", kLightSpot, 1u << 1},
        {"Layer Thirty-one", kLightPoint, 1u << 31},
    };
    for (const Made& m : made) {
        Light* light = MakeLight(m.name);
        ASSERT_NE(light, nullptr);
        light->SetType(m.type);
        light->SetCullingMask(m.mask);
    }
    MakeLight("Disabled")->SetEnabled(false);
    struct Case
    {
        int type;
        int layer;
        const char* names;
    };
    const Case cases[] = {
        {kLightPoint, 33, "Layer One;"},
        {kLightPoint, 1, "Layer One;"},
        {kLightPoint, 32, "Layer Zero;"},
        {kLightPoint, -1, "Layer Thirty-one;"},
        {kLightSpot, 65, "Spot One;"},
        {kLightDirectional, 1, ""},
    };
    for (const Case& c : cases) {
        ManagedCall call = Prepare("Lights");
        call.AddInt(c.type);
        call.AddInt(c.layer);
        EXPECT_EQ(Text(call.Invoke(nullptr)), c.names) << c.type << " on " << c.layer;
    }

    auto* quality = Produce<QualitySettings>();
    quality->Reset();
    quality->CheckConsistency();
    ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, quality);
    for (int count : {3, -2}) {
        ManagedCall call = Prepare("PixelLights");
        call.AddInt(count);
        EXPECT_EQ(Text(call.Invoke(nullptr)), std::to_string(count) + " 4.00");
        EXPECT_EQ(quality->GetCurrent().pixelLightCount, count);
    }
}
TEST_F(LightScriptBindingTest, CommandBuffersAttachToLightEventsWithAReferenceEach)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterCommandBufferBindings);
    ASSERT_TRUE(StartLights());
    Light* light = MakeLight("Lantern");
    ASSERT_NE(light, nullptr);
    MonoObject* managed = MakeBuffer("Glow");
    ASSERT_NE(managed, nullptr);
    RenderingCommandBuffer* buffer = GetWrappedNative<RenderingCommandBuffer>(managed);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 1);

    {
        ReportCapture capture;
        CallWithBuffer("Add", light, 0, nullptr);
        EXPECT_TRUE(capture.Contains("A null command buffer was passed to Camera.AddCommandBuffer"))
            << capture.Finish();
    }
    EXPECT_EQ(Count(light), 0);

    // Added twice, removed once: both entries go, and both references.
    CallWithBuffer("Add", light, 0, managed);
    CallWithBuffer("Add", light, 0, managed);
    EXPECT_EQ(Count(light), 2);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    CallWithBuffer("Remove", light, 0, managed);
    EXPECT_EQ(Count(light), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);

    // Each read makes new handles, each holding a reference of its own.
    CallWithBuffer("Add", light, 1, managed);
    const std::vector<MonoObject*> first = Handles(CallWithBuffer("Get", light, 1, nullptr, false));
    const std::vector<MonoObject*> second = Handles(CallWithBuffer("Get", light, 1, nullptr, false));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0], managed);
    EXPECT_EQ(GetWrappedNative<RenderingCommandBuffer>(first[0]), buffer);
    EXPECT_EQ(GetWrappedNative<RenderingCommandBuffer>(second[0]), buffer);
    EXPECT_EQ(buffer->GetRefCount(), 4);

    // The count is over every event.
    MonoObject* other = MakeBuffer("Mask");
    CallWithBuffer("Add", light, 3, other);
    CallWithBuffer("Add", light, 2, managed);
    EXPECT_EQ(Count(light), 3);

    // Event 4 is beyond the light's lists: nothing changes, and the state is not copied away from a holder.
    {
        HeldState culled(light->GetState());
        CallWithBuffer("Add", light, 4, managed);
        CallWithBuffer("Remove", light, 4, managed);
        CallWithBuffer("RemoveEvent", light, 4, nullptr, false);
        EXPECT_TRUE(Handles(CallWithBuffer("Get", light, 4, nullptr, false)).empty());
        EXPECT_EQ(&light->GetState(), culled.held);
        EXPECT_EQ(Count(light), 3);
        EXPECT_EQ(buffer->GetRefCount(), 5);
    }

    CallWithBuffer("RemoveEvent", light, 2, nullptr, false);
    EXPECT_EQ(Count(light), 2);
    EXPECT_EQ(buffer->GetRefCount(), 4);
    ManagedCall all = Prepare("RemoveAll");
    all.AddObject(ScriptingWrapperFor(light));
    all.Invoke(nullptr);
    EXPECT_EQ(Count(light), 0);
    EXPECT_EQ(buffer->GetRefCount(), 3);
}

// The probes' positions and coefficients are copied out; new coefficients must hold one record per probe, or the
// old ones stay.
TEST_F(LightScriptBindingTest, LightProbesCopyTheirPositionsAndTakeOneRecordPerProbe)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartLights());
    LightProbes* probes = Produce<LightProbes>();
    light_probe_fixture::Fill(*probes);
    const auto call = [&](const char* method, int count = -1) {
        ManagedCall managed = Prepare(method);
        managed.AddObject(ScriptingWrapperFor(probes));
        if (count >= 0)
            managed.AddInt(count);
        return Text(managed.Invoke(nullptr));
    };
    const std::string copies =
        "4 at (1.0, 0.0, 0.0) (0.0, 1.0, 0.0) (0.0, 0.0, 1.0) (0.0, 0.0, 0.0); 4 baked, red 1 2 3 4";
    EXPECT_EQ(call("ProbeCopies"), copies);
    EXPECT_EQ(call("ProbeCopies"), copies);

    const std::string refused =
        "ArgumentException:Coefficients array must have the same amount of elements as the probe count.";
    for (int count : {3, 5, 0}) {
        EXPECT_EQ(call("SetBakedProbes", count), refused) << count;
        ASSERT_EQ(probes->GetBakedCoefficients().size(), 4u);
        EXPECT_EQ(probes->GetBakedCoefficients()[3][0], 4.0f);
    }
    EXPECT_EQ(call("SetBakedProbes", 4), "accepted");
    EXPECT_EQ(call("ProbeCopies"),
              "4 at (1.0, 0.0, 0.0) (0.0, 1.0, 0.0) (0.0, 0.0, 1.0) (0.0, 0.0, 0.0); 4 baked, red 0 10 20 30");

    // Without probes: empty copies, and an empty array is the one count taken.
    LightProbes* empty = Produce<LightProbes>();
    ManagedCall none = Prepare("ProbeCopies");
    none.AddObject(ScriptingWrapperFor(empty));
    EXPECT_EQ(Text(none.Invoke(nullptr)), "0 at; 0 baked, red");
    ManagedCall setNone = Prepare("SetBakedProbes");
    setNone.AddObject(ScriptingWrapperFor(empty));
    setNone.AddInt(0);
    EXPECT_EQ(Text(setNone.Invoke(nullptr)), "accepted");
}
} // namespace light_script_binding_tests
