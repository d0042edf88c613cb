// Internal calls of the managed web request and its handlers. Each managed object keeps its native object in its
// m_Ptr field; a native handler keeps a weak handle of its managed object, so that the finalizer can still run.
#include "Runtime/Network/Scripting/WebRequestScriptBindings.h"
#include "Runtime/Network/Scripting/WebBindingHelpers.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/Web/DownloadHandlerScript.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Objects/Object.h"

#include <cstring>

namespace {
MonoClassField* PointerFieldOf(MonoObject* self)
{
    return self ? Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(self), "m_Ptr") : nullptr;
}

void* PeekPointer(MonoObject* self)
{
    MonoClassField* field = PointerFieldOf(self);
    void* pointer = nullptr;
    if (field)
        Mono().mono_field_get_value(self, field, &pointer);
    return pointer;
}

void StorePointer(MonoObject* self, void* pointer)
{
    if (MonoClassField* field = PointerFieldOf(self))
        Mono().mono_field_set_value(self, field, &pointer);
}

template <typename T> T& NativeOf(MonoObject* self, const char* destroyedText)
{
    T* native = static_cast<T*>(PeekPointer(self));
    if (!native)
        RaiseNullExceptionWithMessage("%s", destroyedText);
    return *native;
}

OrbelWebRequest& Request(MonoObject* self)
{
    return NativeOf<OrbelWebRequest>(self, "OrbelWebRequest has already been destroyed");
}

// Changes need a request that was not sent yet.
OrbelWebRequest& ModifiableRequest(MonoObject* self, const char* sentText)
{
    OrbelWebRequest& request = Request(self);
    if (request.GetState() != OrbelWebRequest::kStateNew)
        RaiseInvalidOperationException("%s", sentText);
    return request;
}

void RaiseCode(int code)
{
    if (code != kWebErrorOK)
        RaiseInvalidOperationException("%s", GetWebRequestErrorText(code) ? GetWebRequestErrorText(code) : "");
}

// --- OrbelWebRequest ---

void Request_InternalCreate(MonoObject* self)
{
    OrbelWebRequest* request = OrbelWebRequest::Create();
    if (!request) {
        ORBEL_ERROR("Unable to initialize OrbelWebRequest");
        return;
    }
    StorePointer(self, request);
}

void Request_InternalDestroy(MonoObject* self)
{
    OrbelWebRequest* request = static_cast<OrbelWebRequest*>(PeekPointer(self));
    if (!request)
        return;
    StorePointer(self, nullptr);
    request->Abort();
    request->Release();
}

void Request_InternalAbort(MonoObject* self)
{
    Request(self).Abort();
}

MonoObject* Request_InternalBegin(MonoObject* self)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent; cannot begin sending the request again");
    AsyncOperation* operation = nullptr;
    RaiseCode(request.Send(&operation));
    return NewAsyncOperationWrapper(operation);
}

int32_t Request_InternalGetMethod(MonoObject* self)
{
    return Request(self).GetMethod();
}

void Request_InternalSetMethod(MonoObject* self, int32_t method)
{
    ModifiableRequest(self, "OrbelWebRequest has already been sent and its request method can no longer be altered")
        .SetMethod(method);
}

MonoString* Request_InternalGetCustomMethod(MonoObject* self)
{
    return NewWebText(Request(self).GetCustomMethod());
}

void Request_InternalSetCustomMethod(MonoObject* self, MonoString* method)
{
    ModifiableRequest(self, "OrbelWebRequest has already been sent and its request method can no longer be altered")
        .SetCustomMethod(WebTextArgument(method));
}

MonoString* Request_InternalGetUrl(MonoObject* self)
{
    return NewWebText(Request(self).GetUrl());
}

void Request_InternalSetUrl(MonoObject* self, MonoString* url)
{
    ModifiableRequest(self, "OrbelWebRequest has already been sent and its URL cannot be altered")
        .SetUrl(WebTextArgument(url));
}

int32_t Request_InternalGetError(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    return request.GetState() == OrbelWebRequest::kStateError ? request.GetResult() : 0;
}

MonoString* Request_get_error(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    if (request.GetState() != OrbelWebRequest::kStateError)
        return nullptr;
    const char* text = GetWebRequestErrorText(request.GetResult());
    return text ? ScriptingStringFromUTF8(text) : nullptr;
}

