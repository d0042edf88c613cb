#include "Platform/Win32/CrashHandler.h"

#include "Platform/DbgHelp/DbgHelp.h"

#include "Runtime/Foundation/Threads/ThreadSignalStack.h"
#include "Runtime/Foundation/Utilities/DebuggerAttached.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kErrorLogFlushThreshold = 7168;
constexpr size_t kErrorLogPieceLength = 1024;
constexpr size_t kMaximumStackWords = 2048;
constexpr uint64_t kMegabyte = 1024 * 1024;
// The user half of the x86-64 address space (47 bits).
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

const char* const kIgnoredModules[] = {"iexplore.exe",
                                       "firefox.exe",
                                       "Flash9.ocx",
                                       "ntdll.dll",
                                       "Explorer.EXE",
                                       "QuickTimeH264.qtx",
                                       "wmnetmgr.dll",
                                       "RPCRT4.dll",
                                       "mshtml.dll",
                                       "ieframe.dll",
                                       "dirapi.dll",
                                       "mswsock.dll",
                                       "ole32.dll",
                                       "Download.dll",
                                       "WebHelper.dll",
                                       "AcroIEHelper.dll",
                                       "Shockwave 3d Asset.x32",
                                       "Flash9b.ocx",
                                       "Flash9c.ocx",
                                       "Flash9d.ocx",
                                       "Flash9e.ocx",
                                       "Flash9f.ocx",
                                       "Flash9g.ocx"};

struct ExceptionDescription
{
    uint32_t code;
    const char* text;
};
const ExceptionDescription kExceptionDescriptions[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

std::atomic<CrashHandler*> g_InstalledHandler{nullptr};
// A crash is being handled somewhere in the process.
std::atomic<bool> g_HandlingCrash{false};

// Reads memory that may not be readable: the kernel answers with what it could copy, no fault.
size_t ReadMemory(uint64_t address, void* out, size_t size)
{
    iovec local = {out, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    const ssize_t read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return read > 0 ? static_cast<size_t>(read) : 0;
}

// Gathers error.log's text and writes it whenever much is pending; the pieces are formatted without allocating.
class ErrorLogWriter
{
public:
    ErrorLogWriter(orbel::WindowsFileTool& tool, int handle) : m_Tool(tool), m_Handle(handle) {}

    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_Pending > kErrorLogFlushThreshold)
            Flush();
        char piece[kErrorLogPieceLength + 1];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(piece, sizeof(piece), format, arguments);
        va_end(arguments);
        if (length <= 0)
            return;
        const size_t count = static_cast<size_t>(length) < kErrorLogPieceLength ? length : kErrorLogPieceLength;
        std::memcpy(m_Buffer + m_Pending, piece, count);
        m_Pending += count;
    }

    void Flush()
    {
        uint32_t written = 0;
        if (m_Pending > 0)
            m_Tool.WriteFile(m_Handle, m_Buffer, static_cast<uint32_t>(m_Pending), &written, nullptr);
        m_Pending = 0;
    }

private:
    orbel::WindowsFileTool& m_Tool;
    int m_Handle;
    char m_Buffer[kErrorLogFlushThreshold + kErrorLogPieceLength + 4];
    size_t m_Pending = 0;
};

void AppendLine(const char* text, void* writer)
{
    static_cast<ErrorLogWriter*>(writer)->Append("%s", text);
}

uint64_t RoundUpToMegabytes(uint64_t bytes)
{
    return (bytes + kMegabyte - 1) / kMegabyte;
}

