// Internal calls of the managed CloudService: the object holds one reference on its handler through its first
// field, m_Ptr (0 when none). Argument checks come first, then the handler check; each raises before anything is
// made, since a raise skips the binding's destructors.
#include "Runtime/Cloud/Scripting/CloudServiceScriptBindings.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdint>
#include <vector>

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

// Copies a field of the managed configuration by name; a missing field leaves the value as it was.
template <typename T> void ReadConfigField(MonoObject* config, const char* name, T& out)
{
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(config), name))
        Mono().mono_field_get_value(config, field, &out);
}

EngineString ReadConfigText(MonoObject* config, const char* name)
{
    MonoString* text = nullptr;
    ReadConfigField(config, name, text);
    return text ? ScriptingStringArg(text).ToUTF8() : EngineString();
}

std::vector<EngineString> HeaderTexts(MonoArray* headers)
{
    std::vector<EngineString> texts;
    const size_t length = headers ? ScriptingArrayLength(headers) : 0;
    MonoString** elements = length ? reinterpret_cast<MonoString**>(ScriptingArrayElements(headers)) : nullptr;
    for (size_t index = 0; index < length; ++index)
        texts.push_back(elements[index] ? ScriptingStringArg(elements[index]).ToUTF8() : EngineString());
    return texts;
}

int32_t CloudService_InternalStartEventDispatcher(MonoObject* self, MonoObject* serviceConfig, MonoArray* headers)
{
    RequireArgument(serviceConfig, "serviceConfig is null");
    CloudServiceHandler& handler = LiveHandler(self);
    CloudServiceConfig config = handler.GetConfig();
    ReadConfigField(serviceConfig, "maxEventsPerBatch", config.maxEventsPerBatch);
    ReadConfigField(serviceConfig, "archiveExpirySeconds", config.archiveExpirySeconds);
    ReadConfigField(serviceConfig, "maxContinuousRequests", config.maxContinuousRequests);
    ReadConfigField(serviceConfig, "continuousRequestPauseSeconds", config.continuousRequestPauseSeconds);
    config.headerKey = ReadConfigText(serviceConfig, "headerKey");
    config.eventsKey = ReadConfigText(serviceConfig, "eventsKey");
    config.eventsUrl = ReadConfigText(serviceConfig, "eventsUrl");
    MonoArray* intervals = nullptr;
    ReadConfigField(serviceConfig, "retryIntervalsSeconds", intervals);
    config.retryIntervalsSeconds.clear();
    if (const size_t count = intervals ? ScriptingArrayLength(intervals) : 0) {
        const int32_t* values = reinterpret_cast<const int32_t*>(ScriptingArrayElements(intervals));
        config.retryIntervalsSeconds.assign(values, values + count);
    }
    const std::vector<EngineString> texts = HeaderTexts(headers);
    CloudHeaderMap map;
    for (size_t pair = 0; 2 * pair + 1 < texts.size(); ++pair)
        map[texts[2 * pair]] = texts[2 * pair + 1];
    return ScriptingBool(handler.StartEventDispatcher(config, map));
}

int32_t CloudService_PauseEventDispatcher(MonoObject* self)
{
    return ScriptingBool(LiveHandler(self).PauseEventDispatcher());
}

int32_t CloudService_StopEventDispatcher(MonoObject* self)
{
    return ScriptingBool(LiveHandler(self).StopEventDispatcher());
}

void CloudService_ResetNetworkRetryIndex(MonoObject* self)
{
    LiveHandler(self).ResetNetworkRetryIndex();
}

int32_t CloudService_InternalSaveFileFromServer(MonoObject* self, MonoString* fileName, MonoString* url,
                                                MonoArray* headers, MonoObject* callbackTarget,
                                                MonoString* callbackMethod)
{
    RequireArgument(fileName, "fileName is null");
    RequireArgument(url, "url is null");
    CloudServiceHandler& handler = LiveHandler(self);
    const EngineString method = callbackMethod ? ScriptingStringArg(callbackMethod).ToUTF8() : EngineString();
    return ScriptingBool(handler.SaveFileFromServer(ScriptingStringArg(fileName).ToUTF8(),
                                                    ScriptingStringArg(url).ToUTF8(), HeaderTexts(headers),
                                                    callbackTarget, method));
}

