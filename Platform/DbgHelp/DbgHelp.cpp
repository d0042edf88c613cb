#include "Platform/DbgHelp/DbgHelp.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

namespace {
thread_local uint32_t t_LastError = 0;

// The process's one symbol handler; modules are reported to libdw one by one.
struct SymbolHandler
{
    Dwfl* dwfl = nullptr;
    // Walkers share the handler: it ends with the last SymCleanup.
    int users = 0;
    uint32_t options = 0;
    char searchPath[kDbgPathLength] = {};
    // libdw reads the path through this pointer while the handler lives.
    char* debugInfoPath = nullptr;
    Dwfl_Callbacks callbacks = {};
};
SymbolHandler g_Handler;

// Separate debug files are looked for on this machine only, by build ID: the standard search falls back to
// downloading them from the debug-info servers the environment names, and a stack trace never reaches the network.
int FindLocalDebugInfo(Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr base,
                       const char* fileName, const char* debugLink, GElf_Word crc, char** debugInfoFileName)
{
    return dwfl_build_id_find_debuginfo(module, userData, moduleName, base, fileName, debugLink, crc,
                                        debugInfoFileName);
}

// What the handler keeps per module: its symbol kind and its functions sorted by address, built when the module is
// loaded, so that a lookup is a binary search (libdw's own walks the whole table) and allocates nothing.
struct ModuleFunction
{
    uint64_t address;
    uint64_t size;
    const char* name;
};

struct ModuleSymbols
{
    SYM_TYPE type;
    ModuleFunction* functions;
    size_t count;
};

bool Fail(uint32_t code)
{
    t_LastError = code;
    return false;
}

// As much of the text as fits, always terminated.
void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    std::memcpy(out, text ? text : "", length);
    out[length] = '\0';
}

Dwfl_Module* ModuleAt(uint64_t address)
{
    if (!g_Handler.dwfl)
        return nullptr;
    return dwfl_addrmodule(g_Handler.dwfl, static_cast<Dwarf_Addr>(address));
}

SYM_TYPE SymbolTypeOf(Dwfl_Module* module)
{
    Dwarf_Addr bias = 0;
    if (dwfl_module_getdwarf(module, &bias))
        return SymPdb;
    const int count = dwfl_module_getsymtab(module);
    if (count <= 0)
        return SymNone;
    // The full table carries local symbols (the first entries after the null symbol); the dynamic one only exports.
    Elf* elf = dwfl_module_getelf(module, &bias);
    Elf_Scn* section = nullptr;
    while (elf && (section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) && header.sh_type == SHT_SYMTAB)
            return SymCoff;
    }
    return SymExport;
}

// Path separators of the search path: ';' here as in the Windows form, ':' for libdw.
char* ToDebugInfoPath(const char* searchPath)
{
    const char* defaults = "+:.debug:/usr/lib/debug";
    const size_t length = std::strlen(defaults) + (searchPath ? std::strlen(searchPath) + 1 : 0) + 1;
    char* path = static_cast<char*>(std::malloc(length));
    if (!path)
        return nullptr;
    std::snprintf(path, length, "%s%s%s", defaults, searchPath && *searchPath ? ":" : "", searchPath ? searchPath : "");
    for (char* character = path; *character; ++character) {
        if (*character == ';')
            *character = ':';
    }
    return path;
}

ModuleSymbols* BuildModuleSymbols(Dwfl_Module* module)
{
    ModuleSymbols* symbols = static_cast<ModuleSymbols*>(std::calloc(1, sizeof(ModuleSymbols)));
    if (!symbols)
        return nullptr;
    symbols->type = SymbolTypeOf(module);
    const int count = dwfl_module_getsymtab(module);
    if (count > 0)
        symbols->functions = static_cast<ModuleFunction*>(std::malloc(sizeof(ModuleFunction) * count));
    for (int index = 1; symbols->functions && index < count; ++index) {
        GElf_Sym symbol;
        GElf_Addr address = 0;
        const char* name = dwfl_module_getsym_info(module, index, &symbol, &address, nullptr, nullptr, nullptr);
        if (!name || !*name || GELF_ST_TYPE(symbol.st_info) != STT_FUNC || address == 0)
            continue;
        symbols->functions[symbols->count++] = {address, symbol.st_size, name};
    }
    std::sort(symbols->functions, symbols->functions + symbols->count,
              [](const ModuleFunction& one, const ModuleFunction& other) { return one.address < other.address; });
    return symbols;
}

// The module's kept symbols; built now for a module that has none yet.
ModuleSymbols* SymbolsOf(Dwfl_Module* module)
{
    void** userData = nullptr;
    dwfl_module_info(module, &userData, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!userData)
        return nullptr;
    if (!*userData)
        *userData = BuildModuleSymbols(module);
    return static_cast<ModuleSymbols*>(*userData);
}