uint64_t ProcessVirtualSize()
{
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128] = {};
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0)
        return 0;
    unsigned long long pages = 0;
    std::sscanf(text, "%llu", &pages);
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void WriteSystemBlock(ErrorLogWriter& log, const char* executablePath, const char* userName, const char* dateText)
{
    log.Append("Error occurred at %s.\r\n", dateText);
    log.Append("%s, run by %s.\r\n", executablePath[0] ? executablePath : "Unknown",
               userName[0] ? userName : "Unknown");
    struct sysinfo system = {};
    sysinfo(&system);
    const uint64_t unit = system.mem_unit ? system.mem_unit : 1;
    const uint64_t total = system.totalram * unit;
    const uint64_t available = (system.freeram + system.bufferram) * unit;
    const uint64_t used = total > available ? total - available : 0;
    log.Append("%d%% memory in use.\r\n", total ? static_cast<int>(used * 100 / total) : 0);
    log.Append("%d MB physical memory [%d MB free].\r\n", static_cast<int>(RoundUpToMegabytes(total)),
               static_cast<int>(RoundUpToMegabytes(available)));
    log.Append("%d MB paging file [%d MB free].\r\n", static_cast<int>(RoundUpToMegabytes(system.totalswap * unit)),
               static_cast<int>(RoundUpToMegabytes(system.freeswap * unit)));
    const uint64_t reserved = ProcessVirtualSize();
    log.Append("%d MB user address space [%d MB free].\r\n", static_cast<int>(RoundUpToMegabytes(kUserAddressSpace)),
               static_cast<int>(RoundUpToMegabytes(kUserAddressSpace - reserved)));
}

void WriteRegisters(ErrorLogWriter& log, const ucontext_t& context)
{
    const greg_t* r = context.uc_mcontext.gregs;
    const auto value = [r](int index) { return static_cast<unsigned long long>(r[index]); };
    // The segment registers are packed into one word: CS in the lowest 16 bits. SS is not saved on x86-64.
    const unsigned long long segments = value(REG_CSGSFS);
    log.Append("\r\nContext:\r\n");
    log.Append("RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", value(REG_RDI), value(REG_RSI),
               value(REG_RAX));
    log.Append("RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", value(REG_RBX), value(REG_RCX),
               value(REG_RDX));
    log.Append("RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%016llx\r\n", value(REG_RIP), value(REG_RBP),
               segments & 0xFFFF);
    log.Append("RFLAGS: 0x%016llx  RSP: 0x%016llx  SegSs: 0x%016llx\r\n", value(REG_EFL), value(REG_RSP), 0ULL);
    log.Append("R8:     0x%016llx  R9:  0x%016llx  R10:   0x%016llx\r\n", value(REG_R8), value(REG_R9), value(REG_R10));
    log.Append("R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", value(REG_R11), value(REG_R12),
               value(REG_R13));
    log.Append("R14:    0x%016llx  R15: 0x%016llx\r\n", value(REG_R14), value(REG_R15));
}

void WriteInstructionBytes(ErrorLogWriter& log, uint64_t address)
{
    log.Append("\r\nBytes at CS:EIP:\r\n");
    unsigned char bytes[16];
    const size_t read = ReadMemory(address, bytes, sizeof(bytes));
    for (size_t index = 0; index < sizeof(bytes); ++index) {
        if (index < read)
            log.Append("%02x ", bytes[index]);
        else
            log.Append("?? ");
    }
}

void WriteStack(ErrorLogWriter& log, uint64_t stackPointer)
{
    log.Append("\r\n\r\nStack:\r\n");
    static uint32_t words[kMaximumStackWords];
    const uint64_t base = GetThreadStackBase();
    // A thread the engine did not start has no recorded end: its words are read up to the first unreadable one.
    uint64_t wanted = kMaximumStackWords;
    if (base > stackPointer && (base - stackPointer) / sizeof(uint32_t) < wanted)
        wanted = (base - stackPointer) / sizeof(uint32_t);
    const size_t read = ReadMemory(stackPointer, words, wanted * sizeof(uint32_t)) / sizeof(uint32_t);
    FormatStackWords(words, read, stackPointer, &AppendLine, &log);
    if (base != 0 && read < wanted)
        log.Append("Exception encountered during stack dump.\r\n");
    else
        log.Append("\r\n");
}

