#include "Runtime/GI/Enlighten/DynamicGIBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
constexpr int kMaxIndirectScale = 5;

void CreateRuntimeManagerAtStartup(void*)
{
    EnlightenRuntimeManager::Initialize();
}

void DestroyRuntimeManagerAtShutdown(void*)
{
    EnlightenRuntimeManager::Cleanup();
}

StartupRegistrar g_RuntimeManagerRegistrar(CreateRuntimeManagerAtStartup, DestroyRuntimeManagerAtShutdown, 1);

int32_t DynamicGI_get_synchronousMode()
{
    const EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    return ScriptingBool(manager && manager->GetSynchronousMode());
}

void DynamicGI_set_synchronousMode(int32_t on)
{
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->SetSynchronousMode(ScriptingBoolArg(on));
}

float DynamicGI_get_indirectScale()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings ? settings->GetGISettings().m_IndirectOutputScale : 1.0f;
}

void DynamicGI_set_indirectScale(float scale)
{
    SetDynamicGIIndirectScale(scale);
}

} // namespace

void SetDynamicGIIndirectScale(float scale)
{
    LightmapSettings* settings = LightmapSettings::Instance();
    if (!settings)
        return;
    // A NaN fails both tests and is clamped to 0 as well.
    if (!(scale >= 0.0f && scale <= float(kMaxIndirectScale))) {
        ORBEL_WARNING(FormatString("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                                   double(scale))
                          .c_str());
        scale = scale > float(kMaxIndirectScale) ? float(kMaxIndirectScale) : 0.0f;
    }
    settings->GetGISettings().m_IndirectOutputScale = scale;
}

namespace {

const char* const kDynamicGIScriptNames[] = {
    "OrbelEngine.DynamicGI::get_synchronousMode",
    "OrbelEngine.DynamicGI::set_synchronousMode",
    "OrbelEngine.DynamicGI::get_indirectScale",
    "OrbelEngine.DynamicGI::set_indirectScale",
    nullptr,
};

const void* const kDynamicGIScriptFunctions[] = {
    InternalCallEntry(&DynamicGI_get_synchronousMode),
    InternalCallEntry(&DynamicGI_set_synchronousMode),
    InternalCallEntry(&DynamicGI_get_indirectScale),
    InternalCallEntry(&DynamicGI_set_indirectScale),
};
static_assert(sizeof(kDynamicGIScriptNames) / sizeof(kDynamicGIScriptNames[0]) ==
                  sizeof(kDynamicGIScriptFunctions) / sizeof(kDynamicGIScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterDynamicGIBindings()
{
    RegisterInternalCallFamily(kDynamicGIScriptNames, kDynamicGIScriptFunctions);
}
