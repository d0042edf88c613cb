#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
[[noreturn]] void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    MonoException* exception = Mono().mono_exception_from_name_msg(image, nameSpace, className, message);
    Mono().mono_raise_exception(exception);
    __builtin_unreachable();
}

// Raising leaves the raiser's frame without running destructors: the message is copied out of its string first.
void FormatIntoBuffer(char (&text)[kScriptingExceptionMessageSize], const char* format, va_list args);

[[noreturn]] void RaiseCorlibV(const char* nameSpace, const char* className, const char* format, va_list args)
{
    char text[kScriptingExceptionMessageSize];
    FormatIntoBuffer(text, format, args);
    RaiseFromImage(Mono().mono_get_corlib(), nameSpace, className, text);
}

constexpr unsigned int kScriptExceptionMode = 0x20104;
} // namespace

EngineString FormatScriptingExceptionMessage(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    EngineString message(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, args);
    if (message.size() < kScriptingExceptionMessageSize)
        return message;
    size_t cut = kScriptingExceptionMessageSize - 1;
    // A sequence cut in half would make the runtime reject the whole text.
    size_t start = cut;
    while (start > 0 && (static_cast<unsigned char>(message[start - 1]) & 0xC0) == 0x80 && cut - start < 3)
        --start;
    if (start > 0) {
        const unsigned char lead = static_cast<unsigned char>(message[start - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && (start - 1) + length > cut)
            cut = start - 1;
    }
    message.resize(cut);
    return message;
}

#define ORBEL_RAISE_CORLIB(nameSpace, className)                                                                       \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    RaiseCorlibV(nameSpace, className, format, args)

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    ORBEL_RAISE_CORLIB(nameSpace, className);
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    ORBEL_RAISE_CORLIB("System", "IndexOutOfRangeException");
}

void RaiseNullExceptionWithMessage(const char* format, ...)
{
    ORBEL_RAISE_CORLIB("System", "NullReferenceException");
}

void RaiseArgumentException(const char* format, ...)
{
    ORBEL_RAISE_CORLIB("System", "ArgumentException");
}

void RaiseInvalidOperationException(const char* format, ...)
{
    ORBEL_RAISE_CORLIB("System", "InvalidOperationException");
}

void RaiseSecurityException(const char* format, ...)
{
    ORBEL_RAISE_CORLIB("System.Security", "SecurityException");
}

#undef ORBEL_RAISE_CORLIB

namespace {
void FormatIntoBuffer(char (&text)[kScriptingExceptionMessageSize], const char* format, va_list args)
{
    const EngineString message = FormatScriptingExceptionMessage(format, args);
    const size_t length = std::min(message.size(), sizeof(text) - 1);
    std::memcpy(text, message.data(), length);
    text[length] = '\0';
}
} // namespace

// The message is held in a local buffer, not a string: the raise would leave a string's storage behind.
void RaiseEngineException(const char* format, ...)
{
    char text[kScriptingExceptionMessageSize];
    va_list args;
    va_start(args, format);
    FormatIntoBuffer(text, format, args);
    va_end(args);
    MonoManager* manager = GetMonoManager();
    RaiseFromImage(manager ? manager->GetEngineImage() : nullptr, "OrbelEngine", "OrbelException", text);
}

void RaiseNullException()
{
    RaiseFromImage(Mono().mono_get_corlib(), "System", "NullReferenceException", "");
}

void RaiseArgumentNullException(const char* parameterName)
{
    Mono().mono_raise_exception(Mono().mono_get_exception_argument_null(parameterName));
    __builtin_unreachable();
}

void RaiseNullExceptionIfNull(const void* pointer)
{
    if (!pointer)
        RaiseFromImage(Mono().mono_get_corlib(), "System", "NullReferenceException", "(null)");
}

void FormatUnsupportedEnumMessage(EngineString& output, MonoClassField* field)
{
    char* typeName = Mono().mono_type_get_name(Mono().mono_field_get_type(field));
    const char* fieldName = Mono().mono_field_get_name(field);
    const char* className = Mono().mono_class_get_name(Mono().mono_field_get_parent(field));
    const char* format = "Unsupported enum type '%s' used for field '%s' in class '%s'";
    const int size = std::snprintf(nullptr, 0, format, typeName ? typeName : "", fieldName, className);
    output.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(output.data(), output.size() + 1, format, typeName ? typeName : "", fieldName, className);
    Mono().g_free(typeName);
}