struct ModuleListing
{
    ErrorLogWriter* log;
    const char* executablePath;
    int number;
};

int WriteModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleListing& listing = *static_cast<ModuleListing*>(data);
    const char* path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : nullptr;
    if (!path && listing.number == 0)
        path = listing.executablePath;
    uint64_t base = 0;
    uint64_t size = 0;
    // A module needs a file name (the kernel's shared page has none) and something loaded.
    if (!path || !*path || !GetLoadedImageExtent(*info, base, size))
        return 0;
    ErrorLogWriter& log = *listing.log;
    log.Append("Module %d\r\n", ++listing.number);
    log.Append("%s\r\n", path);
    log.Append("Image Base: 0x%016" PRIx64 "  Image Size: 0x%08" PRIx64 "\r\n", base, size);
    struct stat status = {};
    char fileTime[64] = "";
    long long fileSize = 0;
    if (stat(path, &status) == 0) {
        fileSize = status.st_size;
        FormatCrashDateText(status.st_mtime, fileTime, sizeof(fileTime));
    }
    log.Append("File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime);
    // ELF files carry no version resource.
    log.Append("Version:\r\n");
    log.Append("   Company:    \r\n");
    log.Append("   Product:    \r\n");
    log.Append("   FileDesc:   \r\n");
    log.Append("   FileVer:    0.0.0.0\r\n");
    log.Append("   ProdVer:    0.0.0.0\r\n");
    log.Append("\r\n");
    return 0;
}

