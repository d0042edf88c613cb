// Reads the graphics settings from arbitrary bytes in both byte orders and through their own layout, wakes them and
// writes them again. Whatever was read, each type number selects its record (1 the reflections, 2 the legacy
// record, any other the deferred one), waking tells the listener exactly the stored shader settings, and what is
// written reads back to the same records.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"

#include <climits>

namespace {
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool g_Told = false;
bool g_ToldScreenSpace = false;

void Listen(const GraphicsShaderSettings& settings)
{
    g_Told = true;
    g_ToldScreenSpace = settings.useScreenSpaceShadows;
}

bool SameRecord(const BuiltinShaderSettings& a, const BuiltinShaderSettings& b)
{
    return a.m_Mode == b.m_Mode && a.m_Shader == b.m_Shader;
}

void Exercise(GraphicsSettings& settings)
{
    settings.CheckConsistency();
    const int types[] = {INT_MIN, -1, 0, 1, 2, 3, INT_MAX};
    for (int type : types) {
        const BuiltinShaderSettings& selected = settings.GetBuiltinShaderSetting(type);
        const BuiltinShaderSettings& expected = type == 1   ? settings.m_DeferredReflections
                                                : type == 2 ? settings.m_LegacyDeferred
                                                            : settings.m_Deferred;
        Require(&selected == &expected);
    }
    g_Told = false;
    settings.AwakeAfterLoad(0);
    Require(g_Told && g_ToldScreenSpace == settings.GetShaderSettings().useScreenSpaceShadows);

    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(settings, written);
    GraphicsSettings* again = static_cast<GraphicsSettings*>(
        ProduceObject(GraphicsSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!again)
        return;
    ReadObjectFromBuffer(*again, written);
    Require(SameRecord(again->m_Deferred, settings.m_Deferred));
    Require(SameRecord(again->m_DeferredReflections, settings.m_DeferredReflections));
    Require(SameRecord(again->m_LegacyDeferred, settings.m_LegacyDeferred));
    Require(again->GetShaderSettings().useScreenSpaceShadows == settings.GetShaderSettings().useScreenSpaceShadows);
    DeleteObject(again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPlayerClassCallbacks);
    SetGraphicsShaderSettingsSink(&Listen);
    ReadObjectInBothByteOrders<GraphicsSettings>(GraphicsSettings::kClassID, data, size, Exercise,
                                                 [](GraphicsSettings& settings, const dynamic_array<uint8_t>& buffer) {
                                                     ReadThroughEveryStoredVersion(
                                                         settings, buffer, GraphicsSettings::kLayoutVersion, Exercise);
                                                 });
    return 0;
}