int32_t CloudService_SaveFile(MonoObject* self, MonoString* fileName, MonoString* data)
{
    RequireArgument(fileName, "fileName is null");
    RequireArgument(data, "data is null");
    CloudServiceHandler& handler = LiveHandler(self);
    return ScriptingBool(handler.SaveFile(ScriptingStringArg(fileName).ToUTF8(), ScriptingStringArg(data).ToUTF8()));
}

MonoString* CloudService_RestoreFile(MonoObject* self, MonoString* fileName)
{
    RequireArgument(fileName, "fileName is null");
    CloudServiceHandler& handler = LiveHandler(self);
    EngineString text;
    if (!handler.RestoreFile(ScriptingStringArg(fileName).ToUTF8(), text))
        return nullptr;
    return ScriptingStringFromUTF8WithLength(text.data(), text.size());
}

MonoString* CloudService_get_serviceFolderName(MonoObject* self)
{
    const EngineString& folder = LiveHandler(self).GetServiceFolderPath();
    return ScriptingStringFromUTF8WithLength(folder.data(), folder.size());
}

#define CLOUD_CALL(name) "OrbelEngine.Cloud.Service.CloudService::" name

const char* const kCloudServiceScriptNames[] = {
    CLOUD_CALL("InternalCreate"),
    CLOUD_CALL("InternalDestroy"),
    CLOUD_CALL("Initialize"),
    CLOUD_CALL("StartEventHandler"),
    CLOUD_CALL("PauseEventHandler"),
    CLOUD_CALL("StopEventHandler"),
    CLOUD_CALL("InternalStartEventDispatcher"),
    CLOUD_CALL("PauseEventDispatcher"),
    CLOUD_CALL("StopEventDispatcher"),
    CLOUD_CALL("ResetNetworkRetryIndex"),
    CLOUD_CALL("QueueEvent"),
    CLOUD_CALL("InternalSaveFileFromServer"),
    CLOUD_CALL("SaveFile"),
    CLOUD_CALL("RestoreFile"),
    CLOUD_CALL("get_serviceFolderName"),
    nullptr,
};

#undef CLOUD_CALL

const void* const kCloudServiceScriptFunctions[] = {
    InternalCallEntry(&CloudService_InternalCreate),
    InternalCallEntry(&CloudService_InternalDestroy),
    InternalCallEntry(&CloudService_Initialize),
    InternalCallEntry(&CloudService_StartEventHandler),
    InternalCallEntry(&CloudService_PauseEventHandler),
    InternalCallEntry(&CloudService_StopEventHandler),
    InternalCallEntry(&CloudService_InternalStartEventDispatcher),
    InternalCallEntry(&CloudService_PauseEventDispatcher),
    InternalCallEntry(&CloudService_StopEventDispatcher),
    InternalCallEntry(&CloudService_ResetNetworkRetryIndex),
    InternalCallEntry(&CloudService_QueueEvent),
    InternalCallEntry(&CloudService_InternalSaveFileFromServer),
    InternalCallEntry(&CloudService_SaveFile),
    InternalCallEntry(&CloudService_RestoreFile),
    InternalCallEntry(&CloudService_get_serviceFolderName),
};
static_assert(sizeof(kCloudServiceScriptNames) / sizeof(kCloudServiceScriptNames[0]) ==
                  sizeof(kCloudServiceScriptFunctions) / sizeof(kCloudServiceScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCloudServiceScriptBindings()
{
    RegisterInternalCallFamily(kCloudServiceScriptNames, kCloudServiceScriptFunctions);
}
