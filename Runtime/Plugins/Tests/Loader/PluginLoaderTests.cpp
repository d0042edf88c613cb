#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/ELFMachineType.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/EventQueue.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Plugins/PluginManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
EngineString g_DataFolder;

// A 32-bit x86 ELF header: valid enough for the machine field, refused by the loader of a 64-bit process.
std::string Elf32Header(uint16_t machine)
{
    std::string bytes(52, '\0');
    bytes.replace(0, 4, "\x7F" "ELF");
    bytes[4] = 1; // 32-bit
    bytes[5] = 1; // little-endian
    bytes[6] = 1;
    bytes[16] = 3; // shared object
    bytes[18] = static_cast<char>(machine & 0xFF);
    bytes[19] = static_cast<char>(machine >> 8);
    return bytes;
}

// A DOS header pointing at a PE header of the given machine.
std::string PEImage(uint16_t machine)
{
    std::string bytes(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[60] = 64;
    bytes += std::string("PE\0\0", 4);
    bytes += static_cast<char>(machine & 0xFF);
    bytes += static_cast<char>(machine >> 8);
    bytes += std::string(18, '\0');
    return bytes;
}

// What the device hooks saw, written into the plug-in's own log so that the order shows.
void* g_Module = nullptr;
int g_RendererKind = 17;
bool g_HasDevice = true;
bool g_OnDeviceThread = false;
void Note(const char* note)
{
    if (g_Module)
        reinterpret_cast<void (*)(const char*)>(dlsym(g_Module, "FixtureNote"))(note);
}
PluginDeviceHooks RecordingHooks()
{
    PluginDeviceHooks hooks;
    hooks.hasDevice = [] { return g_HasDevice; };
    hooks.getNativeDevice = []() -> void* { return &g_RendererKind; };
    hooks.getRendererKind = [] { return g_RendererKind; };
    hooks.isRealDeviceThread = [] { return g_OnDeviceThread; };
    hooks.acquireThreadOwnership = [] { Note("acquire"); };
    hooks.releaseThreadOwnership = [] { Note("release"); };
    hooks.invalidateState = [] { Note("invalidate"); };
    hooks.beforePluginRender = [] { Note("before"); };
    hooks.afterPluginRender = [] { Note("after"); };
    return hooks;
}

// A data folder whose "Plugins" folder holds copies of the recording plug-in. Plug-in names are kept for the
// process, so every test, and every run of it, uses names of its own (Name).
class PluginLoader : public testing::Test
{
protected:
    void SetUp() override
    {
        g_DataFolder = m_Folder.Path();
        SetDataFolderPathQuery([] { return g_DataFolder; });
        fs::create_directories((m_Folder / "Plugins").c_str());
        CreateGlobalEventQueue(kMemPermanent);
        g_Module = nullptr;
        g_HasDevice = true;
        g_RendererKind = 17;
        g_OnDeviceThread = false;
    }
    void TearDown() override
    {
        SetPluginDeviceHooks(PluginDeviceHooks());
        DestroyGlobalEventQueue();
        SetDataFolderPathQuery(nullptr);
    }

    void AddPlugin(const char* relativePath)
    {
        fs::create_directories(fs::path((m_Folder / relativePath).c_str()).parent_path());
        fs::copy_file(ORBEL_PLUGIN_RECORDER, (m_Folder / relativePath).c_str());
    }
    static std::string Log(void* module)
    {
        return reinterpret_cast<const char* (*)()>(dlsym(module, "FixtureLog"))();
    }
    std::string Name(const char* base) const { return base + m_Run; }
    std::string PluginFile(const char* base) const { return "Plugins/" + Name(base) + ".so"; }

    static inline int s_Runs = 0;
    const std::string m_Run = std::to_string(++s_Runs);
    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_FileSystem;
};

TEST_F(PluginLoader, NamesResolveInsideThePluginFolderOnly)
{
    AddPlugin("Plugins/Direct.so");
    AddPlugin("Plugins/Both.so");
    AddPlugin("evil.so");
    AddPlugin("Plugins/sub/inner.so");
    EXPECT_EQ(FindPluginPath("Direct"), m_Folder / "Plugins/Direct.so");
    for (const char* name : {"Missing", "../evil", "sub/inner", "sub\\inner", "..", ""})
        EXPECT_EQ(FindPluginPath(name), name) << name;

    // With an "x86_64" folder only what it holds resolves.
    AddPlugin("Plugins/x86_64/Both.so");
    EXPECT_EQ(FindPluginPath("Both"), m_Folder / "Plugins/x86_64/Both.so");
    EXPECT_EQ(FindPluginPath("Direct"), "Direct");
}

TEST_F(PluginLoader, ALibraryIsRegisteredOnceAndToldOfTheDevice)
{
    const std::string file = PluginFile("Twice");
    AddPlugin(file.c_str());
    SetPluginDeviceHooks(RecordingHooks());
    const int before = GetPluginCount();
    // The same file opened here first gives the same module: the hooks' notes go into its log from the start.
    g_Module = dlopen((m_Folder / file.c_str()).c_str(), RTLD_NOW | RTLD_LOCAL);
    void* module = nullptr;
    EXPECT_EQ(EngineString(FindAndLoadPlugin(Name("Twice").c_str(), &module)), m_Folder / file.c_str());
    ASSERT_EQ(module, g_Module);
    void* again = nullptr;
    FindAndLoadPlugin(Name("Twice").c_str(), &again);
    EXPECT_EQ(again, module);
    EXPECT_EQ(GetPluginCount(), before + 1);
    // Off the device's thread the device is owned for the load; the GL core renderer forgets its state.
    EXPECT_EQ(Log(module), "acquire\nload\ninvalidate\nrelease\nqueue\nacquire\ndevice set 17 0\nrelease\n");

    IssuePluginRenderEvent(5);
    g_HasDevice = false;
    IssuePluginRenderEvent(6);
    // Each registered plug-in is bracketed by the device's calls, those loaded earlier in the process first.
    const std::string log = Log(module);
    const size_t loaded = log.find("device set 17 0\nrelease\n");
    ASSERT_NE(loaded, std::string::npos) << log;
    EXPECT_NE(log.find("before\nrender 5\nafter\n", loaded), std::string::npos) << log;
    EXPECT_EQ(Log(module).find("render 6"), std::string::npos);

    void* definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(before, &definitions), 2);
    EXPECT_NE(definitions, nullptr);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(before + 1, &definitions), 0);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(-1, &definitions), 0);
}

