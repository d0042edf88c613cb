#include "Runtime/Player/Program/DisplayRendering.h"

#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Textures/RenderTexture.h"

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

void RenderActiveDisplays(void (*afterDisplayZero)())
{
    GfxDevice* device = GetGfxDevice();
    // Display 0 is the back buffer the frame began with; a device without display targets still renders it.
    if (device)
        device->SetDisplayTarget(0);
    RenderDisplayContent(0);
    if (afterDisplayZero)
        afterDisplayZero();
    bool rendered = false;
    for (int display = 1; display < DisplayManager::GetDisplayCount(); ++display)
        if (DisplayManager::IsDisplayActive(display) && device && device->SetDisplayTarget(display)) {
            RenderDisplayContent(display);
            rendered = true;
        }
    // The software cursor and the screen's present that follow draw on display 0.
    if (rendered) {
        device->SetDisplayTarget(0);
        RenderTexture::SetActive(nullptr);
    }
}
