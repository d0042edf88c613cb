#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoTypes.h"

// Raising managed exceptions from bindings. None of the raise operations returns: the runtime unwinds into the
// calling managed code, so a binding raises before it takes a lock or owns memory. Formatted messages are cut
// to kScriptingExceptionMessageSize - 1 bytes.
constexpr size_t kScriptingExceptionMessageSize = 5120;

[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionWithMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullException();
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
// Returns normally for a non-null pointer; otherwise raises NullReferenceException "(null)".
void RaiseNullExceptionIfNull(const void* pointer);

// The bounded message of a raise: formatted in full, then cut to the buffer, never inside a UTF-8 sequence.
EngineString FormatScriptingExceptionMessage(const char* format, va_list args);

// "Unsupported enum type '%s' used for field '%s' in class '%s'" for a field.
void FormatUnsupportedEnumMessage(EngineString& output, MonoClassField* field);
bool IsCorlibGenericList(MonoClass* klass);
MonoClassField* GetListItemsField(MonoClass* klass);

// Runs the engine assembly's stack-trace post-processing on the text; the output is untouched when it fails.
void PostprocessStacktrace(const char* text, EngineString& output);

struct ScriptingExceptionInfo
{
    EngineString message;
    EngineString stackTrace;
    EngineString rawStackTrace;
    int errorNumber = 0;
    EngineString file;
    int line = -1;
};

ScriptingExceptionInfo ExtractScriptingExceptionInfo(MonoObject* exception);
// Logs with the exception mode and the context object; the prefix goes before the message.
void LogScriptingException(MonoObject* exception, int contextInstanceID, const char* prefix);

// The script location of a stack trace: the first "(at file:line)" entry, unless its file is an absolute path
// outside the current folder, in which case the first later entry that is not such a path. No entry: empty file
// and line -1.
void FindScriptLocationInStackTrace(const char* stackTrace, const char* currentFolder, EngineString& file, int& line);