void WriteText(int handle, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(handle, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

bool IsIgnoredModule(const char* name)
{
    for (const char* ignored : kIgnoredModules) {
        if (strcasecmp(ignored, name) == 0)
            return true;
    }
    return false;
}

void FaultingModuleName(const void* address, char* out, size_t size)
{
    Dl_info info = {};
    if (address && dladdr(address, &info) != 0 && info.dli_fname && *info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        std::snprintf(out, size, "%s", slash ? slash + 1 : info.dli_fname);
        return;
    }
    std::snprintf(out, size, "Unknown");
}

long CrashHandlerFilter(EXCEPTION_POINTERS* pointers)
{
    CrashHandler* handler = g_InstalledHandler.load(std::memory_order_acquire);
    if (!pointers || !pointers->ExceptionRecord || pointers->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT ||
        !handler || orbel::GetDefaultExecutionEnvironment().IsDebuggerAttached())
        return 0;
    return handler->ProcessCrash(pointers) ? 1 : 0;
}
} // namespace

struct CrashHandler::State
{
    struct AttachedFile
    {
        EngineString path;
        EngineString description;
        EngineString text;
    };

    EngineString reportName;
    EngineString applicationName;
    EngineString applicationInformation;
    bool silent = false;
    CrashCallback callback = nullptr;
    std::vector<AttachedFile> attachedFiles;
    std::vector<EngineString> extraPaths;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
    EngineString folderName;
    EngineString folderPath;
    EngineString errorLogPath;
    orbel::ExecutionEnvironment* environment = nullptr;
    orbel::CrashReporter* reporter = nullptr;
    orbel::WindowsFileTool* fileTool = nullptr;
    bool handling = false;
    // Known before any crash: the crash itself asks the system nothing that may allocate or lock.
    char executablePath[4096] = {};
    char userName[256] = {};
};

bool orbel::DefaultExecutionEnvironment::IsDebuggerAttached()
{
    return ::IsDebuggerAttached();
}

int orbel::detail::WindowsFileToolImpl::CreateFile(const char* path, uint32_t access, uint32_t, void*,
                                                   uint32_t creationDisposition, uint32_t, int)
{
    if (!path || !(access & kGenericWrite) || creationDisposition != kCreateAlways)
        return -1;
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool orbel::detail::WindowsFileToolImpl::WriteFile(int handle, const void* bytes, uint32_t count, uint32_t* written,
                                                   void*)
{
    const char* next = static_cast<const char*>(bytes);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t result = write(handle, next + done, count - done);
        if (result <= 0)
            break;
        done += static_cast<uint32_t>(result);
    }
    if (written)
        *written = done;
    return done == count;
}

bool orbel::detail::WindowsFileToolImpl::DeleteFile(const char* path)
{
    return path && unlink(path) == 0;
}

bool orbel::detail::WindowsFileToolImpl::CreateDirectory(const char* path, void*)
{
    return path && mkdir(path, 0700) == 0;
}

bool orbel::detail::WindowsFileToolImpl::RemoveDirectory(const char* path)
{
    return path && rmdir(path) == 0;
}

orbel::ExecutionEnvironment& orbel::GetDefaultExecutionEnvironment()
{
    static DefaultExecutionEnvironment environment;
    return environment;
}

orbel::CrashReporter& orbel::GetDefaultCrashReporter()
{
    static DefaultCrashReporter reporter;
    return reporter;
}

orbel::WindowsFileTool& orbel::GetDefaultWindowsFileTool()
{
    // Never destroyed: a crash during the exit handlers still writes its report.
    alignas(detail::WindowsFileToolImpl) static unsigned char storage[sizeof(detail::WindowsFileToolImpl)];
    static WindowsFileTool* tool = new (storage) detail::WindowsFileToolImpl();
    return *tool;
}

void FormatCrashDateText(time_t time, char* out, size_t size)
{
    tm local = {};
    localtime_r(&time, &local);
    std::snprintf(out, size, "%d-%02d-%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec & ~1);
}

const char* DescribeExceptionCode(uint32_t code)
{
    for (const ExceptionDescription& description : kExceptionDescriptions) {
        if (description.code == code)
            return description.text;
    }
    return "an Unknown exception type";
}

void FormatStackWords(const uint32_t* words, size_t count, uint64_t firstAddress,
                      void (*write)(const char* text, void* user), void* user)
{
    constexpr size_t kWordsPerLine = 4;
    for (size_t first = 0; first < count; first += kWordsPerLine) {
        const size_t inLine = count - first < kWordsPerLine ? count - first : kWordsPerLine;
        char line[160];
        int length = std::snprintf(line, sizeof(line), "0x%016" PRIx64 ": ", firstAddress + first * sizeof(uint32_t));
        for (size_t index = 0; index < inLine; ++index)
            length += std::snprintf(line + length, sizeof(line) - length, "%08x ", words[first + index]);
        for (size_t missing = inLine; missing < kWordsPerLine; ++missing)
            length += std::snprintf(line + length, sizeof(line) - length, "         ");
        for (size_t index = 0; index < inLine; ++index) {
            for (int byte = 0; byte < 4; ++byte) {
                const unsigned char character = static_cast<unsigned char>(words[first + index] >> (byte * 8));
                line[length++] = character < 32 || character == 127 ? '.' : static_cast<char>(character);
            }
        }
        std::snprintf(line + length, sizeof(line) - length, "\r\n");
        write(line, user);
    }
}

CrashHandler* CrashHandler::Create(const char* reportName, const char* applicationName,
                                   const char* applicationInformation, const char* baseFolder)
{
    CrashHandler* handler = new CrashHandler();
    State* state = new State();
    handler->m_State = state;
    state->reportName = reportName ? reportName : "";
    state->applicationName = applicationName ? applicationName : "";
    state->applicationInformation = applicationInformation ? applicationInformation : "";
    state->environment = &orbel::GetDefaultExecutionEnvironment();
    state->reporter = &orbel::GetDefaultCrashReporter();
    state->fileTool = &orbel::GetDefaultWindowsFileTool();
    char dateText[64];
    FormatCrashDateText(time(nullptr), dateText, sizeof(dateText));
    if (state->reportName.empty()) {
        state->folderName = EngineString("Crash_") + dateText;
        state->folderPath = EngineString(baseFolder ? baseFolder : ".") + "/" + state->folderName + "/";
    } else {
        // A report to send goes to a private folder of its own in the temporary folder.
        char pattern[] = "/tmp/crash_XXXXXX";
        const char* made = mkdtemp(pattern);
        state->folderPath = EngineString(made ? made : pattern) + "/";
        state->folderName = made ? std::strrchr(made, '/') + 1 : "";
    }
    state->errorLogPath = state->folderPath + "error.log";
    const ssize_t length = readlink("/proc/self/exe", state->executablePath, sizeof(state->executablePath) - 1);
    state->executablePath[length > 0 ? length : 0] = '\0';
    passwd record;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &record, buffer, sizeof(buffer), &found) == 0 && found)
        std::snprintf(state->userName, sizeof(state->userName), "%s", found->pw_name);
    return handler;
}

