#pragma once

#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Tests/Support/ProcessThreads.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// A data folder in a fresh temporary folder, with the engine assembly of the test's choice in "Managed".
class TestDataFolder
{
public:
    explicit TestDataFolder(const char* engineAssembly = ORBEL_ENGINE_ASSEMBLY)
    {
        char pattern[] = "/tmp/orbel-mono-test-XXXXXX";
        if (mkdtemp(pattern))
            m_Root = pattern;
        fs::create_directories(Managed());
        fs::copy_file(engineAssembly, Managed() / "OrbelEngine.dll");
    }
    ~TestDataFolder() { fs::remove_all(m_Root); }
    TestDataFolder(const TestDataFolder&) = delete;
    TestDataFolder& operator=(const TestDataFolder&) = delete;

    fs::path Root() const { return m_Root; }
    fs::path Managed() const { return m_Root / "Managed"; }
    fs::path MonoFolder() const { return m_Root / "Mono"; }

    // LoadMono with the arguments the player's start-up gives for this folder. A second start in one process fails
    // inside the runtime, and a failed load still replaces the entry points a running runtime uses: only the test
    // that claimed the process loads.
    bool Load(const std::string& libraryPath = "")
    {
        if (!RuntimeClaimedByThisTest()) {
            ADD_FAILURE() << "a test that loads the runtime begins with REQUIRE_FRESH_RUNTIME()";
            return false;
        }
        const EngineString folders[] = {EngineString(Managed().c_str()), EngineString(MonoFolder().c_str())};
        const EngineString library =
            libraryPath.empty() ? EngineString((MonoFolder() / "mono.dll").c_str()) : EngineString(libraryPath.c_str());
        return LoadMono(folders, 2, EngineString((MonoFolder() / "etc").c_str()), library, nullptr, false);
    }

private:
    fs::path m_Root;
};

// The class of a loaded image by namespace and name.
inline MonoClass* ClassIn(MonoImage* image, const char* nameSpace, const char* name)
{
    return image ? g_MonoEntryPoints.mono_class_from_name(image, nameSpace, name) : nullptr;
}

inline MonoImage* OpenAssemblyImage(const char* path)
{
    MonoAssembly* assembly = g_MonoEntryPoints.mono_domain_assembly_open(g_MonoEntryPoints.mono_domain_get(), path);
    return assembly ? g_MonoEntryPoints.mono_assembly_get_image(assembly) : nullptr;
}
