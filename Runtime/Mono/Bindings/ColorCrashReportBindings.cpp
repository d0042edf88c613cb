// The internal calls of OrbelEngine.ColorUtility (HTML colour texts) and OrbelEngine.CrashReport, whose members
// answer empty: this player keeps no crash reports.
#include "Runtime/Foundation/Math/ColorNames.h"
#include "Runtime/Mono/CoreScriptBindings.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace color_crash_report_bindings_detail {
int32_t ColorUtility_DoTryParseHtmlColor(MonoString* text, PackedColor32* color)
{
    PackedColor32 parsed;
    const bool valid = ParseHtmlColor(ScriptingStringArg(text).ToUTF8(), parsed);
    if (color)
        *color = parsed;
    return ScriptingBool(valid);
}

// Never null: scripts iterate it without a check.
MonoArray* CrashReport_GetReports()
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* string = manager ? manager->GetCorlibClassCache().string : nullptr;
    return string ? NewScriptingArray(string, 0) : nullptr;
}

void CrashReport_GetReportData(MonoString*, double* time, MonoString** text)
{
    if (time)
        *time = 0.0;
    if (text)
        *text = ScriptingStringFromUTF8WithLength("", 0);
}

int32_t CrashReport_RemoveReport(MonoString*)
{
    return ScriptingBool(false);
}

const char* const kColorUtilityNames[] = {
    "OrbelEngine.ColorUtility::DoTryParseHtmlColor",
    nullptr,
};
const void* const kColorUtilityFunctions[] = {
    InternalCallEntry(&ColorUtility_DoTryParseHtmlColor),
};

const char* const kCrashReportNames[] = {
    "OrbelEngine.CrashReport::GetReports",
    "OrbelEngine.CrashReport::GetReportData",
    "OrbelEngine.CrashReport::RemoveReport",
    nullptr,
};
const void* const kCrashReportFunctions[] = {
    InternalCallEntry(&CrashReport_GetReports),
    InternalCallEntry(&CrashReport_GetReportData),
    InternalCallEntry(&CrashReport_RemoveReport),
};
static_assert(sizeof(kCrashReportNames) / sizeof(kCrashReportNames[0]) ==
                  sizeof(kCrashReportFunctions) / sizeof(kCrashReportFunctions[0]) + 1,
              "one function per name");
} // namespace color_crash_report_bindings_detail

void RegisterColorUtilityBindings()
{
    using namespace color_crash_report_bindings_detail;
    RegisterInternalCallFamily(kColorUtilityNames, kColorUtilityFunctions);
}

void RegisterCrashReportBindings()
{
    using namespace color_crash_report_bindings_detail;
    RegisterInternalCallFamily(kCrashReportNames, kCrashReportFunctions);
}
