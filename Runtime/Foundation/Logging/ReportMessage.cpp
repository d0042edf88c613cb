#include "Runtime/Foundation/Logging/ReportMessage.h"

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StackTrace.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <atomic>
#include <cstring>
#include <new>
#include <set>

namespace {
constexpr unsigned int kExceptionMask = 0x20000;
constexpr unsigned int kErrorMask = 0x102951;
constexpr unsigned int kAssertMask = 0x200002;
constexpr unsigned int kWarningMask = 0x1280;
constexpr int kDefaultLongTextLineLength = 1023;

std::atomic<int> g_StackTraceLogType{kStackTraceLogScriptOnly};
std::atomic<PreLogHook> g_PreLogHook{nullptr};

// Set while this thread is inside ReportMessageWithStackTrace: a report made from a callback or while printing
// is dropped instead of recursing.
thread_local bool t_InsideReport = false;

class InsideReportScope
{
public:
    InsideReportScope() { t_InsideReport = true; }
    ~InsideReportScope() { t_InsideReport = false; }
    InsideReportScope(const InsideReportScope&) = delete;
    InsideReportScope& operator=(const InsideReportScope&) = delete;
};

// Key of a message reported once, ordered by instance ID, then mode, then text (byte-wise).
struct ReportedMessageKey
{
    EngineString message;
    unsigned int mode;
    int instanceID;
};

struct ReportedMessageKeyLess
{
    bool operator()(const ReportedMessageKey& a, const ReportedMessageKey& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

using ReportedMessages =
    std::set<ReportedMessageKey, ReportedMessageKeyLess, stl_allocator<ReportedMessageKey, kMemUtility>>;

constinit RuntimeStatic<ReportedMessages> g_ReportedMessages(kMemUtility, 16, "LogMessages", "");

Mutex& ReportedMessagesMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void CreateReportedMessages(void* record)
{
    MutexLock lock(ReportedMessagesMutex());
    RuntimeStatic<ReportedMessages>::Create(record);
}

void DestroyReportedMessages(void* record)
{
    MutexLock lock(ReportedMessagesMutex());
    RuntimeStatic<ReportedMessages>::Destroy(record);
}

StartupRegistrar g_ReportedMessagesRegistrar(CreateReportedMessages, DestroyReportedMessages, 0, &g_ReportedMessages);

// True when the key was not in the set (it is then added) or when no set exists.
bool MarkReportedOnce(const EngineString& message, unsigned int mode, int instanceID)
{
    MutexLock lock(ReportedMessagesMutex());
    ReportedMessages* reported = g_ReportedMessages.Get();
    if (!reported)
        return true;
    return reported->insert(ReportedMessageKey{message, mode, instanceID}).second;
}

void NotifyLogMessageCallbacks(const char* message, const char* stackTrace, LogType type)
{
    CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
    if (callbacks.GetCount() == 0)
        return;
    EngineString messageCopy(message);
    EngineString stackTraceCopy(stackTrace ? stackTrace : "");
    callbacks.Invoke(messageCopy, stackTraceCopy, type, IsMainThread());
}

void NotifyLogOutputCallbacks(const char* message, int errorNumber, LogType type)
{
    if (errorNumber != 0)
        CallLogOutputCallbacks(type, "%s (Error: %d)\n\n", message, errorNumber);
    else
        CallLogOutputCallbacks(type, "%s\n\n", message);
}

void PrintReport(const char* message, const char* stackTrace, int errorNumber, const char* file, int line,
                 unsigned int mode)
{
    bool fileAndLineLayout = (mode & kReportFileAndLineMask) != 0 || GetStackTraceLogType() != kStackTraceLogNone;
    if (errorNumber == 0 && !fileAndLineLayout) {
        PrintToLog("%s\n", message);
        return;
    }
    EngineString printed(message);
    if (stackTrace) {
        printed += '\n';
        printed += stackTrace;
    }
    ReplaceString(printed, "\r\n", "\n");
    if (errorNumber != 0)
        PrintToLog("%s \n(Error: %i Filename: %s Line: %i)\n\n", printed.c_str(), errorNumber, file, line);
    else
        PrintToLog("%s \n(Filename: %s Line: %i)\n\n", printed.c_str(), file, line);
}
} // namespace

LogType LogTypeFromMode(unsigned int mode)
{
    if (mode & kExceptionMask)
        return kLogTypeException;
    if (mode & kErrorMask)
        return kLogTypeError;
    if (mode & kAssertMask)
        return kLogTypeAssert;
    if (mode & kWarningMask)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void ReportMessage(const char* message, int errorNumber, const char* file, int line, unsigned int mode,
                   int objectInstanceID, int identifier, int reserved)
{
    EngineString stackTrace;
    if (GetStackTraceLogType() == kStackTraceLogFull)
        GetStackTrace(stackTrace, 0);
    ReportMessageWithStackTrace(message, stackTrace.c_str(), stackTrace.c_str(), errorNumber, file, line, mode,
                                objectInstanceID, identifier, reserved);
}

void ReportMessageWithStackTrace(const char* message, const char* stackTraceForCallbacks,
                                 const char* stackTraceForPrinting, int errorNumber, const char* file, int line,
                                 unsigned int mode, int objectInstanceID, int, int)
{
    LogType type = LogTypeFromMode(mode);
    if (t_InsideReport)
        return;
    InsideReportScope scope;
    if (!message)
        message = "";
    if (!file)
        file = "";
    if (PreLogHook hook = g_PreLogHook.load(std::memory_order_acquire))
        hook(message, errorNumber, file, line, mode, objectInstanceID);
    NotifyLogMessageCallbacks(message, stackTraceForCallbacks, type);
    NotifyLogOutputCallbacks(message, errorNumber, type);
    PrintReport(message, stackTraceForPrinting, errorNumber, file, line, mode);
}

void SetPreLogHook(PreLogHook hook)
{
    g_PreLogHook.store(hook, std::memory_order_release);
}

void ReportMessageOnce(const EngineString& message, unsigned int mode, int objectInstanceID)
{
    if (!MarkReportedOnce(message, mode, objectInstanceID))
        return;
    ReportMessage(message.c_str(), 0, "", 0, mode, objectInstanceID, 0, 0);
}

void ClearReportedMessagesOnce()
{
    MutexLock lock(ReportedMessagesMutex());
    if (ReportedMessages* reported = g_ReportedMessages.Get())
        reported->clear();
}

void SetStackTraceLogType(StackTraceLogType type)
{
    g_StackTraceLogType.store(type, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType()
{
    return static_cast<StackTraceLogType>(g_StackTraceLogType.load(std::memory_order_relaxed));
}

void PrintLongText(const char* text, int maximumLineLength)
{
    // Anything but a positive length would never advance through the text.
    size_t limit = maximumLineLength > 0 ? static_cast<size_t>(maximumLineLength) : kDefaultLongTextLineLength;
    const char* cursor = text ? text + std::strspn(text, "\r\n") : "";
    while (*cursor != '\0') {
        size_t length = std::strcspn(cursor, "\r\n");
        if (length > limit) {
            PrintToLog("%.*s\n", static_cast<int>(limit), cursor);
            cursor += limit;
            continue;
        }
        PrintToLog("%.*s\n", static_cast<int>(length), cursor);
        cursor += length;
        cursor += std::strspn(cursor, "\r\n");
    }
}
