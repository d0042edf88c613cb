#pragma once

#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <atomic>
#include <vector>

class GfxDeviceClient;
class GfxDeviceWorker;

// A recording back-end for a threaded client: a negative SetLODFade holds the worker there until the test signals
// the gate, so a test knows what the worker has not replayed yet. It also notes the worker's display-list depth at
// every viewport.
class GatedGfxDevice : public RecordingGfxDevice
{
public:
    void SetLODFade(float fade) override;
    void SetViewport(const RectInt& rect) override;

    // Holds the client's worker at the next command, returning once it stands there, until Release.
    static void Hold(GfxDeviceClient& client);
    static void Release(GfxDeviceClient& client);

    Semaphore gate;
    std::atomic<bool> held{false};
    GfxDeviceWorker* worker = nullptr;
    std::vector<int> depths;
};

// A device creator for `RegisterGfxDeviceCreator`.
GfxDevice* MakeGatedGfxDevice(GfxRendererKind kind, bool);
