#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Plugins/PluginManager.h"

#include <dlfcn.h>

namespace {
EngineString g_DataFolder;

// The runtime over a data folder whose "Plugins" folder holds the recording plug-in.
class NativeImportTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        UseMemoryRegistry();
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Maker";
            product = "Game";
        });
    }
    void TearDown() override
    {
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
        SetCompanyProductNamesQuery(nullptr);
        SetDataFolderPathQuery(nullptr);
        UseFileRegistry();
        ObjectModelTest::TearDown();
    }

    void Start()
    {
        m_Data = std::make_unique<TestDataFolder>();
        g_DataFolder = m_Data->Root().c_str();
        SetDataFolderPathQuery([] { return g_DataFolder; });
        fs::create_directories(m_Data->Root() / "Plugins");
        fs::copy_file(ORBEL_PLUGIN_RECORDER, m_Data->Root() / "Plugins/Recorder.so");
        fs::copy_file(ORBEL_NATIVE_IMPORTS_ASSEMBLY, m_Data->Managed() / "NativeImports.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", "NativeImports.dll"})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ReportCapture capture;
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0);
    }

    MonoObject* Call(const char* method, std::initializer_list<int> arguments = {})
    {
        ManagedCall call(GetScriptingMethod("NativeImports.dll", "NativeImportTests", "Calls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (int argument : arguments)
            call.AddInt(argument);
        return call.Invoke(nullptr);
    }
    static int Int(MonoObject* boxed) { return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -99; }
    static std::string Text(MonoObject* string)
    {
        return string ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str() : "<null>";
    }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
    LocalFileSystemScope<> m_FileSystem;
};
} // namespace

TEST_F(NativeImportTest, ScriptImportsLoadAndCallTheGamesPlugin)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    const int before = GetPluginCount();
    EXPECT_EQ(Int(Call("Add", {2, 3})), 5);
    EXPECT_EQ(GetPluginCount(), before + 1) << "the import loaded and registered the plug-in";
    void* plugin = dlopen((m_Data->Root() / "Plugins/Recorder.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    const std::string log = reinterpret_cast<const char* (*)()>(dlsym(plugin, "FixtureLog"))();
    // The module registry's start (with the first binding registration) ran the start-up table, which makes the
    // global event queue the plug-in is handed.
    EXPECT_EQ(log, "load\nqueue\nadd 2 3\n");
}

TEST_F(NativeImportTest, PreferencesRoundTripThroughTheManagedClass)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    EXPECT_EQ(Text(Call("RoundTrip")), "7 True d\xC3\xA9j\xC3\xA0 True False -1");
    SetRegistryFailures({false, true});
    EXPECT_EQ(Text(Call("FailedWrite")), "Could not store preference value");
    SetRegistryFailures({});
}