bool IsCorlibGenericList(MonoClass* klass)
{
    return klass && std::strcmp(Mono().mono_class_get_name(klass), "List`1") == 0 &&
           Mono().mono_class_get_image(klass) == Mono().mono_get_corlib();
}

MonoClassField* GetListItemsField(MonoClass* klass)
{
    if (!IsCorlibGenericList(klass))
        return nullptr;
    void* iterator = nullptr;
    Mono().mono_class_get_fields(klass, &iterator);
    return Mono().mono_class_get_fields(klass, &iterator);
}

void PostprocessStacktrace(const char* text, EngineString& output)
{
    if (!GetMonoManager() || !HasCommonScriptingClasses())
        return;
    const ScriptingMethod& method = GetCommonScriptingClasses().postprocessStacktrace;
    if (!method)
        return;
    if (!IsThreadAttachedToScripting()) {
        ORBEL_ERROR("Thread is not attached to scripting runtime");
        return;
    }
    ManagedCall call(method);
    call.AddString(text);
    call.AddBoolean(true);
    call.SetLogExceptions(false);
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    if (exception) {
        PrintToLog("Failed to postprocess stacktrace\n");
        return;
    }
    output = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
}

void FindScriptLocationInStackTrace(const char* stackTrace, const char* currentFolder, EngineString& file, int& line)
{
    file.clear();
    line = -1;
    const std::string_view text(stackTrace ? stackTrace : "");
    const std::string_view folder(currentFolder ? currentFolder : "");
    // On this platform an absolute path is one that starts with "/".
    auto isOutsidePath = [&](const EngineString& path) {
        return !path.empty() && path[0] == '/' && std::string_view(path).substr(0, folder.size()) != folder;
    };
    bool haveFirst = false;
    for (size_t at = text.find("(at "); at != std::string_view::npos; at = text.find("(at ", at)) {
        const size_t start = at + 4;
        const size_t colon = start + 2 <= text.size() ? text.find(':', start + 2) : std::string_view::npos;
        if (colon == std::string_view::npos)
            break;
        EngineString entryFile(text.substr(start, colon - start));
        for (char& c : entryFile)
            if (c == '\\')
                c = '/';
        int entryLine = 0;
        for (size_t i = colon + 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && entryLine < 100000000; ++i)
            entryLine = entryLine * 10 + (text[i] - '0');
        at = colon;
        if (!haveFirst) {
            haveFirst = true;
            file = entryFile;
            line = entryLine;
            if (!isOutsidePath(file))
                return;
            continue;
        }
        if (!isOutsidePath(entryFile)) {
            file = entryFile;
            line = entryLine;
            return;
        }
    }
}

ScriptingExceptionInfo ExtractScriptingExceptionInfo(MonoObject* exception)
{
    ScriptingExceptionInfo info;
    if (!GetMonoManager() || !HasCommonScriptingClasses())
        return info;
    const ScriptingMethod& extract = GetCommonScriptingClasses().extractStringFromExceptionInternal;
    if (!extract)
        return info;
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    ManagedCall call(extract);
    call.AddObject(exception);
    call.AddStruct(&message);
    call.AddStruct(&stackTrace);
    call.SetLogExceptions(false);
    MonoObject* inner = nullptr;
    call.Invoke(&inner);
    if (inner) {
        EngineString report("Couldn't extract exception string from exception (another exception of class '");
        report += Mono().mono_class_get_name(Mono().mono_object_get_class(inner));
        report += "' was thrown while processing the stack trace)";
        ORBEL_ERROR(report.c_str());
        return info;
    }
    info.message = message ? ScriptingStringToStdString(message) : EngineString();
    info.rawStackTrace = stackTrace ? ScriptingStringToStdString(stackTrace) : EngineString();
    if (!info.rawStackTrace.empty()) {
        PostprocessStacktrace(info.rawStackTrace.c_str(), info.stackTrace);
        if (FileSystem* fileSystem = GetFileSystem())
            FindScriptLocationInStackTrace(info.stackTrace.c_str(), fileSystem->GetCurrentDirectory(), info.file,
                                           info.line);
    }
    return info;
}

void LogScriptingException(MonoObject* exception, int contextInstanceID, const char* prefix)
{
    ScriptingExceptionInfo info = ExtractScriptingExceptionInfo(exception);
    if (prefix && prefix[0] != '\0')
        info.message = EngineString(prefix) + info.message;
    ReportMessageWithStackTrace(info.message.c_str(), info.stackTrace.c_str(), info.rawStackTrace.c_str(),
                                info.errorNumber, info.file.c_str(), info.line, kScriptExceptionMode,
                                contextInstanceID);
}
