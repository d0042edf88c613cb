// Internal calls of OrbelEngine.Display: the display table, display 0 being the main window. The managed side knows
// a display by its index; an index at or beyond the count changes nothing.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"

#include <cstdint>
#include <limits>

namespace {
// A managed display handle as a table index; -1 for one that no index can be.
int DisplayIndex(intptr_t display)
{
    return display >= 0 && display <= std::numeric_limits<int>::max() ? static_cast<int>(display) : -1;
}

// Rendering and system sizes are the same pair.
void Display_GetExtents(intptr_t display, int32_t* width, int32_t* height)
{
    int w = *width, h = *height;
    DisplayManager::GetDisplayExtents(DisplayIndex(display), w, h);
    *width = w;
    *height = h;
}

// Displays have no buffers of their own to hand out: the caller's values stay.
void Display_GetRenderingBuffersImpl(intptr_t, void*, void*)
{
}

void Display_SetRenderingResolutionImpl(intptr_t, int32_t, int32_t)
{
}

void Display_ActivateDisplayImpl(intptr_t display, int32_t width, int32_t height, int32_t refreshRate)
{
    DisplayManager::ActivateDisplay(DisplayIndex(display), width, height, refreshRate);
}

void Display_SetParamsImpl(intptr_t display, int32_t width, int32_t height, int32_t x, int32_t y)
{
    DisplayManager::SetDisplayParams(DisplayIndex(display), width, height, x, y);
}

int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    int rx = *relativeX, ry = *relativeY;
    const int display = DisplayManager::DisplayAtPoint(x, y, rx, ry);
    *relativeX = rx;
    *relativeY = ry;
    return display;
}

const char* const kDisplayNames[] = {
    "OrbelEngine.Display::GetSystemExtImpl",        "OrbelEngine.Display::GetRenderingExtImpl",
    "OrbelEngine.Display::GetRenderingBuffersImpl", "OrbelEngine.Display::SetRenderingResolutionImpl",
    "OrbelEngine.Display::ActivateDisplayImpl",     "OrbelEngine.Display::SetParamsImpl",
    "OrbelEngine.Display::RelativeMouseAtImpl",     nullptr,
};

const void* const kDisplayFunctions[] = {
    InternalCallEntry(&Display_GetExtents),
    InternalCallEntry(&Display_GetExtents),
    InternalCallEntry(&Display_GetRenderingBuffersImpl),
    InternalCallEntry(&Display_SetRenderingResolutionImpl),
    InternalCallEntry(&Display_ActivateDisplayImpl),
    InternalCallEntry(&Display_SetParamsImpl),
    InternalCallEntry(&Display_RelativeMouseAtImpl),
};
static_assert(sizeof(kDisplayNames) / sizeof(kDisplayNames[0]) ==
                  sizeof(kDisplayFunctions) / sizeof(kDisplayFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterDisplayBindings()
{
    RegisterInternalCallFamily(kDisplayNames, kDisplayFunctions);
}

void RecreateDisplayList()
{
    ScriptingManager* scripting = GetScriptingManager();
    if (!scripting)
        return;
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    MonoClass* intPtr = scripting->GetCorlibClassCache().intPtr;
    if (!classes.recreateDisplayList || !intPtr)
        return;
    const int count = DisplayManager::GetDisplayCount();
    MonoArray* indices = NewScriptingArray(intPtr, size_t(count));
    if (!indices)
        return;
    // The managed side knows a display by its index, held as a native handle.
    auto* elements = reinterpret_cast<intptr_t*>(ScriptingArrayElements(indices));
    for (int i = 0; i < count; ++i)
        elements[i] = i;
    ManagedCall call(classes.recreateDisplayList);
    call.AddArray(indices);
    call.InvokeDiscardException();
}