int FreeModuleSymbols(Dwfl_Module*, void** userData, const char*, Dwarf_Addr, void*)
{
    if (ModuleSymbols* symbols = static_cast<ModuleSymbols*>(*userData)) {
        std::free(symbols->functions);
        std::free(symbols);
        *userData = nullptr;
    }
    return DWARF_CB_OK;
}

// The function holding the address: among the functions starting closest below it (aliases share a start), one
// whose size reaches it, or one without a size.
const ModuleFunction* FindFunction(const ModuleSymbols& symbols, uint64_t address)
{
    const ModuleFunction* begin = symbols.functions;
    const ModuleFunction* above =
        std::upper_bound(begin, begin + symbols.count, address,
                         [](uint64_t value, const ModuleFunction& function) { return value < function.address; });
    if (above == begin)
        return nullptr;
    const uint64_t start = (above - 1)->address;
    for (const ModuleFunction* candidate = above; candidate != begin && (candidate - 1)->address == start;) {
        --candidate;
        if (candidate->size == 0 || address < candidate->address + candidate->size)
            return candidate;
    }
    return nullptr;
}

struct ModuleSnapshotEntry
{
    uint64_t base;
    uint64_t size;
    char path[kDbgPathLength];
};
} // namespace

struct ModuleSnapshot
{
    ModuleSnapshotEntry* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    size_t next = 0;
};

uint32_t SymGetLastError()
{
    return t_LastError;
}

void SymSetLastError(uint32_t code)
{
    t_LastError = code;
}

bool SymInitialize(const char* searchPath)
{
    if (g_Handler.dwfl) {
        ++g_Handler.users;
        return true;
    }
    g_Handler.debugInfoPath = ToDebugInfoPath(searchPath);
    if (!g_Handler.debugInfoPath)
        return Fail(kDbgErrorNotEnoughMemory);
    g_Handler.callbacks.find_elf = dwfl_linux_proc_find_elf;
    g_Handler.callbacks.find_debuginfo = FindLocalDebugInfo;
    g_Handler.callbacks.debuginfo_path = &g_Handler.debugInfoPath;
    g_Handler.dwfl = dwfl_begin(&g_Handler.callbacks);
    if (!g_Handler.dwfl) {
        std::free(g_Handler.debugInfoPath);
        g_Handler.debugInfoPath = nullptr;
        return Fail(kDbgErrorDllInitFailed);
    }
    dwfl_report_begin(g_Handler.dwfl);
    dwfl_report_end(g_Handler.dwfl, nullptr, nullptr);
    CopyText(g_Handler.searchPath, sizeof(g_Handler.searchPath), searchPath);
    g_Handler.users = 1;
    return true;
}

bool SymCleanup()
{
    if (!g_Handler.dwfl)
        return Fail(kDbgErrorDllInitFailed);
    if (--g_Handler.users > 0)
        return true;
    dwfl_getmodules(g_Handler.dwfl, &FreeModuleSymbols, nullptr, 0);
    dwfl_end(g_Handler.dwfl);
    std::free(g_Handler.debugInfoPath);
    g_Handler = SymbolHandler();
    return true;
}

uint32_t SymGetOptions()
{
    return g_Handler.options;
}

uint32_t SymSetOptions(uint32_t options)
{
    g_Handler.options = options;
    return options;
}

bool SymGetSearchPath(char* out, size_t size)
{
    if (!g_Handler.dwfl)
        return Fail(kDbgErrorDllInitFailed);
    CopyText(out, size, g_Handler.searchPath);
    return true;
}

