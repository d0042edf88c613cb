#pragma once

#include "Platform/Win32/CrashHandling.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

// The crash reporter: on a crash it writes a folder "Crash_<date>" beside the executable with "error.log" (the
// exception, the machine, the registers, the stack words and the loaded modules), lets the player's callback add
// the log, and tells the user where it is. Nothing is sent anywhere and no minidump is written. The folder is
// private to the user (0700, files 0600): the log and the stack may hold personal data.

namespace orbel {
class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerAttached() = 0;
    virtual ~ExecutionEnvironment() = default;
};

class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    // A tracer (a debugger, strace) counts as attached.
    bool IsDebuggerAttached() override;
};

class CrashReporter
{
public:
    virtual void SetProperty(const char* key, const char* value) = 0;
    virtual void AttachFile(const char* description, const char* path) = 0;
    virtual bool Send(EngineString* outText) = 0;
    virtual ~CrashReporter() = default;
};

// Keeps nothing and sends nothing.
class DefaultCrashReporter : public CrashReporter
{
public:
    void SetProperty(const char*, const char*) override {}
    void AttachFile(const char*, const char*) override {}
    bool Send(EngineString*) override { return true; }
};

// File calls on UTF-8 paths; handles are file descriptors, -1 for none.
class WindowsFileTool
{
public:
    static constexpr uint32_t kGenericWrite = 0x40000000;
    static constexpr uint32_t kCreateAlways = 2;
    virtual int CreateFile(const char* path, uint32_t access, uint32_t shareMode, void* security,
                           uint32_t creationDisposition, uint32_t flags, int templateFile) = 0;
    virtual bool WriteFile(int handle, const void* bytes, uint32_t count, uint32_t* written, void* overlapped) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    virtual bool CreateDirectory(const char* path, void* security) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual ~WindowsFileTool() = default;
};

namespace detail {
// Creates only new folders (0700) and files (0600, never through a link), and writes with write(2).
class WindowsFileToolImpl : public WindowsFileTool
{
public:
    int CreateFile(const char* path, uint32_t access, uint32_t shareMode, void* security, uint32_t creationDisposition,
                   uint32_t flags, int templateFile) override;
    bool WriteFile(int handle, const void* bytes, uint32_t count, uint32_t* written, void* overlapped) override;
    bool DeleteFile(const char* path) override;
    bool CreateDirectory(const char* path, void* security) override;
    bool RemoveDirectory(const char* path) override;
};
} // namespace detail

ExecutionEnvironment& GetDefaultExecutionEnvironment();
CrashReporter& GetDefaultCrashReporter();
WindowsFileTool& GetDefaultWindowsFileTool();
} // namespace orbel

class CrashHandler
{
public:
    using CrashCallback = void (*)(const char* folderPath);
    struct State;

    // No report name: the folder is "<base folder>/Crash_<date of now>/". With one, a folder in the temporary
    // folder named after a new GUID, handed to the reporter's Send.
    static CrashHandler* Create(const char* reportName, const char* applicationName, const char* applicationInformation,
                                const char* baseFolder);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool silent);
    void AddFile(const char* path, const char* description);
    // Replaces the services (tests); the defaults are the process-wide ones.
    void SetServices(orbel::ExecutionEnvironment* environment, orbel::CrashReporter* reporter,
                     orbel::WindowsFileTool* fileTool);

    bool Install();
    bool IsInstalled() const;
    // False with a debugger attached, else ProcessCrash.
    bool HandleCrash(EXCEPTION_POINTERS* pointers);
    // Writes the report of the first crash; false for later ones, for ignored modules and when error.log cannot
    // be made.
    bool ProcessCrash(EXCEPTION_POINTERS* pointers);
    // Puts the previous filter back when installed.
    void Remove();

    const char* GetFolderName() const;
    const char* GetFolderPath() const;
    const char* GetErrorLogPath() const;

private:
    CrashHandler() = default;
    State* m_State = nullptr;
};

CrashHandler* GetInstalledCrashHandler();

// "%d-%02d-%02d_%02d%02d%02d" of the local time, seconds rounded down to even as in the DOS date-time form.
void FormatCrashDateText(time_t time, char* out, size_t size);
// "an Access Violation" and the like; "an Unknown exception type" for other codes.
const char* DescribeExceptionCode(uint32_t code);
// The stack section's lines: four 32-bit words to a line after the first word's address, a short last line
// padded with nine blanks per missing word, then the words' bytes as characters. Each line goes to the writer.
void FormatStackWords(const uint32_t* words, size_t count, uint64_t firstAddress,
                      void (*write)(const char* text, void* user), void* user);
