// The display family's calls as the managed Display makes them, on two scripted monitors without a screen: sizes
// for indices below the count, the caller's values left for the rest, and points outside every active display.
#include "Platform/Win32/Display.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace display_binding_tests {
constexpr int32_t kUnset = -7;

class DisplayBindingTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        ClearScriptedDisplays();
        ForgetDisplayActivations();
        ScriptBehaviourTest::TearDown();
    }

    bool StartDisplays()
    {
        AddInternalCallRegistration(&RegisterDisplayBindings);
        Start(ORBEL_ENGINE_API_SCRIPTS_ASSEMBLY, "EngineApiScripts.dll");
        return !HasFatalFailure();
    }

    static void UseMonitors(std::initializer_list<ScriptedDisplay> monitors)
    {
        SetScriptedDisplays(monitors.begin(), int(monitors.size()));
        ForgetDisplayActivations();
    }

    static ManagedCall Display(const char* method)
    {
        ManagedCall call(GetScriptingMethod(kEngineAssemblyName, "OrbelEngine", "Display", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    // The pair an extents call leaves in outputs that start at kUnset.
    static std::pair<int32_t, int32_t> Extents(const char* method, intptr_t index)
    {
        int32_t width = kUnset, height = kUnset;
        ManagedCall call = Display(method);
        call.AddIntPtr(index);
        call.AddStruct(&width);
        call.AddStruct(&height);
        call.Invoke(nullptr);
        return {width, height};
    }
};

TEST_F(DisplayBindingTest, ExtentsAgreeForEveryDisplayAndIndicesPastTheCountLeaveTheOutputs)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartDisplays());
    ScriptedDisplay second;
    second.left = 1024;
    second.current = {800, 600, 32, 60};
    UseMonitors({ScriptedDisplay(), second});
    ASSERT_EQ(DisplayManager::GetDisplayCount(), 2);
    struct Case
    {
        intptr_t index;
        std::pair<int32_t, int32_t> extents;
    };
    // Display 0 is the main window, and no screen exists here: no size. The second is its monitor's size.
    const Case twoMonitors[] = {{0, {0, 0}},
                                {1, {800, 600}},
                                {2, {kUnset, kUnset}},
                                {-1, {kUnset, kUnset}},
                                {intptr_t(1) << 40, {kUnset, kUnset}}};
    for (const Case& c : twoMonitors) {
        EXPECT_EQ(Extents("GetSystemExtImpl", c.index), c.extents) << c.index;
        EXPECT_EQ(Extents("GetRenderingExtImpl", c.index), c.extents) << c.index;
    }
    UseMonitors({ScriptedDisplay()});
    ASSERT_EQ(DisplayManager::GetDisplayCount(), 1);
    EXPECT_EQ(Extents("GetSystemExtImpl", 5), std::make_pair(kUnset, kUnset));
    EXPECT_EQ(Extents("GetRenderingExtImpl", 5), std::make_pair(kUnset, kUnset));
}

TEST_F(DisplayBindingTest, BuffersAreLeftAsSetAndAPointOutsideEveryActiveDisplayIsDisplayZeroUntouched)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartDisplays());
    ScriptedDisplay second;
    second.left = 1024;
    UseMonitors({ScriptedDisplay(), second});

    for (intptr_t index : {0, 1, 5}) {
        unsigned char color[16], depth[16];
        std::memset(color, 0xA5, sizeof(color));
        std::memset(depth, 0x5A, sizeof(depth));
        ManagedCall call = Display("GetRenderingBuffersImpl");
        call.AddIntPtr(index);
        call.AddStruct(color);
        call.AddStruct(depth);
        call.Invoke(nullptr);
        for (size_t i = 0; i < sizeof(color); ++i) {
            EXPECT_EQ(color[i], 0xA5) << index;
            EXPECT_EQ(depth[i], 0x5A) << index;
        }
    }

    struct Case
    {
        int32_t x, y;
        int display;
        int32_t relativeX, relativeY;
    };
    const Case cases[] = {
        // On the main display, counted up from its bottom.
        {100, 700, 0, 100, 700},
        // On the second monitor, which is not active; left of and below everything.
        {1100, 100, 0, kUnset, kUnset},
        {-50, 10, 0, kUnset, kUnset},
        {10, -50, 0, kUnset, kUnset},
    };
    for (const Case& c : cases) {
        int32_t relativeX = kUnset, relativeY = kUnset;
        ManagedCall call = Display("RelativeMouseAtImpl");
        call.AddInt(c.x);
        call.AddInt(c.y);
        call.AddStruct(&relativeX);
        call.AddStruct(&relativeY);
        EXPECT_EQ(call.InvokeInt(nullptr), c.display) << c.x << ", " << c.y;
        EXPECT_EQ(relativeX, c.relativeX) << c.x << ", " << c.y;
        EXPECT_EQ(relativeY, c.relativeY) << c.x << ", " << c.y;
    }

    // Without a screen nothing activates, and an index past the count moves nothing.
    for (intptr_t index : {1, 5}) {
        ManagedCall activate = Display("ActivateDisplayImpl");
        activate.AddIntPtr(index);
        activate.AddInt(640);
        activate.AddInt(480);
        activate.AddInt(60);
        activate.Invoke(nullptr);
        ManagedCall place = Display("SetParamsImpl");
        place.AddIntPtr(index);
        place.AddInt(640);
        place.AddInt(480);
        place.AddInt(10);
        place.AddInt(10);
        place.Invoke(nullptr);
    }
    EXPECT_FALSE(DisplayManager::IsDisplayActive(1));
    ASSERT_NE(GetMonitorRecord(1), nullptr);
    EXPECT_EQ(GetMonitorRecord(1)->currentWidth, 1024);
    EXPECT_EQ(GetMonitorRecord(1)->windowX, 1024);
}
} // namespace display_binding_tests
