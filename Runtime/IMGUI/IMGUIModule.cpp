#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/IMGUI/Scripting/ScriptEventRegistry.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace {
// OnGUI through its direct entry point when the runtime has one; the exception comes back, never logged here.
MonoObject* InvokeOnGUI(MonoMethod* method, MonoBehaviour& behaviour)
{
    MonoObject* exception = nullptr;
    MonoScriptCache* cache = behaviour.GetScriptCache();
    using OnGUIThunk = void (*)(MonoObject * self, MonoObject * *exception);
    if (cache && cache->HasMethod(kSlotGUI) && cache->methods[kSlotGUI].method == method) {
        if (auto thunk = reinterpret_cast<OnGUIThunk>(cache->GetPerFrameThunk(kSlotGUI))) {
            thunk(behaviour.GetInstance(), &exception);
            return exception;
        }
    }
    ManagedCall call(ScriptingMethod{method, true});
    call.SetTarget(behaviour.GetInstance());
    call.SetLogExceptions(false);
    call.Invoke(&exception);
    return exception;
}

class IMGUIModule final : public IMGUIModuleInterface
{
public:
    bool CallOnGUI(int display, ControlIDList& ids, int layoutFlag, int skinMode, MonoMethod* method,
                   MonoClass* /*klass*/, MonoBehaviour& behaviour) override
    {
        GUIDisplayState* state = FindGUIDisplayState(display);
        if (!state)
            return false;
        // OnGUI may destroy its own behaviour: only the ID is used after the call.
        const int32_t instanceID = behaviour.GetInstanceID();
        state->clipStack.Begin(state->GetEvent());
        state->BeginOnGUI(ids);
        CallBeginGUI(skinMode, instanceID, layoutFlag);
        MonoObject* exception = InvokeOnGUI(method, behaviour);
        if (!exception) {
            CallEndGUI(layoutFlag);
            state->EndOnGUI();
            state->clipStack.End(state->GetEvent());
        } else {
            const bool handled = CallEndGUIFromException(exception);
            // The exception left groups open: they go without the balance check.
            state->clipStack.EndFromException(state->GetEvent());
            state->EndOnGUI();
            if (!handled) {
                LogScriptingException(exception, instanceID, "");
                return false;
            }
        }
        return state->GetEvent().type == InputEvent::kUsed;
    }

    void ForgetControlIDList(const ControlIDList& ids) override
    {
        for (int display = 0; display < kGUIDisplayCount; ++display) {
            GUIDisplayState* state = FindGUIDisplayState(display);
            if (state && state->currentIDList == &ids)
                state->currentIDList = nullptr;
        }
    }

    void AddGUIBehaviour(GUIBehaviourNode& node) override
    {
        if (GUIManager* manager = GetGUIManagerPtr())
            manager->AddGUIBehaviour(node);
    }

    MonoClass* GetGUIStyleClass() override
    {
        const IMGUIScriptingClasses* classes = GetIMGUIScriptingClasses();
        return classes ? classes->guiStyle : nullptr;
    }

    uint32_t GetGUITargetDisplayMask(MonoClass* type) override
    {
        bool failed = true;
        const int value = CallGetGUITargetAttrValue(type, &failed);
        return failed || value == -1 ? 1u : static_cast<uint32_t>(value);
    }
};

void RegisterIMGUIModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeIMGUIModule, nullptr, &RegisterIMGUIBindings, &CleanupIMGUIModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_IMGUIModule;
ModuleCallbackRegistrar g_IMGUIModule(kModuleIMGUI, &RegisterIMGUIModuleCallbacks);

void InitializeIMGUIModule()
{
    if (GetIMGUIModuleInterface())
        return;
    PublishModuleInterface<IMGUIModule>(&SetIMGUIModuleInterface, kMemEditorGui);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.IMGUIRenderDisplay = &RepaintGUI;
    hooks.IMGUIInputUpdate = &ProcessGUIInputEvents;
    CreateGUIManager();
    CreateGUIDisplayStates();
    InstallGUIClipDevice();
}

void CleanupIMGUIModule()
{
    if (!GetIMGUIModuleInterface())
        return;
    RemoveGUIClipDevice();
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.IMGUIRenderDisplay = nullptr;
    hooks.IMGUIInputUpdate = nullptr;
    DestroyGUIDisplayStates();
    ReleaseAllScriptEvents();
    ReleaseAllScriptGUIStyles();
    DestroyGUIManager();
    ReleaseGUIMaterials();
    ReleaseGUIClipTexture();
    WithdrawModuleInterface(&GetIMGUIModuleInterface, &SetIMGUIModuleInterface, kMemEditorGui);
}