CrashHandler::~CrashHandler()
{
    Remove();
}

void CrashHandler::SetCrashCallback(CrashCallback callback, bool silent)
{
    m_State->callback = callback;
    m_State->silent = silent;
}

void CrashHandler::AddFile(const char* path, const char* description)
{
    State::AttachedFile file{path ? path : "", description ? description : "", ""};
    file.text = file.path + "|" + file.description;
    m_State->attachedFiles.push_back(file);
}

void CrashHandler::SetServices(orbel::ExecutionEnvironment* environment, orbel::CrashReporter* reporter,
                               orbel::WindowsFileTool* fileTool)
{
    m_State->environment = environment ? environment : &orbel::GetDefaultExecutionEnvironment();
    m_State->reporter = reporter ? reporter : &orbel::GetDefaultCrashReporter();
    m_State->fileTool = fileTool ? fileTool : &orbel::GetDefaultWindowsFileTool();
}

bool CrashHandler::Install()
{
    CrashHandler* expected = nullptr;
    if (!g_InstalledHandler.compare_exchange_strong(expected, this))
        return expected == this;
    m_State->previousFilter = SetUnhandledExceptionFilter(&CrashHandlerFilter);
    return true;
}

bool CrashHandler::IsInstalled() const
{
    return g_InstalledHandler.load(std::memory_order_acquire) == this;
}

bool CrashHandler::HandleCrash(EXCEPTION_POINTERS* pointers)
{
    if (!m_State || m_State->environment->IsDebuggerAttached())
        return false;
    return ProcessCrash(pointers);
}