TEST_F(PluginLoader, UnresolvedNamesLoadNothing)
{
    AddPlugin("evil.so");
    const int before = GetPluginCount();
    void* module = nullptr;
    EXPECT_EQ(std::string(FindAndLoadPlugin("../evil", &module)), "../evil");
    EXPECT_EQ(std::string(FindAndLoadPlugin("Absent", &module)), "Absent");
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetPluginCount(), before);
}

TEST_F(PluginLoader, PreloadedPluginsHearOfTheNullRendererFirst)
{
    AddPlugin(PluginFile("Early").c_str());
    AddPlugin(PluginFile("Other").c_str());
    g_HasDevice = false;
    SetPluginDeviceHooks(RecordingHooks());
    const EngineString names[] = {Name("Early").c_str(), Name("Missing").c_str(), Name("Other").c_str()};
    LoadPreloadedPlugins(names, 3);
    void* early = nullptr;
    FindAndLoadPlugin(Name("Early").c_str(), &early);
    ASSERT_NE(early, nullptr);
    SendDeviceEventToPlugins(&g_RendererKind, 17, 0);
    // One initialise per preloaded name, then the real device's.
    EXPECT_EQ(Log(early), "load\nqueue\ndevice null 4 0\ndevice null 4 0\ndevice null 4 0\ndevice set 17 0\n");
}

TEST_F(PluginLoader, LibrariesForAnotherMachineAreNamed)
{
    WriteTextFile(m_Folder / PluginFile("Old32").c_str(), Elf32Header(kELFMachineI386));
    WriteTextFile(m_Folder / PluginFile("Windows").c_str(), PEImage(0x8664));
    std::string broken;
    {
        std::string whole = ReadWholeFile(ORBEL_PLUGIN_RECORDER);
        broken = whole.substr(0, 200);
    }
    WriteTextFile(m_Folder / PluginFile("Broken").c_str(), broken);
    const std::string folder = (m_Folder / "Plugins/").c_str();
    struct Case
    {
        std::string name;
        std::string message;
    } cases[] = {
        {Name("Old32"), "Failed to load '" + folder + Name("Old32") +
                            ".so', expected 64 bit architecture (EM_X86_64), "
                            "but was EM_386. You must recompile your plugin for 64 bit architecture."},
        {Name("Windows"),
         "Failed to load '" + folder + Name("Windows") +
             ".so', expected 64 bit architecture "
             "(EM_X86_64), but was IMAGE_FILE_MACHINE_AMD64. You must recompile your plugin for 64 bit "
             "architecture."},
        {Name("Broken"),
         "Failed to load '" + folder + Name("Broken") + ".so' with error '" + folder + Name("Broken") + ".so: "},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        void* module = nullptr;
        FindAndLoadPlugin(c.name.c_str(), &module);
        EXPECT_EQ(module, nullptr);
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Finish();
    }
}

TEST(PluginMachineNames, NameEveryKnownMachine)
{
    EXPECT_EQ(MachineTypeName(0), "IMAGE_FILE_MACHINE_UNKNOWN");
    EXPECT_EQ(MachineTypeName(0x14C), "IMAGE_FILE_MACHINE_I386");
    EXPECT_EQ(MachineTypeName(0x1C0), "IMAGE_FILE_MACHINE_ARM");
    EXPECT_EQ(MachineTypeName(0x200), "IMAGE_FILE_MACHINE_IA64");
    EXPECT_EQ(MachineTypeName(0x8664), "IMAGE_FILE_MACHINE_AMD64");
    EXPECT_EQ(MachineTypeName(0xAA64), "unrecognized value 0xaa64 (please check WinNT.h for more details)");

    uint16_t machine = 0;
    const std::string bigEndianMips("\x7F" "ELF\x01\x02\x01\0\0\0\0\0\0\0\0\0\0\x02\0\x08", 20);
    ASSERT_TRUE(ParseELFMachineType(reinterpret_cast<const uint8_t*>(bigEndianMips.data()), 20, machine));
    EXPECT_EQ(ELFMachineTypeName(machine), "EM_MIPS");
    EXPECT_FALSE(ParseELFMachineType(reinterpret_cast<const uint8_t*>(bigEndianMips.data()), 19, machine));
    EXPECT_FALSE(ParseELFMachineType(reinterpret_cast<const uint8_t*>("MZ\0\0"), 4, machine));
    EXPECT_EQ(ELFMachineTypeName(0xABCD), "unrecognized value 0xabcd");
}
} // namespace
