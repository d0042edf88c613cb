#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"

#include <dlfcn.h>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {
struct ResolvedEntry
{
    const char* name;
    void* address;
    bool shimmed;
};

std::vector<ResolvedEntry> ResolvedTable()
{
    std::vector<ResolvedEntry> entries;
#define MONO_ENTRY(name) entries.push_back({#name, reinterpret_cast<void*>(g_MonoEntryPoints.name), false});
#define MONO_TYPED_ENTRY(name, returnType, parameters) MONO_ENTRY(name)
#define MONO_SHIMMED_ENTRY(name, returnType, parameters)                                                               \
    entries.push_back({#name, reinterpret_cast<void*>(g_MonoEntryPoints.name), true});
#include "Runtime/Mono/MonoEntryPointList.h"
#undef MONO_ENTRY
#undef MONO_TYPED_ENTRY
#undef MONO_SHIMMED_ENTRY
    return entries;
}

// Resolving fills the process's entry table and the tear-down empties it: not while a runtime runs on it (an
// earlier test of this process started one).
class MonoLoaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (IsMonoRuntimeRunning())
            GTEST_SKIP() << "a runtime runs in this process; run this test alone";
        m_OwnsTable = true;
        ClearErrorDetails();
    }
    void TearDown() override
    {
        if (!m_OwnsTable)
            return;
        UnloadMono();
        ClearErrorDetails();
    }

    bool m_OwnsTable = false;
};
} // namespace

TEST_F(MonoLoaderTest, TableHoldsEveryEntryPointOnce)
{
    const std::vector<ResolvedEntry> entries = ResolvedTable();
    EXPECT_EQ(entries.size(), 214u);
    EXPECT_EQ(kMonoEntryPointCount, 214);
    int shimmed = 0;
    for (const ResolvedEntry& entry : entries) {
        shimmed += entry.shimmed;
        // Only extension names have an engine implementation.
        EXPECT_EQ(FindMonoShimEntryPoint(entry.name) != nullptr, entry.shimmed) << entry.name;
    }
    EXPECT_EQ(shimmed, 38);
}

// Against the system's runtime: every name resolves, the library's own export wherever it has one and the shim
// only for what it lacks.
TEST_F(MonoLoaderTest, SystemLibraryResolvesWithTheShimFillingOnlyWhatItLacks)
{
    void* library = dlopen(ORBEL_TEST_SYSTEM_MONO_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_TRUE(ResolveMonoEntryPoints(library));
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), "");
    int fromShim = 0;
    for (const ResolvedEntry& entry : ResolvedTable()) {
        void* exported = dlsym(library, entry.name);
        void* expected = exported ? exported : FindMonoShimEntryPoint(entry.name);
        EXPECT_NE(entry.address, nullptr) << entry.name;
        EXPECT_EQ(entry.address, expected) << entry.name;
        fromShim += !exported;
    }
    EXPECT_GT(fromShim, 0);
    dlclose(library);
}

TEST_F(MonoLoaderTest, LibraryExportOfAShimmedNameWinsAndMissingNamesAreReportedInOrder)
{
    void* library = dlopen(ORBEL_STUB_RUNTIME, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_FALSE(ResolveMonoEntryPoints(library));
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), "mono: function mono_jit_init_version not found\r\n"
                                                      "mono: function mono_get_root_domain not found");
    // Resolution went on past the missing names.
    EXPECT_EQ(reinterpret_cast<void*>(g_MonoEntryPoints.mono_domain_get), dlsym(library, "mono_domain_get"));
    const struct
    {
        const char* name;
        void* resolved;
    } shimmedNames[] = {
        {"g_free", reinterpret_cast<void*>(g_MonoEntryPoints.g_free)},
        {"mono_class_is_generic", reinterpret_cast<void*>(g_MonoEntryPoints.mono_class_is_generic)},
        {"mono_class_is_inflated", reinterpret_cast<void*>(g_MonoEntryPoints.mono_class_is_inflated)},
        {"mono_class_set_userdata", reinterpret_cast<void*>(g_MonoEntryPoints.mono_class_set_userdata)},
    };
    for (const auto& entry : shimmedNames) {
        void* exported = dlsym(library, entry.name);
        EXPECT_EQ(entry.resolved, exported ? exported : FindMonoShimEntryPoint(entry.name)) << entry.name;
    }
    EXPECT_NE(dlsym(library, "g_free"), nullptr);
    EXPECT_EQ(dlsym(library, "mono_class_is_inflated"), nullptr);
    dlclose(library);
}

TEST_F(MonoLoaderTest, LibraryLackingTwoNamesFailsTheLoadAndReleasesIt)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    EXPECT_FALSE(data.Load(ORBEL_STUB_RUNTIME));
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), "mono: function mono_jit_init_version not found\r\n"
                                                      "mono: function mono_get_root_domain not found");
    EXPECT_EQ(g_MonoLibrary, nullptr);
    EXPECT_FALSE(IsMonoRuntimeRunning());
}