bool CrashHandler::ProcessCrash(EXCEPTION_POINTERS* pointers)
{
    if (!m_State || m_State->handling || g_HandlingCrash.exchange(true))
        return false;
    State& state = *m_State;
    state.handling = true;
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const ucontext_t* context = pointers ? pointers->ContextRecord : nullptr;
    const uint64_t instruction = context ? static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP])
                                         : reinterpret_cast<uint64_t>(record ? record->ExceptionAddress : nullptr);
    char moduleName[256];
    FaultingModuleName(reinterpret_cast<const void*>(instruction), moduleName, sizeof(moduleName));
    if (IsIgnoredModule(moduleName))
        return false;

    orbel::WindowsFileTool& files = *state.fileTool;
    orbel::CrashReporter& reporter = *state.reporter;
    files.CreateDirectory(state.folderPath.c_str(), nullptr);
    if (state.callback)
        state.callback(state.folderPath.c_str());
    reporter.SetProperty("AppName", state.applicationName.c_str());
    reporter.SetProperty("Info", state.applicationInformation.c_str());
    reporter.SetProperty("FilesPath", state.folderPath.c_str());
    const int handle = files.CreateFile(state.errorLogPath.c_str(), orbel::WindowsFileTool::kGenericWrite, 0, nullptr,
                                        orbel::WindowsFileTool::kCreateAlways, 0, -1);
    if (handle < 0) {
        files.RemoveDirectory(state.folderPath.c_str());
        return false;
    }
    reporter.AttachFile("Error log", state.errorLogPath.c_str());

    // Static: the log's buffer is too large for a signal stack, and only one crash is ever written.
    alignas(ErrorLogWriter) static unsigned char writerStorage[sizeof(ErrorLogWriter)];
    ErrorLogWriter& log = *new (writerStorage) ErrorLogWriter(files, handle);
    const uint32_t code = record ? record->ExceptionCode : kUnknownExceptionCode;
    log.Append("%s [version: %s]\r\n\r\n", state.applicationName.c_str(), state.applicationInformation.c_str());
    const unsigned codeSegment =
        context ? static_cast<unsigned>(static_cast<uint64_t>(context->uc_mcontext.gregs[REG_CSGSFS]) & 0xFFFF) : 0;
    log.Append("%s caused %s (0x%08x)\r\n  in module %s at %04x:%016" PRIx64 ".\r\n\r\n", moduleName,
               DescribeExceptionCode(code), code, moduleName, codeSegment, instruction);
    char dateText[64];
    FormatCrashDateText(time(nullptr), dateText, sizeof(dateText));
    WriteSystemBlock(log, state.executablePath, state.userName, dateText);
    reporter.SetProperty("Time", dateText);
    if (record && code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        log.Append("%s location %016" PRIx64 " caused an access violation.\r\n",
                   record->ExceptionInformation[0] ? "Write to" : "Read from", record->ExceptionInformation[1]);
    if (context) {
        WriteRegisters(log, *context);
        WriteInstructionBytes(log, instruction);
        WriteStack(log, static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RSP]));
    }
    ModuleListing listing = {&log, state.executablePath, 0};
    dl_iterate_phdr(&WriteModule, &listing);
    log.Append("\r\n== [end of %s] ==\r\n", "error.log");
    log.Flush();
    fsync(handle);
    close(handle);

    for (const State::AttachedFile& file : state.attachedFiles)
        reporter.AttachFile(file.description.c_str(), file.path.c_str());
    for (size_t index = 0; index < state.extraPaths.size(); ++index) {
        char key[16];
        std::snprintf(key, sizeof(key), "Delete%02d", static_cast<int>(index + 1));
        reporter.SetProperty(key, state.extraPaths[index].c_str());
    }
    if (!state.reportName.empty()) {
        if (!reporter.Send(nullptr)) {
            files.DeleteFile(state.errorLogPath.c_str());
            files.RemoveDirectory(state.folderPath.c_str());
            g_HandlingCrash.store(false);
            return false;
        }
    } else if (!state.silent) {
        // No message box can be trusted in a crashing process: the message goes to standard error.
        char message[2048];
        std::snprintf(message, sizeof(message),
                      "Oops!\nThe game crashed.\nThe crash report folder named \"%s\" next to game executable.\nIt "
                      "would be great if you'd send it to the developer of the game!\n",
                      state.folderName.c_str());
        WriteText(STDERR_FILENO, message);
    }
    g_HandlingCrash.store(false);
    return true;
}

void CrashHandler::Remove()
{
    if (!m_State)
        return;
    CrashHandler* expected = this;
    if (g_InstalledHandler.compare_exchange_strong(expected, nullptr))
        SetUnhandledExceptionFilter(m_State->previousFilter);
    delete m_State;
    m_State = nullptr;
}

const char* CrashHandler::GetFolderName() const
{
    return m_State ? m_State->folderName.c_str() : "";
}

const char* CrashHandler::GetFolderPath() const
{
    return m_State ? m_State->folderPath.c_str() : "";
}

const char* CrashHandler::GetErrorLogPath() const
{
    return m_State ? m_State->errorLogPath.c_str() : "";
}

CrashHandler* GetInstalledCrashHandler()
{
    return g_InstalledHandler.load(std::memory_order_acquire);
}
