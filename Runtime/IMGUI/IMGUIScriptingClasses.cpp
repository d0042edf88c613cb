#include "Runtime/IMGUI/IMGUIScriptingClasses.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace {
IMGUIScriptingClasses* g_IMGUIClasses = nullptr;
bool g_IMGUICacheRegistered = false;

ScriptingMethod EngineMethod(const char* className, const char* methodName)
{
    return GetScriptingMethodOrError(kEngineAssemblyName, "OrbelEngine", className, methodName);
}

void* ThunkOf(const ScriptingMethod& method)
{
    return method ? GetMonoMethodUnmanagedThunk(method.method) : nullptr;
}

// The domain goes: no window keeps a pinned reference into it.
void ForgetScriptDomain()
{
    ReleaseAllGUIWindowReferences();
    ForgetGUIContentFields();
    ClearIMGUIScriptingClasses();
}

const IMGUIScriptingClasses* Classes()
{
    if (!GetScriptingManager())
        return nullptr;
    if (!g_IMGUIClasses) {
        FillIMGUIScriptingClasses();
        if (!g_IMGUICacheRegistered)
            RegisterScriptingCache(&FillIMGUIScriptingClasses, &ForgetScriptDomain);
        g_IMGUICacheRegistered = true;
    }
    return g_IMGUIClasses;
}

void LogException(MonoObject* exception)
{
    if (exception)
        LogScriptingException(exception, 0, "");
}

// A static call with int arguments through the direct entry point, or the checked call when there is none.
template <typename... Ints> void CallStaticInts(const ScriptingMethod& method, void* thunk, Ints... values)
{
    if (!method)
        return;
    MonoObject* exception = nullptr;
    if (thunk) {
        reinterpret_cast<void (*)(Ints..., MonoObject**)>(thunk)(values..., &exception);
        LogException(exception);
        return;
    }
    ManagedCall call(method);
    (call.AddInt(values), ...);
    call.Invoke(nullptr);
}
} // namespace

void FillIMGUIScriptingClasses()
{
    ClearIMGUIScriptingClasses();
    IMGUIScriptingClasses* classes = NewWithLabel<IMGUIScriptingClasses>(kMemScriptManager);
    classes->makeMasterEventCurrent = EngineMethod("Event", "Internal_MakeMasterEventCurrent");
    classes->callWindowDelegate = EngineMethod("GUI", "CallWindowDelegate");
    // Reported when missing; without it every behaviour draws on display 0.
    classes->getGUITargetAttrValue = EngineMethod("GUITargetAttribute", "GetGUITargetAttrValue");
    classes->beginGUI = EngineMethod("GUIUtility", "BeginGUI");
    classes->endGUI = EngineMethod("GUIUtility", "EndGUI");
    classes->endGUIFromException = EngineMethod("GUIUtility", "EndGUIFromException");
    classes->guiSkin = GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", "GUISkin");
    classes->guiStyle = GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", "GUIStyle");
    classes->texture2D = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Texture2D");
    classes->font = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Font");
    classes->sliderState = GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", "SliderState");
    classes->event = GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", "Event");
    if (classes->event)
        classes->eventPointer = Mono().mono_class_get_field_from_name(classes->event, "m_Ptr");
    classes->makeMasterEventCurrentThunk = ThunkOf(classes->makeMasterEventCurrent);
    classes->beginGUIThunk = ThunkOf(classes->beginGUI);
    classes->endGUIThunk = ThunkOf(classes->endGUI);
    classes->endGUIFromExceptionThunk = ThunkOf(classes->endGUIFromException);
    classes->callWindowDelegateThunk = ThunkOf(classes->callWindowDelegate);
    g_IMGUIClasses = classes;
}

void ClearIMGUIScriptingClasses()
{
    if (!g_IMGUIClasses)
        return;
    DeleteWithLabel(g_IMGUIClasses, kMemScriptManager);
    g_IMGUIClasses = nullptr;
}

const IMGUIScriptingClasses* GetIMGUIScriptingClasses()
{
    return Classes();
}

void MakeManagedMasterEventCurrent(int display)
{
    if (const IMGUIScriptingClasses* classes = Classes())
        CallStaticInts(classes->makeMasterEventCurrent, classes->makeMasterEventCurrentThunk, display);
}

void CallBeginGUI(int skinMode, int instanceID, int layoutFlag)
{
    if (const IMGUIScriptingClasses* classes = Classes())
        CallStaticInts(classes->beginGUI, classes->beginGUIThunk, skinMode, instanceID, layoutFlag);
}

void CallEndGUI(int layoutFlag)
{
    if (const IMGUIScriptingClasses* classes = Classes())
        CallStaticInts(classes->endGUI, classes->endGUIThunk, layoutFlag);
}

MonoObject* CallWindowDelegate(MonoObject* function, int id, MonoObject* skin, bool forceRect, float width,
                               float height, MonoObject* style)
{
    const IMGUIScriptingClasses* classes = Classes();
    if (!classes || !classes->callWindowDelegate)
        return nullptr;
    MonoObject* exception = nullptr;
    using Thunk = void (*)(MonoObject*, int32_t, MonoObject*, int32_t, float, float, MonoObject*, MonoObject**);
    if (auto thunk = reinterpret_cast<Thunk>(classes->callWindowDelegateThunk)) {
        thunk(function, id, skin, forceRect ? 1 : 0, width, height, style, &exception);
        return exception;
    }
    ManagedCall call(classes->callWindowDelegate);
    call.AddObject(function);
    call.AddInt(id);
    call.AddObject(skin);
    call.AddInt(forceRect ? 1 : 0);
    call.AddFloat(width);
    call.AddFloat(height);
    call.AddObject(style);
    call.SetLogExceptions(false);
    call.Invoke(&exception);
    return exception;
}

bool CallEndGUIFromException(MonoObject* thrown)
{
    const IMGUIScriptingClasses* classes = Classes();
    if (!classes || !classes->endGUIFromException)
        return false;
    MonoObject* exception = nullptr;
    if (auto thunk = reinterpret_cast<uint8_t (*)(MonoObject*, MonoObject**)>(classes->endGUIFromExceptionThunk)) {
        const bool handled = thunk(thrown, &exception) != 0;
        LogException(exception);
        return handled && !exception;
    }
    ManagedCall call(classes->endGUIFromException);
    call.AddObject(thrown);
    return call.InvokeBool(nullptr);
}

int CallGetGUITargetAttrValue(MonoClass* type, bool* failed)
{
    *failed = true;
    const IMGUIScriptingClasses* classes = Classes();
    if (!classes || !classes->getGUITargetAttrValue || !type)
        return 1;
    ManagedCall call(classes->getGUITargetAttrValue);
    call.AddObject(reinterpret_cast<MonoObject*>(Mono().mono_type_get_object(
        Mono().mono_domain_get(), Mono().mono_class_get_type(type))));
    call.AddString("OnGUI");
    call.SetLogExceptions(false);
    MonoObject* exception = nullptr;
    const int value = call.InvokeInt(&exception);
    if (exception)
        return 1;
    *failed = false;
    return value;
}

void CallSetMouseMoved()
{
    if (!GetScriptingManager())
        return;
    const ScriptingMethod& method = GetCommonScriptingClasses().setMouseMoved;
    if (method)
        ManagedCall(method).Invoke(nullptr);
}
