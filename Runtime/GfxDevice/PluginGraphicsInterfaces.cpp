#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>

namespace {
std::atomic<int> g_PluginRenderer{kGfxRendererNull};
std::atomic<void (*)(int)> g_PluginDeviceEventSink{nullptr};

int GetRendererForPlugins()
{
    return g_PluginRenderer.load();
}

void RegisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    EngineEventCallbacks::Get().graphicsDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    EngineEventCallbacks::Get().graphicsDeviceEvent.Unregister(callback);
}

void* NoObject()
{
    return nullptr;
}

void* NoSurfaceTexture(RenderSurface*)
{
    return nullptr;
}

uint64_t NoFenceValue()
{
    return 0;
}

bool NoResourceState(void*, int*)
{
    return false;
}

void IgnoreResourceState(void*, int)
{
}

PluginGraphicsInterface g_GraphicsInterface = {&GetRendererForPlugins, &RegisterDeviceEventCallback,
                                               &UnregisterDeviceEventCallback};
PluginGraphicsD3D9Interface g_D3D9Interface = {&NoObject, &NoObject};
PluginGraphicsD3D11Interface g_D3D11Interface = {&NoObject, &NoSurfaceTexture};
PluginGraphicsD3D12Interface g_D3D12Interface = {&NoObject,     &NoObject,        &NoObject,
                                                 &NoFenceValue, &NoResourceState, &IgnoreResourceState};

void Register(const InterfaceGUID& guid, void* table)
{
    RegisterPluginInterface(guid.w0, guid.w1, guid.w2, guid.w3, table);
}

struct GraphicsInterfacesRegistrar
{
    GraphicsInterfacesRegistrar() { RegisterGraphicsPluginInterfaces(); }
};
GraphicsInterfacesRegistrar g_GraphicsInterfacesRegistrar;
} // namespace

PluginGraphicsInterface& GetPluginGraphicsInterface()
{
    return g_GraphicsInterface;
}

PluginGraphicsD3D9Interface& GetPluginGraphicsD3D9Interface()
{
    return g_D3D9Interface;
}

PluginGraphicsD3D11Interface& GetPluginGraphicsD3D11Interface()
{
    return g_D3D11Interface;
}

PluginGraphicsD3D12Interface& GetPluginGraphicsD3D12Interface()
{
    return g_D3D12Interface;
}

void RegisterGraphicsPluginInterfaces()
{
    Register(kPluginGraphicsInterfaceGUID, &g_GraphicsInterface);
    Register(kPluginGraphicsD3D9InterfaceGUID, &g_D3D9Interface);
    Register(kPluginGraphicsD3D11InterfaceGUID, &g_D3D11Interface);
    Register(kPluginGraphicsD3D12InterfaceGUID, &g_D3D12Interface);
}

void SendGraphicsDeviceEvent(int rendererKind, int deviceEvent)
{
    if (deviceEvent == kGfxDeviceEventInitialize)
        g_PluginRenderer.store(rendererKind);
    EngineEventCallbacks::Get().graphicsDeviceEvent.Invoke(deviceEvent);
    if (void (*sink)(int) = g_PluginDeviceEventSink.load())
        sink(deviceEvent);
}

void SetPluginDeviceEventSink(void (*sink)(int deviceEvent))
{
    g_PluginDeviceEventSink.store(sink);
}
