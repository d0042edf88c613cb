#include "Runtime/Foundation/Logging/LogOutput.h"

#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <list>
#include <new>
#include <stdexcept>

namespace {
using LogOutputList = std::list<LogOutputCallback, stl_allocator<LogOutputCallback, kMemLog>>;

constexpr size_t kMaxLogOutputCallbacks = 2147483646;

// Guarded by GetLogOutputMutex.
FILE* g_ChosenLogOutput = nullptr;
LogOutputList* g_LogOutputCallbacks = nullptr;
FILE* g_CleanedLogFile = nullptr;

std::atomic<PlayerLogSettingQuery> g_PlayerLogSettingQuery{nullptr};

bool WriteCleanedLog(LogType, const char* format, va_list args)
{
    if (!g_CleanedLogFile)
        return false;
    std::vfprintf(g_CleanedLogFile, format, args);
    std::fflush(g_CleanedLogFile);
    return true;
}

PlayerLogSetting QueryPlayerLogSetting()
{
    PlayerLogSettingQuery query = g_PlayerLogSettingQuery.load(std::memory_order_acquire);
    return query ? query() : kPlayerSettingsAbsent;
}

// Chooses the stream at the first print; null when the player settings do not exist yet.
FILE* ChooseLogOutputOnFirstPrint()
{
    switch (QueryPlayerLogSetting()) {
    case kPlayerSettingsAbsent:
        return nullptr;
    case kPlayerLogToStandardOutput:
        g_ChosenLogOutput = stdout;
        break;
    case kPlayerLogToFile:
        OpenLogFile();
        break;
    }
    return g_ChosenLogOutput;
}
} // namespace

Mutex& GetLogOutputMutex()
{
    // Never destroyed: static destructors may still print while the process exits.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void ChooseLogOutput(FILE* stream)
{
    MutexLock lock(GetLogOutputMutex());
    g_ChosenLogOutput = stream;
}

FILE* GetChosenLogOutput()
{
    MutexLock lock(GetLogOutputMutex());
    return g_ChosenLogOutput;
}

void PrintToLogV(const char* format, va_list args)
{
    MutexLock lock(GetLogOutputMutex());
    FILE* stream = g_ChosenLogOutput ? g_ChosenLogOutput : ChooseLogOutputOnFirstPrint();
    if (!stream)
        stream = stdout;
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

void PrintToLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToLogV(format, args);
    va_end(args);
}

void RegisterLogOutputCallback(LogOutputCallback callback)
{
    MutexLock lock(GetLogOutputMutex());
    if (!g_LogOutputCallbacks)
        g_LogOutputCallbacks = NewWithLabel<LogOutputList>(kMemLog);
    if (!g_LogOutputCallbacks)
        return;
    if (g_LogOutputCallbacks->size() >= kMaxLogOutputCallbacks)
        throw std::length_error("list<T> too long");
    g_LogOutputCallbacks->push_back(callback);
}

void CallLogOutputCallbacks(LogType type, const char* format, ...)
{
    MutexLock lock(GetLogOutputMutex());
    if (!g_LogOutputCallbacks)
        return;
    va_list args;
    va_start(args, format);
    for (LogOutputCallback callback : *g_LogOutputCallbacks) {
        va_list copy;
        va_copy(copy, args);
        callback(type, format, copy);
        va_end(copy);
    }
    va_end(args);
}

void SetCleanedLogFile(FILE* file)
{
    {
        MutexLock lock(GetLogOutputMutex());
        g_CleanedLogFile = file;
    }
    RegisterLogOutputCallback(WriteCleanedLog);
}

void CleanupLogOutput()
{
    {
        MutexLock lock(GetLogOutputMutex());
        DeleteWithLabel(g_LogOutputCallbacks, kMemLog);
        g_LogOutputCallbacks = nullptr;
        g_CleanedLogFile = nullptr;
    }
    SetLogFilePath("");
}

void SetPlayerLogSettingQuery(PlayerLogSettingQuery query)
{
    g_PlayerLogSettingQuery.store(query, std::memory_order_release);
}
