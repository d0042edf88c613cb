// Internal calls of the managed CloudService: the object holds one reference on its handler through its first
// field, m_Ptr (0 when none). Argument checks come first, then the handler check; each raises before anything is
// made, since a raise skips the binding's destructors.
#include "Runtime/Cloud/Scripting/CloudServiceScriptBindings.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

namespace {
constexpr const char* kDestroyedMessage = "CloudServiceHandler has already been destroyed";

MonoClassField* HandleField(MonoObject* self)
{
    return Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(self), "m_Ptr");
}

CloudServiceHandler* PeekHandler(MonoObject* self)
{
    if (!self)
        return nullptr;
    void* pointer = nullptr;
    if (MonoClassField* field = HandleField(self))
        Mono().mono_field_get_value(self, field, &pointer);
    return static_cast<CloudServiceHandler*>(pointer);
}

void StoreHandler(MonoObject* self, CloudServiceHandler* handler)
{
    void* pointer = handler;
    if (MonoClassField* field = HandleField(self))
        Mono().mono_field_set_value(self, field, &pointer);
}

CloudServiceHandler& LiveHandler(MonoObject* self)
{
    CloudServiceHandler* handler = PeekHandler(self);
    if (!handler)
        RaiseNullExceptionWithMessage("%s", kDestroyedMessage);
    return *handler;
}

void RequireArgument(const void* argument, const char* message)
{
    if (!argument)
        RaiseNullExceptionWithMessage("%s", message);
}

void CloudService_InternalCreate(MonoObject* self, int32_t serviceType)
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    CloudServiceHandler* handler = manager && self ? manager->GetOrCreateHandler(serviceType) : nullptr;
    if (!handler) {
        ORBEL_ERROR("Unable to initialize CloudServiceHandler");
        return;
    }
    handler->Retain();
    StoreHandler(self, handler);
}

void CloudService_InternalDestroy(MonoObject* self)
{
    CloudServiceHandler* handler = PeekHandler(self);
    if (!handler)
        return;
    StoreHandler(self, nullptr);
    handler->Release();
}

int32_t CloudService_Initialize(MonoObject* self, MonoString* projectId)
{
    RequireArgument(projectId, "ProjectId is null");
    CloudServiceHandler& handler = LiveHandler(self);
    return ScriptingBool(handler.Initialize(ScriptingStringArg(projectId).ToUTF8()));
}

int32_t CloudService_StartEventHandler(MonoObject* self, MonoString* sessionInfo, int32_t eventsPerBlock,
                                       int32_t flushIntervalSeconds)
{
    RequireArgument(sessionInfo, "sessionInfo is null");
    CloudServiceHandler& handler = LiveHandler(self);
    return ScriptingBool(handler.StartEventHandler(ScriptingStringArg(sessionInfo).ToUTF8(),
                                                   static_cast<uint32_t>(eventsPerBlock), flushIntervalSeconds));
}

int32_t CloudService_PauseEventHandler(MonoObject* self, int32_t flush)
{
    return ScriptingBool(LiveHandler(self).PauseEventHandler(ScriptingBoolArg(flush)));
}

int32_t CloudService_StopEventHandler(MonoObject* self)
{
    return ScriptingBool(LiveHandler(self).StopEventHandler());
}

int32_t CloudService_QueueEvent(MonoObject* self, MonoString* eventData, int32_t flags)
{
    RequireArgument(eventData, "eventData is null");
    CloudServiceHandler& handler = LiveHandler(self);
    CloudEvent* event = CloudEvent::Create(ScriptingStringArg(eventData).ToUTF8(), static_cast<uint32_t>(flags));
    const bool queued = handler.QueueEvent(*event);
    event->Release();
    return ScriptingBool(queued);
}

MonoString* CloudService_get_serviceFolderName(MonoObject* self)
{
    const EngineString& folder = LiveHandler(self).GetServiceFolderPath();
    return ScriptingStringFromUTF8WithLength(folder.data(), folder.size());
}

#define CLOUD_CALL(name) "OrbelEngine.Cloud.Service.CloudService::" name

const char* const kCloudServiceScriptNames[] = {
    CLOUD_CALL("InternalCreate"),    CLOUD_CALL("InternalDestroy"),       CLOUD_CALL("Initialize"),
    CLOUD_CALL("StartEventHandler"), CLOUD_CALL("PauseEventHandler"),     CLOUD_CALL("StopEventHandler"),
    CLOUD_CALL("QueueEvent"),        CLOUD_CALL("get_serviceFolderName"), nullptr,
};

#undef CLOUD_CALL

const void* const kCloudServiceScriptFunctions[] = {
    InternalCallEntry(&CloudService_InternalCreate),    InternalCallEntry(&CloudService_InternalDestroy),
    InternalCallEntry(&CloudService_Initialize),        InternalCallEntry(&CloudService_StartEventHandler),
    InternalCallEntry(&CloudService_PauseEventHandler), InternalCallEntry(&CloudService_StopEventHandler),
    InternalCallEntry(&CloudService_QueueEvent),        InternalCallEntry(&CloudService_get_serviceFolderName),
};
static_assert(sizeof(kCloudServiceScriptNames) / sizeof(kCloudServiceScriptNames[0]) ==
                  sizeof(kCloudServiceScriptFunctions) / sizeof(kCloudServiceScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCloudServiceScriptBindings()
{
    RegisterInternalCallFamily(kCloudServiceScriptNames, kCloudServiceScriptFunctions);
}
