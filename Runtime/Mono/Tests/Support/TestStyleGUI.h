#pragma once

// The GUI module as far as style fields need it, with the test fixtures' stand-in style class (Game.TestStyle in
// ScriptFields.dll) as the module's: its Init and Cleanup own a native style.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"

class StyleOnlyGUI : public IMGUIModuleInterface
{
public:
    explicit StyleOnlyGUI(MonoClass* styleClass) : m_StyleClass(styleClass) {}
    bool CallOnGUI(int, ControlIDList&, int, int, MonoMethod*, MonoClass*, MonoBehaviour&) override { return false; }
    void ForgetControlIDList(const ControlIDList&) override {}
    void AddGUIBehaviour(GUIBehaviourNode&) override {}
    MonoClass* GetGUIStyleClass() override { return m_StyleClass; }
    uint32_t GetGUITargetDisplayMask(MonoClass*) override { return 1; }

private:
    MonoClass* m_StyleClass;
};

inline void TestStyle_Init(MonoObject* self)
{
    SetWrappedNativePointer(self, NewWithLabel<GUIStyle>(kMemTempAlloc));
}

inline void TestStyle_Cleanup(MonoObject* self)
{
    if (GUIStyle* style = GetWrappedNative<GUIStyle>(self)) {
        SetWrappedNativePointer(self, nullptr);
        DeleteWithLabel(style, kMemTempAlloc);
    }
}

// Binds the stand-in's calls; they must be bound before the first style is made.
inline void BindTestStyleCalls()
{
    g_MonoEntryPoints.mono_add_internal_call("Game.TestStyle::Init", reinterpret_cast<const void*>(&TestStyle_Init));
    g_MonoEntryPoints.mono_add_internal_call("Game.TestStyle::Cleanup",
                                             reinterpret_cast<const void*>(&TestStyle_Cleanup));
}
