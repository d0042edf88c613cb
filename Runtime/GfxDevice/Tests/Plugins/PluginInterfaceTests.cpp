#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<int> g_Events;

template <int Id> void RecordEvent(int deviceEvent)
{
    g_Events.push_back(Id * 10 + deviceEvent);
}

template <typename Interface> Interface* Lookup(const InterfaceGUID& guid)
{
    return static_cast<Interface*>(GetPluginInterface(guid.w0, guid.w1, guid.w2, guid.w3));
}
} // namespace

TEST(PluginInterfaceRegistry, KeysAreAllFourWordsAndTheFirstPointerStays)
{
    int first = 0, second = 0, third = 0;
    RegisterPluginInterface(0x10, 0x20, 0x30, 0x40, &first);
    RegisterPluginInterface(0x10, 0x20, 0x31, 0x40, &second);
    EXPECT_EQ(GetPluginInterface(0x10, 0x20, 0x30, 0x40), &first);
    EXPECT_EQ(GetPluginInterface(0x10, 0x20, 0x31, 0x40), &second) << "identifiers differing only in w2 both stay";

    RegisterPluginInterface(0x10, 0x20, 0x30, 0x40, &third);
    EXPECT_EQ(GetPluginInterface(0x10, 0x20, 0x30, 0x40), &first) << "a second registration is dropped";
    EXPECT_EQ(GetPluginInterface(0x10, 0x20, 0x30, 0x41), nullptr);

    RegisterPluginInterface(0x10, 0x20, 0x30, 0x40, nullptr);
    RegisterPluginInterface(0x10, 0x20, 0x31, 0x40, nullptr);
}

TEST(PluginGraphicsInterfaces, AreRegisteredUnderTheirIdentifiersAtStartUp)
{
    PluginGraphicsInterface* graphics = Lookup<PluginGraphicsInterface>(kPluginGraphicsInterfaceGUID);
    PluginGraphicsD3D9Interface* d3d9 = Lookup<PluginGraphicsD3D9Interface>(kPluginGraphicsD3D9InterfaceGUID);
    PluginGraphicsD3D11Interface* d3d11 = Lookup<PluginGraphicsD3D11Interface>(kPluginGraphicsD3D11InterfaceGUID);
    PluginGraphicsD3D12Interface* d3d12 = Lookup<PluginGraphicsD3D12Interface>(kPluginGraphicsD3D12InterfaceGUID);
    EXPECT_EQ(graphics, &GetPluginGraphicsInterface());
    EXPECT_EQ(d3d9, &GetPluginGraphicsD3D9Interface());
    EXPECT_EQ(d3d11, &GetPluginGraphicsD3D11Interface());
    EXPECT_EQ(d3d12, &GetPluginGraphicsD3D12Interface());
    RegisterGraphicsPluginInterfaces();
    EXPECT_EQ(Lookup<PluginGraphicsInterface>(kPluginGraphicsInterfaceGUID), graphics);

    ASSERT_NE(d3d9, nullptr);
    EXPECT_EQ(d3d9->GetD3D9Object(), nullptr);
    EXPECT_EQ(d3d9->GetD3D9Device(), nullptr);
    ASSERT_NE(d3d11, nullptr);
    EXPECT_EQ(d3d11->GetD3D11Device(), nullptr) << "no Direct3D 11 device exists";
    EXPECT_EQ(d3d11->TextureFromRenderSurface(nullptr), nullptr);
    ASSERT_NE(d3d12, nullptr);
    EXPECT_EQ(d3d12->GetDevice(), nullptr);
    EXPECT_EQ(d3d12->GetNextFrameFenceValue(), 0u);
    int state = 7;
    EXPECT_FALSE(d3d12->GetResourceState(nullptr, &state));
    EXPECT_EQ(state, 7);
}

TEST(PluginGraphicsInterfaces, DeviceEventsReachRegisteredCallbacksInOrder)
{
    static std::vector<int> s_SinkEvents;
    PluginGraphicsInterface& graphics = GetPluginGraphicsInterface();
    g_Events.clear();
    s_SinkEvents.clear();
    graphics.RegisterDeviceEventCallback(RecordEvent<1>);
    graphics.RegisterDeviceEventCallback(RecordEvent<2>);
    graphics.RegisterDeviceEventCallback(RecordEvent<3>);
    graphics.UnregisterDeviceEventCallback(RecordEvent<2>);
    graphics.UnregisterDeviceEventCallback(RecordEvent<4>);
    SetPluginDeviceEventSink([](int deviceEvent) { s_SinkEvents.push_back(deviceEvent); });

    SendGraphicsDeviceEvent(kGfxRendererD3D11, kGfxDeviceEventInitialize);
    EXPECT_EQ(graphics.GetRenderer(), kGfxRendererD3D11);
    SendGraphicsDeviceEvent(kGfxRendererOpenGLCore, kGfxDeviceEventBeforeReset);
    EXPECT_EQ(graphics.GetRenderer(), kGfxRendererD3D11) << "only the initialise event sets the renderer";
    EXPECT_EQ(g_Events, (std::vector<int>{10, 30, 12, 32})) << "first and third, in registration order";
    EXPECT_EQ(s_SinkEvents, (std::vector<int>{kGfxDeviceEventInitialize, kGfxDeviceEventBeforeReset}));

    SetPluginDeviceEventSink(nullptr);
    graphics.UnregisterDeviceEventCallback(RecordEvent<1>);
    graphics.UnregisterDeviceEventCallback(RecordEvent<3>);
    SendGraphicsDeviceEvent(kGfxRendererNull, kGfxDeviceEventInitialize);
    EXPECT_EQ(g_Events.size(), 4u);
}

TEST(PluginGraphicsInterfaces, SixtyFifthDeviceEventCallbackIsReported)
{
    PluginGraphicsInterface& graphics = GetPluginGraphicsInterface();
    CallbackArray<GraphicsDeviceEventCallback>& registry = EngineEventCallbacks::Get().graphicsDeviceEvent;
    ASSERT_EQ(registry.GetCount(), 0);
    graphics.RegisterDeviceEventCallback(RecordEvent<1>);
    for (int index = 1; index < kMaxCallback; ++index)
        graphics.RegisterDeviceEventCallback(RecordEvent<2>);
    {
        ReportCapture capture;
        graphics.RegisterDeviceEventCallback(RecordEvent<3>);
        EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_EQ(registry.GetCount(), kMaxCallback);
    EXPECT_EQ(registry[0], RecordEvent<1>);
    EXPECT_EQ(registry[kMaxCallback - 1], RecordEvent<2>);
    while (registry.GetCount() > 0)
        graphics.UnregisterDeviceEventCallback(registry[0]);
}