uint64_t SymLoadModule64(const char* imagePath, const char* moduleName, uint64_t base, uint64_t size)
{
    if (!g_Handler.dwfl) {
        Fail(kDbgErrorDllInitFailed);
        return 0;
    }
    if (Dwfl_Module* known = ModuleAt(base)) {
        Dwarf_Addr start = 0;
        dwfl_module_info(known, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
        return start;
    }
    if (!imagePath || !*imagePath || size == 0 || access(imagePath, R_OK) != 0) {
        Fail(kDbgErrorModNotFound);
        return 0;
    }
    // The reported address is the load bias: the module's lowest address less its first segment's address, which
    // the image itself knows.
    dwfl_report_begin_add(g_Handler.dwfl);
    Dwfl_Module* module = dwfl_report_elf(g_Handler.dwfl, moduleName && *moduleName ? moduleName : imagePath, imagePath,
                                          -1, static_cast<GElf_Addr>(base), true);
    dwfl_report_end(g_Handler.dwfl, nullptr, nullptr);
    if (!module) {
        Fail(kDbgErrorModNotFound);
        return 0;
    }
    SymbolsOf(module);
    return base;
}

bool SymGetModuleInfo64(uint64_t address, IMAGEHLP_MODULE64* info)
{
    Dwfl_Module* module = ModuleAt(address);
    if (!module)
        return Fail(g_Handler.dwfl ? kDbgErrorModNotFound : kDbgErrorDllInitFailed);
    Dwarf_Addr start = 0;
    Dwarf_Addr end = 0;
    const char* mainFile = nullptr;
    const char* debugFile = nullptr;
    const char* name = dwfl_module_info(module, nullptr, &start, &end, nullptr, nullptr, &mainFile, &debugFile);
    info->BaseOfImage = start;
    info->ImageSize = end - start;
    const ModuleSymbols* symbols = SymbolsOf(module);
    info->SymType = symbols ? symbols->type : SymNone;
    // The symbol type asks libdw for the files, which fills in their names.
    dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, &debugFile);
    const char* shortName = name ? std::strrchr(name, '/') : nullptr;
    CopyText(info->ModuleName, sizeof(info->ModuleName), shortName ? shortName + 1 : name);
    CopyText(info->ImageName, sizeof(info->ImageName), mainFile ? mainFile : name);
    CopyText(info->LoadedImageName, sizeof(info->LoadedImageName), mainFile ? mainFile : name);
    const bool separateDebugFile = debugFile && mainFile && std::strcmp(debugFile, mainFile) != 0;
    CopyText(info->LoadedPdbName, sizeof(info->LoadedPdbName), separateDebugFile ? debugFile : "");
    return true;
}

uint64_t SymGetModuleBase64(uint64_t address)
{
    Dwfl_Module* module = ModuleAt(address);
    if (!module) {
        Fail(kDbgErrorModNotFound);
        return 0;
    }
    Dwarf_Addr start = 0;
    dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    return start;
}

bool SymGetSymFromAddr64(uint64_t address, uint64_t* displacement, IMAGEHLP_SYMBOL64* symbol)
{
    Dwfl_Module* module = ModuleAt(address);
    if (!module)
        return Fail(g_Handler.dwfl ? kDbgErrorModNotFound : kDbgErrorDllInitFailed);
    const ModuleSymbols* symbols = SymbolsOf(module);
    if (!symbols)
        return Fail(kDbgErrorNotEnoughMemory);
    // A stripped module's hidden function must not take the name of the exported function below it.
    const ModuleFunction* found = FindFunction(*symbols, address);
    if (!found)
        return Fail(kDbgErrorInvalidAddress);
    symbol->Address = found->address;
    symbol->Size = found->size;
    CopyText(symbol->Name, sizeof(symbol->Name), found->name);
    if (displacement)
        *displacement = address - found->address;
    return true;
}

bool SymGetLineFromAddr64(uint64_t address, uint32_t* displacement, IMAGEHLP_LINE64* line)
{
    Dwfl_Module* module = ModuleAt(address);
    if (!module)
        return Fail(g_Handler.dwfl ? kDbgErrorModNotFound : kDbgErrorDllInitFailed);
    Dwfl_Line* found = dwfl_module_getsrc(module, static_cast<Dwarf_Addr>(address));
    if (!found)
        return Fail(kDbgErrorInvalidAddress);
    Dwarf_Addr lineAddress = 0;
    int lineNumber = 0;
    const char* file = dwfl_lineinfo(found, &lineAddress, &lineNumber, nullptr, nullptr, nullptr);
    if (!file || lineNumber <= 0)
        return Fail(kDbgErrorInvalidAddress);
    line->Address = lineAddress;
    line->LineNumber = static_cast<uint32_t>(lineNumber);
    CopyText(line->FileName, sizeof(line->FileName), file);
    if (displacement)
        *displacement = static_cast<uint32_t>(address - lineAddress);
    return true;
}

size_t UnDecorateSymbolName(const char* name, char* out, size_t size, uint32_t flags)
{
    if (!name || !out || size == 0)
        return 0;
    int status = 0;
    char* demangled = name[0] == '_' && name[1] == 'Z' ? abi::__cxa_demangle(name, nullptr, nullptr, &status) : nullptr;
    const char* text = status == 0 && demangled ? demangled : name;
    size_t length = std::strlen(text);
    // A name demangled before takes the same cut.
    if (flags & UNDNAME_NAME_ONLY) {
        // The parameter list starts at the first '(' outside template arguments; "operator()" keeps its own.
        int depth = 0;
        for (size_t index = 0; index < length; ++index) {
            const char character = text[index];
            if (character == '<')
                ++depth;
            else if (character == '>' && depth > 0)
                --depth;
            else if (character == '(' && depth == 0 &&
                     !(index >= 8 && std::strncmp(text + index - 8, "operator", 8) == 0)) {
                length = index;
                break;
            }
        }
    }
    if (length >= size)
        length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    std::free(demangled);
    return length;
}

