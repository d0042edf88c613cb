#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"

namespace {
DeviceStateGLES* g_DeviceState = nullptr;
} // namespace

RasterStateGLES ConvertRasterState(const RasterStateDesc& desc)
{
    RasterStateGLES state;
    state.sourceState = desc;
    return state;
}

void DeviceStateGLES::InitDefaults()
{
    DepthStateDesc noDepth;
    noDepth.depthFunc = kFuncDisabled;
    noDepth.depthWrite = 0;
    defaultDepth = caches.depth.Find(noDepth);

    BlendStateDesc noColor;
    noColor.renderTargetWriteMask = 0;
    noColorBlend = caches.blend.Find(noColor);

    opaqueBlend = caches.blend.Find(BlendStateDesc{});
    stencilOff = caches.stencil.Find(StencilStateDesc{});
    backCullRaster = caches.raster.Find(RasterStateDesc{});
    ResetCurrentObjects();
}

void DeviceStateGLES::ResetCurrentObjects()
{
    depth = defaultDepth;
    blend = opaqueBlend;
    stencil = stencilOff;
    raster = backCullRaster;
    stencilReference = 0;
    invertedWinding = false;
}

DeviceStateGLES* GetDeviceStateGLES()
{
    return g_DeviceState;
}

void SetDeviceStateGLES(DeviceStateGLES* state)
{
    g_DeviceState = state;
}
