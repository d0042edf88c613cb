#include "Runtime/GfxDevice/OpenGL/GLContext.h"

bool IsGfxLevelES(GfxDeviceLevelGL level, GfxDeviceLevelGL atLeast)
{
    return atLeast <= level && level <= 4;
}

bool IsGfxLevelCore(GfxDeviceLevelGL level, GfxDeviceLevelGL atLeast)
{
    return atLeast <= level && level <= 13;
}
