#pragma once

// Symbol, module and stack services of this process in the shape of the Windows debugging library and its
// tool-help module list: the stack walker calls these and nothing else. Modules are listed through
// dl_iterate_phdr, symbols, source files and lines are looked up through elfutils' libdw, names are demangled by
// the C++ run-time library and frames captured by glibc's backtrace. One symbol handler serves the process (the
// process handle of the Windows calls has no counterpart). No engine code is used here.

#include <cstddef>
#include <cstdint>

constexpr uint32_t SYMOPT_LOAD_LINES = 0x10;
constexpr uint32_t SYMOPT_FAIL_CRITICAL_ERRORS = 0x200;
constexpr uint32_t UNDNAME_COMPLETE = 0x0;
constexpr uint32_t UNDNAME_NAME_ONLY = 0x1000;
constexpr uint32_t TH32CS_SNAPMODULE = 0x8;

// Error codes of the failed calls (SymGetLastError).
constexpr uint32_t kDbgErrorNotEnoughMemory = 8;
constexpr uint32_t kDbgErrorModNotFound = 126;
constexpr uint32_t kDbgErrorInvalidAddress = 487;
constexpr uint32_t kDbgErrorDllInitFailed = 1114;

// What a module offers for symbols: DWARF debug information counts as a program database, a full ELF symbol table
// as COFF symbols, the dynamic symbols alone as exports.
enum SYM_TYPE
{
    SymNone = 0,
    SymCoff,
    SymCv,
    SymPdb,
    SymExport,
    SymDeferred,
    SymSym,
    SymDia,
    SymVirtual
};

constexpr size_t kDbgNameLength = 2048;
constexpr size_t kDbgPathLength = 4096;

struct MODULEENTRY32
{
    uint64_t modBaseAddr;
    uint64_t modBaseSize;
    char szModule[256];
    char szExePath[kDbgPathLength];
};

struct IMAGEHLP_MODULE64
{
    uint64_t BaseOfImage;
    uint64_t ImageSize;
    SYM_TYPE SymType;
    char ModuleName[256];
    char ImageName[kDbgPathLength];
    char LoadedImageName[kDbgPathLength];
    // The separate debug-information file, empty when the information is in the image itself or absent.
    char LoadedPdbName[kDbgPathLength];
};

struct IMAGEHLP_SYMBOL64
{
    uint64_t Address;
    uint64_t Size;
    char Name[kDbgNameLength];
};

struct IMAGEHLP_LINE64
{
    uint64_t Address;
    uint32_t LineNumber;
    char FileName[kDbgPathLength];
};

// The error code of the last failed call of this thread.
uint32_t SymGetLastError();
void SymSetLastError(uint32_t code);

// Starts the process's symbol handler with a search path for separate debug files (may be null; entries
// separated by ';'). Modules come through SymLoadModule64. Further calls share the handler (their path is not
// used); it ends with the last SymCleanup.
bool SymInitialize(const char* searchPath);
bool SymCleanup();
uint32_t SymGetOptions();
uint32_t SymSetOptions(uint32_t options);
bool SymGetSearchPath(char* out, size_t size);

// Makes a module's symbols known: its image file, a short name, its lowest address and its size. Returns the
// base, or 0 on failure. A module already known at that base answers its base again.
uint64_t SymLoadModule64(const char* imagePath, const char* moduleName, uint64_t base, uint64_t size);
// The known module holding the address.
bool SymGetModuleInfo64(uint64_t address, IMAGEHLP_MODULE64* info);
uint64_t SymGetModuleBase64(uint64_t address);
// The symbol whose range holds the address (a symbol without a size only when it is the one right below). The
// name is the decorated (mangled) one.
bool SymGetSymFromAddr64(uint64_t address, uint64_t* displacement, IMAGEHLP_SYMBOL64* symbol);
bool SymGetLineFromAddr64(uint64_t address, uint32_t* displacement, IMAGEHLP_LINE64* line);
// Demangles a name into out (cut to size); UNDNAME_NAME_ONLY drops the parameter list and what follows it, also from
// a name demangled before. A name that is not mangled is copied. Returns the length written.
size_t UnDecorateSymbolName(const char* name, char* out, size_t size, uint32_t flags);

// Tool help: a snapshot of the modules loaded in this process (the process ID must be this process's).
struct ModuleSnapshot;
ModuleSnapshot* CreateToolhelp32Snapshot(uint32_t flags, int processID);
bool Module32First(ModuleSnapshot* snapshot, MODULEENTRY32* entry);
bool Module32Next(ModuleSnapshot* snapshot, MODULEENTRY32* entry);
void CloseToolhelp32Snapshot(ModuleSnapshot* snapshot);
// A count that grows whenever a module is loaded or unloaded: a module list taken at the same count is current.
uint64_t GetModuleListGeneration();
// The address range a module's loadable segments span, from one dl_iterate_phdr entry; false when it loads nothing.
// Safe in a signal handler (reads only the entry).
bool GetLoadedImageExtent(const struct dl_phdr_info& info, uint64_t& base, uint64_t& size);

// The return addresses of the calling thread, innermost first, after skipping the given number of frames (this
// function's own frame is never included). Returns the count stored.
int CaptureStackBackTrace(int framesToSkip, int maximumFrames, void** frames);
