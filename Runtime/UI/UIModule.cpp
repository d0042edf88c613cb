#include "Runtime/UI/UIModule.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Scripting/UIScriptBindings.h"

namespace {
void RegisterUIModuleCallbacks()
{
    AppendModuleCallbacks({nullptr, [](void*) { RegisterUIClasses(); }, &RegisterUIInternalCalls, nullptr});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_UIModule;
ModuleCallbackRegistrar g_UIModule(kModuleUI, &RegisterUIModuleCallbacks);

void RegisterUIClasses()
{
    RegisterClassCallbacks(CanvasRenderer::kClassID, &CanvasRenderer::RegisterClass, &CanvasRenderer::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(Canvas::kClassID, &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr,
                           &Canvas::CleanupClass);
    RegisterClassCallbacks(CanvasGroup::kClassID, &CanvasGroup::RegisterClass, &CanvasGroup::InitializeClass, nullptr,
                           nullptr);
}

void RegisterUIInternalCalls()
{
    RegisterUIScriptBindings();
}
