#include "Runtime/Player/Program/DisplayRendering.h"

#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

void RenderDisplayContent(int display)
{
    GetCameraRenderList().RenderDisplay(display);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    if (hooks.CanvasRenderDisplay)
        hooks.CanvasRenderDisplay(display);
    GfxDevice* device = GetGfxDevice();
    if (hooks.IMGUIRenderDisplay && device) {
        const bool sRGBWrite = device->GetSRGBWrite();
        device->SetSRGBWrite(false);
        hooks.IMGUIRenderDisplay(display);
        device->SetSRGBWrite(sRGBWrite);
    }
}
