#include "Runtime/UI/Scripting/UIScriptingClasses.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace {
ScriptingMethod g_SendWillRenderCanvases;
bool g_UIScriptingLookedUp = false;
bool g_UIScriptingCacheRegistered = false;

void FillUIScriptingClasses()
{
    g_SendWillRenderCanvases =
        GetScriptingMethodOrError(kEngineAssemblyName, "OrbelEngine", "Canvas", "SendWillRenderCanvases");
    g_UIScriptingLookedUp = true;
}

void ClearUIScriptingClasses()
{
    g_SendWillRenderCanvases = ScriptingMethod();
    g_UIScriptingLookedUp = false;
}
} // namespace

void SendWillRenderCanvasesToScripts()
{
    if (!HasCommonScriptingClasses())
        return;
    if (!g_UIScriptingCacheRegistered) {
        RegisterScriptingCache(&FillUIScriptingClasses, &ClearUIScriptingClasses);
        g_UIScriptingCacheRegistered = true;
    }
    if (!g_UIScriptingLookedUp)
        FillUIScriptingClasses();
    if (!g_SendWillRenderCanvases)
        return;
    ManagedCall call(g_SendWillRenderCanvases);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}
