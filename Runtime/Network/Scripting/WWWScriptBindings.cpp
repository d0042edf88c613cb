// Internal calls of OrbelEngine.WWW, a pointer wrapper: its m_Ptr field holds one reference to the native download
// until DestroyWWW.
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/Scripting/WebBindingHelpers.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/WWW.h"

#include <cstring>

namespace {
MonoClassField* WWW_PointerField()
{
    MonoClass* klass = GetCommonScriptingClasses().www;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

WWW* WWW_Peek(MonoObject* self)
{
    MonoClassField* field = WWW_PointerField();
    WWW* download = nullptr;
    if (self && field)
        Mono().mono_field_get_value(self, field, &download);
    return download;
}

} // namespace

WWW& ScriptingDownload(MonoObject* self)
{
    WWW* download = WWW_Peek(self);
    if (!download)
        RaiseNullExceptionWithMessage("WWW class has already been disposed.");
    return *download;
}

namespace {
void WWW_Store(MonoObject* self, WWW* download)
{
    if (MonoClassField* field = WWW_PointerField())
        Mono().mono_field_set_value(self, field, &download);
}

void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    const std::string address = WebTextArgument(url);
    WWWHeaders map;
    if (headers) {
        const size_t length = ScriptingArrayLength(headers);
        MonoString** texts = reinterpret_cast<MonoString**>(ScriptingArrayElements(headers));
        for (size_t pair = 0; 2 * pair + 1 < length; ++pair) {
            // Read whole: a zero code unit is refused with the header, not cut off.
            map[WebWholeTextArgument(texts[2 * pair])] = WebWholeTextArgument(texts[2 * pair + 1]);
        }
    }
    const void* data = nullptr;
    int length = -1;
    if (postData) {
        data = ScriptingArrayElements(postData);
        const size_t count = ScriptingArrayLength(postData);
        length = count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    }
    WWW* previous = WWW_Peek(self);
    WWW_Store(self, WWW::Create(address.c_str(), data, length, map));
    if (previous)
        previous->Release();
}

void WWW_DestroyWWW(MonoObject* self, int32_t cancel)
{
    WWW* download = WWW_Peek(self);
    if (!download)
        return;
    WWW_Store(self, nullptr);
    if (ScriptingBoolArg(cancel))
        download->Cancel();
    download->Release();
}

int32_t WWW_get_isDone(MonoObject* self)
{
    return ScriptingBool(ScriptingDownload(self).IsDone());
}

MonoString* WWW_get_error(MonoObject* self)
{
    const std::string error = ScriptingDownload(self).GetError();
    return error.empty() ? nullptr : NewWebText(error);
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW& download = ScriptingDownload(self);
    if (download.GetType() == WWW::kTypeCached) {
        ORBEL_ERROR("WWWCached data can only be accessed using the assetBundle property!");
        return nullptr;
    }
    if (download.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    if (!download.GetError().empty() || download.HasDownloadedOK()) {
        const uint32_t size = download.GetSize();
        return NewWebByteArray(download.GetData(), size);
    }
    return NewWebByteArray(nullptr, 0);
}

int32_t WWW_get_size(MonoObject* self)
{
    WWW& download = ScriptingDownload(self);
    return download.HasDownloadedOK() ? static_cast<int32_t>(download.GetSize()) : 0;
}

float WWW_get_progress(MonoObject* self)
{
    return ScriptingDownload(self).GetProgress();
}

MonoString* WWW_get_url(MonoObject* self)
{
    return ScriptingStringFromUTF8(ScriptingDownload(self).GetUrl());
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    return NewWebText(ScriptingDownload(self).GetResponseHeaders());
}

const char* const kWWWScriptNames[] = {
    "OrbelEngine.WWW::InitWWW",
    "OrbelEngine.WWW::DestroyWWW",
    "OrbelEngine.WWW::get_isDone",
    "OrbelEngine.WWW::get_error",
    "OrbelEngine.WWW::get_bytes",
    "OrbelEngine.WWW::get_size",
    "OrbelEngine.WWW::get_progress",
    "OrbelEngine.WWW::get_url",
    "OrbelEngine.WWW::get_responseHeadersString",
    nullptr,
};

const void* const kWWWScriptFunctions[] = {
    InternalCallEntry(&WWW_InitWWW),
    InternalCallEntry(&WWW_DestroyWWW),
    InternalCallEntry(&WWW_get_isDone),
    InternalCallEntry(&WWW_get_error),
    InternalCallEntry(&WWW_get_bytes),
    InternalCallEntry(&WWW_get_size),
    InternalCallEntry(&WWW_get_progress),
    InternalCallEntry(&WWW_get_url),
    InternalCallEntry(&WWW_get_responseHeadersString),
};
static_assert(sizeof(kWWWScriptNames) / sizeof(kWWWScriptNames[0]) ==
                  sizeof(kWWWScriptFunctions) / sizeof(kWWWScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterWWWScriptBindings()
{
    RegisterInternalCallFamily(kWWWScriptNames, kWWWScriptFunctions);
}
