#include "Runtime/GfxDevice/Tests/Support/GatedGfxDevice.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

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

GfxDevice* MakeGatedGfxDevice(GfxRendererKind kind, bool)
{
    GatedGfxDevice* device = NewWithLabel<GatedGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}