int32_t Request_get_isModifiable(MonoObject* self)
{
    return ScriptingBool(Request(self).GetState() == OrbelWebRequest::kStateNew);
}

int32_t Request_get_isDone(MonoObject* self)
{
    return ScriptingBool(Request(self).IsDone());
}

int32_t Request_get_isError(MonoObject* self)
{
    return ScriptingBool(Request(self).GetState() == OrbelWebRequest::kStateError);
}

int64_t Request_get_responseCode(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    return request.IsDone() ? request.GetResponseCode() : -1;
}

float HandlerProgress(const OrbelWebRequest& request, float handlerProgress, bool hasHandler)
{
    const int state = request.GetState();
    if (state < OrbelWebRequest::kStateSent)
        return -1.0f;
    if (hasHandler)
        return handlerProgress;
    return state == OrbelWebRequest::kStateSent ? 0.0f : 1.0f;
}

float Request_get_uploadProgress(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    UploadHandler* handler = request.GetUploadHandler();
    return HandlerProgress(request, handler ? handler->GetProgress() : 0.0f, handler != nullptr);
}

float Request_get_downloadProgress(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    DownloadHandler* handler = request.GetDownloadHandler();
    return HandlerProgress(request, handler ? handler->GetProgress() : 0.0f, handler != nullptr);
}

uint64_t Request_get_uploadedBytes(MonoObject* self)
{
    UploadHandler* handler = Request(self).GetUploadHandler();
    return handler ? handler->GetBytesSent() : 0;
}

uint64_t Request_get_downloadedBytes(MonoObject* self)
{
    DownloadHandler* handler = Request(self).GetDownloadHandler();
    return handler ? handler->GetBytesReceived() : 0;
}

int32_t Request_get_redirectLimit(MonoObject* self)
{
    return Request(self).GetRedirectLimit();
}

void Request_set_redirectLimit(MonoObject* self, int32_t limit)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent and its redirect limit cannot be altered");
    if (limit > OrbelWebRequest::kMaxRedirectLimit)
        RaiseArgumentException("Cannot set a redirect limit higher than %d redirects",
                               OrbelWebRequest::kMaxRedirectLimit);
    RaiseCode(request.SetRedirectLimit(limit));
}

int32_t Request_get_chunkedTransfer(MonoObject* self)
{
    return ScriptingBool(Request(self).GetChunkedTransfer());
}

void Request_set_chunkedTransfer(MonoObject* self, int32_t chunked)
{
    ModifiableRequest(self, "OrbelWebRequest has already been sent and its chunked transfer encoding setting cannot "
                            "be altered")
        .SetChunkedTransfer(ScriptingBoolArg(chunked));
}

int32_t Request_get_useHttpContinue(MonoObject* self)
{
    return ScriptingBool(Request(self).GetUseHttpContinue());
}

void Request_set_useHttpContinue(MonoObject* self, int32_t use)
{
    ModifiableRequest(self, "OrbelWebRequest has already been sent and its 100-Continue setting cannot be altered")
        .SetUseHttpContinue(ScriptingBoolArg(use));
}

// Whole seconds for scripts, milliseconds in the request; 0 is no limit.
int32_t Request_get_timeout(MonoObject* self)
{
    return static_cast<int32_t>(Request(self).GetTimeout() / 1000);
}

void Request_set_timeout(MonoObject* self, int32_t seconds)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent and its timeout cannot be altered");
    if (seconds < 0)
        RaiseArgumentException("Cannot set a negative timeout");
    constexpr int32_t kMaxSeconds = static_cast<int32_t>(UINT32_MAX / 1000);
    request.SetTimeout(static_cast<uint32_t>(seconds > kMaxSeconds ? kMaxSeconds : seconds) * 1000u);
}

MonoObject* ManagedHandlerOf(WebHandlerBase* handler, const char* destroyedText)
{
    if (!handler)
        return nullptr;
    MonoObject* managed =
        handler->GetManagedHandle() ? Mono().mono_gchandle_get_target(handler->GetManagedHandle()) : nullptr;
    if (!managed)
        RaiseNullExceptionWithMessage("%s", destroyedText);
    return managed;
}