bool GetLoadedImageExtent(const dl_phdr_info& info, uint64_t& base, uint64_t& size)
{
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    for (ElfW(Half) index = 0; index < info.dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info.dlpi_phdr[index];
        if (header.p_type != PT_LOAD)
            continue;
        lowest = std::min<uint64_t>(lowest, header.p_vaddr);
        highest = std::max<uint64_t>(highest, header.p_vaddr + header.p_memsz);
    }
    if (lowest == UINT64_MAX)
        return false;
    base = info.dlpi_addr + lowest;
    size = highest - lowest;
    return true;
}

namespace {
int AddSnapshotEntry(dl_phdr_info* info, size_t, void* data)
{
    ModuleSnapshot* snapshot = static_cast<ModuleSnapshot*>(data);
    uint64_t base = 0;
    uint64_t size = 0;
    if (!GetLoadedImageExtent(*info, base, size))
        return 0;
    if (snapshot->count == snapshot->capacity) {
        const size_t capacity = snapshot->capacity ? snapshot->capacity * 2 : 64;
        void* grown = std::realloc(snapshot->entries, capacity * sizeof(ModuleSnapshotEntry));
        if (!grown)
            return 1;
        snapshot->entries = static_cast<ModuleSnapshotEntry*>(grown);
        snapshot->capacity = capacity;
    }
    ModuleSnapshotEntry& entry = snapshot->entries[snapshot->count++];
    entry.base = base;
    entry.size = size;
    entry.path[0] = '\0';
    if (info->dlpi_name && *info->dlpi_name) {
        CopyText(entry.path, sizeof(entry.path), info->dlpi_name);
    } else if (snapshot->count == 1) {
        // The program itself comes first, without a name.
        const ssize_t length = readlink("/proc/self/exe", entry.path, sizeof(entry.path) - 1);
        entry.path[length > 0 ? length : 0] = '\0';
    }
    return 0;
}

bool FillModuleEntry(ModuleSnapshot* snapshot, MODULEENTRY32* entry)
{
    if (!snapshot || !entry || snapshot->next >= snapshot->count)
        return Fail(kDbgErrorModNotFound);
    const ModuleSnapshotEntry& found = snapshot->entries[snapshot->next++];
    entry->modBaseAddr = found.base;
    entry->modBaseSize = found.size;
    CopyText(entry->szExePath, sizeof(entry->szExePath), found.path);
    const char* slash = std::strrchr(found.path, '/');
    CopyText(entry->szModule, sizeof(entry->szModule), slash ? slash + 1 : found.path);
    return true;
}
} // namespace

ModuleSnapshot* CreateToolhelp32Snapshot(uint32_t flags, int processID)
{
    if (!(flags & TH32CS_SNAPMODULE) || processID != getpid()) {
        Fail(kDbgErrorInvalidAddress);
        return nullptr;
    }
    ModuleSnapshot* snapshot = static_cast<ModuleSnapshot*>(std::calloc(1, sizeof(ModuleSnapshot)));
    if (!snapshot) {
        Fail(kDbgErrorNotEnoughMemory);
        return nullptr;
    }
    dl_iterate_phdr(&AddSnapshotEntry, snapshot);
    return snapshot;
}

bool Module32First(ModuleSnapshot* snapshot, MODULEENTRY32* entry)
{
    if (snapshot)
        snapshot->next = 0;
    return FillModuleEntry(snapshot, entry);
}

bool Module32Next(ModuleSnapshot* snapshot, MODULEENTRY32* entry)
{
    return FillModuleEntry(snapshot, entry);
}

void CloseToolhelp32Snapshot(ModuleSnapshot* snapshot)
{
    if (!snapshot)
        return;
    std::free(snapshot->entries);
    std::free(snapshot);
}

namespace {
int ReadGeneration(dl_phdr_info* info, size_t size, void* data)
{
    // The counters exist in every glibc this builds against; the size says so.
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs))
        *static_cast<uint64_t*>(data) = info->dlpi_adds + info->dlpi_subs;
    return 1;
}
} // namespace

uint64_t GetModuleListGeneration()
{
    uint64_t generation = 0;
    dl_iterate_phdr(&ReadGeneration, &generation);
    return generation;
}

__attribute__((noinline)) int CaptureStackBackTrace(int framesToSkip, int maximumFrames, void** frames)
{
    if (maximumFrames <= 0 || !frames)
        return 0;
    constexpr int kCaptureLimit = 1024;
    void* captured[kCaptureLimit + 1];
    const int skip = 1 + (framesToSkip > 0 ? framesToSkip : 0);
    const int wanted = maximumFrames + skip < kCaptureLimit ? maximumFrames + skip : kCaptureLimit;
    const int count = backtrace(captured, wanted);
    int stored = 0;
    for (int index = skip; index < count && stored < maximumFrames; ++index)
        frames[stored++] = captured[index];
    return stored;
}
