#include "Runtime/GfxDevice/Tests/Support/GatedGfxDevice.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <thread>

void GatedGfxDevice::SetLODFade(float fade)
{
    RecordingGfxDevice::SetLODFade(fade);
    if (fade < 0.0f) {
        held.store(true);
        gate.WaitForSignal();
    }
}

void GatedGfxDevice::SetViewport(const RectInt& rect)
{
    RecordingGfxDevice::SetViewport(rect);
    if (worker)
        depths.push_back(worker->GetDisplayListDepth());
}

void GatedGfxDevice::Hold(GfxDeviceClient& client)
{
    client.SetLODFade(-1.0f);
    client.SubmitQueuedCommands();
    client.GetCommandStream().SubmitWrite();
    auto& real = *static_cast<GatedGfxDevice*>(client.GetRealDevice());
    while (!real.held.load())
        std::this_thread::yield();
}

void GatedGfxDevice::Release(GfxDeviceClient& client)
{
    auto& real = *static_cast<GatedGfxDevice*>(client.GetRealDevice());
    real.held.store(false);
    real.gate.Signal();
}

GfxDevice* MakeGatedGfxDevice(GfxRendererKind kind, bool)
{
    GatedGfxDevice* device = NewWithLabel<GatedGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}