MonoObject* Request_get_uploadHandler(MonoObject* self)
{
    return ManagedHandlerOf(Request(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

void Request_set_uploadHandler(MonoObject* self, MonoObject* handler)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent; cannot modify the upload handler");
    request.SetUploadHandler(handler ? static_cast<UploadHandler*>(PeekPointer(handler)) : nullptr);
}

MonoObject* Request_get_downloadHandler(MonoObject* self)
{
    return ManagedHandlerOf(Request(self).GetDownloadHandler(), "DownloadHandler has already been destroyed");
}

void Request_set_downloadHandler(MonoObject* self, MonoObject* handler)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent; cannot modify the download handler");
    request.SetDownloadHandler(handler ? static_cast<DownloadHandler*>(PeekPointer(handler)) : nullptr);
}

MonoString* Request_GetRequestHeader(MonoObject* self, MonoString* name)
{
    std::string value;
    return Request(self).GetRequestHeader(WebTextArgument(name), value) ? NewWebText(value) : nullptr;
}

void Request_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    OrbelWebRequest& request =
        ModifiableRequest(self, "OrbelWebRequest has already been sent and its request headers cannot be altered");
    // Read whole: a NUL inside is refused with the rest, not cut off. The texts go before the raise, which skips
    // their destructors.
    int code;
    {
        const std::string headerName = WebWholeTextArgument(name);
        const std::string headerValue = WebWholeTextArgument(value);
        code = request.SetRequestHeader(headerName, headerValue);
    }
    RaiseCode(code);
}

MonoString* Request_GetResponseHeader(MonoObject* self, MonoString* name)
{
    std::string value;
    return Request(self).GetResponseHeader(WebTextArgument(name), value) ? NewWebText(value) : nullptr;
}

MonoArray* Request_InternalGetResponseHeaderKeys(MonoObject* self)
{
    OrbelWebRequest& request = Request(self);
    if (!request.IsDone())
        return nullptr;
    const std::vector<std::string> keys = request.GetResponseHeaderKeys();
    if (keys.empty())
        return nullptr;
    MonoArray* array = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().string, keys.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < keys.size(); ++index)
        Mono().mono_gc_wbarrier_generic_store(Mono().mono_array_addr_with_size(array, sizeof(MonoObject*), index),
                                              reinterpret_cast<MonoObject*>(NewWebText(keys[index])));
    return array;
}

// --- Handlers ---

void BindHandler(MonoObject* self, WebHandlerBase* handler)
{
    if (const uint32_t previous = handler->GetManagedHandle()) {
        handler->OnUnbindScriptingObject();
        Mono().mono_gchandle_free(previous);
    }
    handler->SetManagedHandle(Mono().mono_gchandle_new_weakref(self, 0));
    StorePointer(self, handler);
    handler->OnBindScriptingObject(self);
}

void DestroyHandler(MonoObject* self)
{
    WebHandlerBase* handler = static_cast<WebHandlerBase*>(PeekPointer(self));
    if (!handler)
        return;
    StorePointer(self, nullptr);
    handler->OnUnbindScriptingObject();
    if (const uint32_t handle = handler->GetManagedHandle()) {
        handler->SetManagedHandle(0);
        Mono().mono_gchandle_free(handle);
    }
    handler->Release();
}

void Upload_InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (data) {
        count = ScriptingArrayLength(data);
        if (count == 0)
            RaiseArgumentException("Cannot create a data handler without payload data");
        bytes = ScriptingArrayElements(data);
    }
    BindHandler(self, new UploadHandlerRaw(bytes, count));
}

UploadHandler& Upload(MonoObject* self)
{
    return NativeOf<UploadHandler>(self, "UploadHandler has already been destroyed");
}

MonoString* UploadRaw_InternalGetContentType(MonoObject* self)
{
    return NewWebText(Upload(self).GetContentType());
}

void UploadRaw_InternalSetContentType(MonoObject* self, MonoString* type)
{
    Upload(self).SetContentType(WebTextArgument(type));
}

MonoArray* UploadRaw_InternalGetData(MonoObject* self)
{
    UploadHandler& handler = Upload(self);
    const uint32_t remaining = handler.GetRemaining();
    const uint8_t* data = handler.GetData();
    return NewWebByteArray(remaining && data ? data + handler.GetBytesSent() : nullptr, remaining);
}

float UploadRaw_InternalGetProgress(MonoObject* self)
{
    return Upload(self).GetProgress();
}

DownloadHandler& Download(MonoObject* self)
{
    return NativeOf<DownloadHandler>(self, "DownloadHandler has already been destroyed");
}

void Download_InternalCreateString(MonoObject* self)
{
    BindHandler(self, new DownloadHandlerBuffer());
}

