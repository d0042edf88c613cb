#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

namespace {
constinit EngineEventCallbacks g_EngineEventCallbacks;
}

void ReportCallbackRegistrationFailed()
{
    ReportMessage("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, kReportInternalError);
}

EngineEventCallbacks& EngineEventCallbacks::Get()
{
    return g_EngineEventCallbacks;
}