TEST_F(MonoLoaderTest, UnloadableLibraryReportsItsPathAndErrorCode)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    fs::create_directories(data.MonoFolder());
    const fs::path library = data.MonoFolder() / "mono.dll";
    std::ofstream(library) << "not a library";
    EXPECT_FALSE(data.Load());
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), "Unable to load mono library from \"" + library.string() +
                                                          "\" (error = " + std::to_string(ENOEXEC) + ").");
    EXPECT_EQ(g_MonoLibrary, nullptr);
}

TEST_F(MonoLoaderTest, LibraryIsLookedUpInTheDataFolderBeforeTheSystem)
{
    TestDataFolder data;
    const std::string given = (data.MonoFolder() / "mono.dll").string();
    EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()), GetSystemMonoLibraryPath());
    fs::create_directories(data.MonoFolder() / "x86");
    std::ofstream(data.MonoFolder() / "x86" / "mono.dll") << "";
    EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()),
              (data.MonoFolder() / "x86" / "mono.dll").string());
    fs::create_directories(data.MonoFolder() / "x86_64");
    std::ofstream(data.MonoFolder() / "x86_64" / "mono.dll") << "";
    EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()),
              (data.MonoFolder() / "x86_64" / "mono.dll").string());
    std::ofstream(given) << "";
    EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()), given);
    // A relative name never reaches the loader's search path.
    EXPECT_EQ(std::string(ChooseMonoLibraryPath("mono.dll").c_str()), GetSystemMonoLibraryPath());
}

// A library the data folder links to is loaded only from the system's runtime folders: a link elsewhere would
// run any program the data names.
TEST_F(MonoLoaderTest, ALinkedLibraryMustLeadIntoTheSystemRuntime)
{
    TestDataFolder data;
    TestDataFolder elsewhere;
    fs::create_directories(data.MonoFolder());
    const fs::path given = data.MonoFolder() / "mono.dll";
    std::ofstream(elsewhere.Root() / "mono.dll") << "";
    fs::create_symlink(elsewhere.Root() / "mono.dll", given);
    {
        ReportCapture capture;
        EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()), GetSystemMonoLibraryPath());
        EXPECT_TRUE(capture.Contains("The runtime library \"" + given.string() +
                                     "\" is refused: the path leads outside its folder through a link"));
    }
    fs::remove(given);
    fs::create_symlink(GetSystemMonoLibraryPath(), given);
    EXPECT_EQ(std::string(ChooseMonoLibraryPath(given.c_str()).c_str()), given.string());
}

TEST_F(MonoLoaderTest, AssembliesPathJoinsExistingFoldersWithColonsAndEndsWithTheFramework)
{
    TestDataFolder data;
    const EngineString folders[] = {data.Managed().c_str(), data.MonoFolder().c_str()};
    const EngineString path = BuildMonoAssembliesPath(folders, 2);
    const std::string expectedStart = data.Managed().string() + ":" + GetSystemMonoFrameworkFolder();
    EXPECT_EQ(std::string(path.substr(0, expectedStart.size()).c_str()), expectedStart) << path;
    EXPECT_EQ(path.find('\\'), EngineString::npos);
}

// The runtime searches these folders by itself: one holding a link that leads out of the data folder (at any
// depth), or a pipe, is left out; links inside the data folder or into the system's runtime are fine.
TEST_F(MonoLoaderTest, AssembliesPathLeavesOutDataFoldersWithLinksThatLeadOut)
{
    TestDataFolder data;
    TestDataFolder elsewhere;
    fs::create_directories(data.MonoFolder() / "sub");
    const EngineString folders[] = {data.Managed().c_str(), data.MonoFolder().c_str()};
    const auto searched = [&](const fs::path& folder) {
        const std::string path = BuildMonoAssembliesPath(folders, 2).c_str();
        return (":" + path + ":").find(":" + folder.string() + ":") != std::string::npos;
    };
    fs::create_symlink(data.Managed() / "OrbelEngine.dll", data.MonoFolder() / "sub" / "Inside.dll");
    fs::create_symlink(fs::path(GetSystemMonoFrameworkFolder()) / "mscorlib.dll", data.Managed() / "mscorlib.dll");
    EXPECT_TRUE(searched(data.Managed()));
    EXPECT_TRUE(searched(data.MonoFolder()));

    fs::create_symlink(elsewhere.Managed() / "OrbelEngine.dll", data.MonoFolder() / "sub" / "Outside.dll");
    EXPECT_TRUE(searched(data.Managed()));
    EXPECT_FALSE(searched(data.MonoFolder()));

    ASSERT_EQ(mkfifo((data.Managed() / "Pipe.dll").c_str(), 0600), 0);
    EXPECT_FALSE(searched(data.Managed()));
}

TEST_F(MonoLoaderTest, UnloadWithNothingLoadedLeavesTheTableEmpty)
{
    UnloadMono();
    UnloadMono();
    EXPECT_EQ(g_MonoLibrary, nullptr);
    for (const ResolvedEntry& entry : ResolvedTable())
        EXPECT_EQ(entry.address, nullptr) << entry.name;
}