void Download_InternalCreateScript(MonoObject* self)
{
    BindHandler(self, new DownloadHandlerScript());
}

void Download_InternalCreateTexture(MonoObject* self, int32_t readable)
{
    BindHandler(self, new DownloadHandlerTexture(ScriptingBoolArg(readable)));
}

int32_t Download_get_isDone(MonoObject* self)
{
    return ScriptingBool(Download(self).IsDone());
}

MonoArray* Buffer_InternalGetData(MonoObject* self)
{
    DownloadHandlerBuffer* buffer = dynamic_cast<DownloadHandlerBuffer*>(&Download(self));
    if (!buffer)
        return NewWebByteArray(nullptr, 0);
    const std::vector<uint8_t> bytes = buffer->CopyData();
    return NewWebByteArray(bytes.data(), bytes.size());
}

MonoString* Buffer_InternalGetText(MonoObject* self)
{
    DownloadHandlerBuffer* buffer = dynamic_cast<DownloadHandlerBuffer*>(&Download(self));
    if (!buffer)
        return ScriptingStringFromUTF8("");
    const std::vector<uint8_t> bytes = buffer->CopyData();
    return ScriptingStringFromUTF8WithLength(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Script_InternalSetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    DownloadHandlerScript& handler =
        NativeOf<DownloadHandlerScript>(self, "DownloadHandlerScript has already been destroyed");
    if (const uint32_t previous = handler.GetPreallocatedBufferHandle())
        Mono().mono_gchandle_free(previous);
    if (!buffer) {
        handler.SetPreallocatedBuffer(0, 0);
        return;
    }
    handler.SetPreallocatedBuffer(Mono().mono_gchandle_new(reinterpret_cast<MonoObject*>(buffer), 1),
                                  ScriptingArrayLength(buffer));
}

MonoObject* Texture_InternalGetTexture(MonoObject* self)
{
    DownloadHandlerTexture& handler =
        NativeOf<DownloadHandlerTexture>(self, "DownloadHandlerTexture has already been destroyed");
    if (!handler.IsDone())
        RaiseInvalidOperationException("Texture has not yet finished downloading");
    return ScriptingWrapperForInstanceID(handler.GetTextureInstanceID());
}

const char* const kWebRequestScriptNames[] = {
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalCreate",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalDestroy",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalAbort",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalBegin",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalGetMethod",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalSetMethod",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalGetCustomMethod",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalSetCustomMethod",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalGetUrl",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalSetUrl",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalGetError",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_error",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_isModifiable",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_isDone",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_isError",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_responseCode",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_uploadProgress",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_downloadProgress",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_uploadedBytes",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_downloadedBytes",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_redirectLimit",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_redirectLimit",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_chunkedTransfer",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_chunkedTransfer",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_useHttpContinue",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_useHttpContinue",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_timeout",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_timeout",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_uploadHandler",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_uploadHandler",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::get_downloadHandler",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::set_downloadHandler",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::GetRequestHeader",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalSetRequestHeader",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::GetResponseHeader",
    "OrbelEngine.Experimental.Networking.OrbelWebRequest::InternalGetResponseHeaderKeys",
    nullptr,
};

const void* const kWebRequestScriptFunctions[] = {
    InternalCallEntry(&Request_InternalCreate),
    InternalCallEntry(&Request_InternalDestroy),
    InternalCallEntry(&Request_InternalAbort),
    InternalCallEntry(&Request_InternalBegin),
    InternalCallEntry(&Request_InternalGetMethod),
    InternalCallEntry(&Request_InternalSetMethod),
    InternalCallEntry(&Request_InternalGetCustomMethod),
    InternalCallEntry(&Request_InternalSetCustomMethod),
    InternalCallEntry(&Request_InternalGetUrl),
    InternalCallEntry(&Request_InternalSetUrl),
    InternalCallEntry(&Request_InternalGetError),
    InternalCallEntry(&Request_get_error),
    InternalCallEntry(&Request_get_isModifiable),
    InternalCallEntry(&Request_get_isDone),
    InternalCallEntry(&Request_get_isError),
    InternalCallEntry(&Request_get_responseCode),
    InternalCallEntry(&Request_get_uploadProgress),
    InternalCallEntry(&Request_get_downloadProgress),
    InternalCallEntry(&Request_get_uploadedBytes),
    InternalCallEntry(&Request_get_downloadedBytes),
    InternalCallEntry(&Request_get_redirectLimit),
    InternalCallEntry(&Request_set_redirectLimit),
    InternalCallEntry(&Request_get_chunkedTransfer),
    InternalCallEntry(&Request_set_chunkedTransfer),
    InternalCallEntry(&Request_get_useHttpContinue),
    InternalCallEntry(&Request_set_useHttpContinue),
    InternalCallEntry(&Request_get_timeout),
    InternalCallEntry(&Request_set_timeout),
    InternalCallEntry(&Request_get_uploadHandler),
    InternalCallEntry(&Request_set_uploadHandler),
    InternalCallEntry(&Request_get_downloadHandler),
    InternalCallEntry(&Request_set_downloadHandler),
    InternalCallEntry(&Request_GetRequestHeader),
    InternalCallEntry(&Request_InternalSetRequestHeader),
    InternalCallEntry(&Request_GetResponseHeader),
    InternalCallEntry(&Request_InternalGetResponseHeaderKeys),
};
static_assert(sizeof(kWebRequestScriptNames) / sizeof(kWebRequestScriptNames[0]) ==
                  sizeof(kWebRequestScriptFunctions) / sizeof(kWebRequestScriptFunctions[0]) + 1,
              "one function per name");

const char* const kWebHandlerScriptNames[] = {
    "OrbelEngine.Experimental.Networking.UploadHandler::InternalCreateRaw",
    "OrbelEngine.Experimental.Networking.UploadHandler::InternalDestroy",
    "OrbelEngine.Experimental.Networking.UploadHandlerRaw::InternalGetContentType",
    "OrbelEngine.Experimental.Networking.UploadHandlerRaw::InternalSetContentType",
    "OrbelEngine.Experimental.Networking.UploadHandlerRaw::InternalGetData",
    "OrbelEngine.Experimental.Networking.UploadHandlerRaw::InternalGetProgress",
    "OrbelEngine.Experimental.Networking.DownloadHandler::InternalCreateString",
    "OrbelEngine.Experimental.Networking.DownloadHandler::InternalCreateScript",
    "OrbelEngine.Experimental.Networking.DownloadHandler::InternalCreateTexture",
    "OrbelEngine.Experimental.Networking.DownloadHandler::InternalDestroy",
    "OrbelEngine.Experimental.Networking.DownloadHandler::get_isDone",
    "OrbelEngine.Experimental.Networking.DownloadHandlerBuffer::InternalGetData",
    "OrbelEngine.Experimental.Networking.DownloadHandlerBuffer::InternalGetText",
    "OrbelEngine.Experimental.Networking.DownloadHandlerScript::InternalSetPreallocatedBuffer",
    "OrbelEngine.Experimental.Networking.DownloadHandlerTexture::InternalGetTexture",
    "OrbelEngine.Experimental.Networking.DownloadHandlerTexture::InternalGetData",
    nullptr,
};

const void* const kWebHandlerScriptFunctions[] = {
    InternalCallEntry(&Upload_InternalCreateRaw),
    InternalCallEntry(&DestroyHandler),
    InternalCallEntry(&UploadRaw_InternalGetContentType),
    InternalCallEntry(&UploadRaw_InternalSetContentType),
    InternalCallEntry(&UploadRaw_InternalGetData),
    InternalCallEntry(&UploadRaw_InternalGetProgress),
    InternalCallEntry(&Download_InternalCreateString),
    InternalCallEntry(&Download_InternalCreateScript),
    InternalCallEntry(&Download_InternalCreateTexture),
    InternalCallEntry(&DestroyHandler),
    InternalCallEntry(&Download_get_isDone),
    InternalCallEntry(&Buffer_InternalGetData),
    InternalCallEntry(&Buffer_InternalGetText),
    InternalCallEntry(&Script_InternalSetPreallocatedBuffer),
    InternalCallEntry(&Texture_InternalGetTexture),
    InternalCallEntry(&Buffer_InternalGetData),
};
static_assert(sizeof(kWebHandlerScriptNames) / sizeof(kWebHandlerScriptNames[0]) ==
                  sizeof(kWebHandlerScriptFunctions) / sizeof(kWebHandlerScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterWebRequestScriptBindings()
{
    RegisterInternalCallFamily(kWebRequestScriptNames, kWebRequestScriptFunctions);
    RegisterInternalCallFamily(kWebHandlerScriptNames, kWebHandlerScriptFunctions);
}
