#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

namespace script_services_tests {

namespace {
std::atomic<int> g_Touched{0};
std::atomic<int> g_ManagedLogCalls{0};

void CountManagedLogCall()
{
    ++g_ManagedLogCalls;
}

// A binding: a destroyed or missing object raises before anything else happens.
void TouchBinding(MonoObject* target)
{
    Object* native = ScriptingObjectGetCachedPtr(target);
    if (!native)
        RaiseNullException();
    RaiseNullExceptionIfNull(native);
    ++g_Touched;
}

void RaiseLongBinding(int size)
{
    const std::string text(static_cast<size_t>(size), 'x');
    RaiseArgumentException("%s", text.c_str());
}

// Stand-ins for the script component and camera classes, so that class names resolve to their IDs.
template <int ID> class NamedBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = ID;
    NamedBehaviour(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void RegisterClass()
    {
        RegisterDerivedClass<NamedBehaviour, Behaviour>(ID == 114 ? "MonoBehaviour" : "Camera", false);
    }
};

// The runtime started on a data folder holding the engine assembly and the game assembly, the current folder
// set to it, and a MonoManager in slot 5 whose names list the given assemblies.
class ScriptServicesTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(114, &NamedBehaviour<114>::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(20, &NamedBehaviour<20>::RegisterClass, nullptr, nullptr, nullptr);
        ObjectModelTest::SetUp();
    }

    void Start(std::vector<std::string> names = {"OrbelEngine.dll", "", "GameScripts.dll"})
    {
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(ORBEL_GAME_SCRIPTS_ASSEMBLY, m_Data->Managed() / "GameScripts.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        Mono().mono_add_internal_call("Game.Calls::Touch", reinterpret_cast<const void*>(&TouchBinding));
        Mono().mono_add_internal_call("Game.Calls::RaiseLong", reinterpret_cast<const void*>(&RaiseLongBinding));
        Mono().mono_add_internal_call("Game.LogCounter::Counted", reinterpret_cast<const void*>(&CountManagedLogCall));
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const std::string& name : names)
            m_Manager->GetAssemblyNames().emplace_back(name.c_str());
    }

    int Reload()
    {
        ReportCapture capture;
        const int result = m_Manager->ReloadAssemblies();
        m_Output = capture.Finish();
        return result;
    }

    void TearDown() override
    {
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
        ObjectModelTest::TearDown();
    }

    ScriptingMethod GameMethod(const char* className, const char* name)
    {
        return GetScriptingMethod("GameScripts.dll", "Game", className, name);
    }

    // A static game method called with the given arguments added by the caller.
    template <typename Adder> MonoObject* CallGame(const char* name, Adder add, MonoObject** exception = nullptr)
    {
        ManagedCall call(GameMethod("Calls", name));
        add(call);
        return call.Invoke(exception);
    }

    std::string Text(MonoObject* string) { return ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str(); }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
    std::string m_Output;
};

std::string CutMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const EngineString result = FormatScriptingExceptionMessage(format, args);
    va_end(args);
    return std::string(result.c_str());
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ScriptServicesTest, ReloadLoadsEngineAndGameAssembliesAndRefusesUnsafeNames)
{
    REQUIRE_FRESH_RUNTIME();
    Start({"OrbelEngine.dll", "", "GameScripts.dll", "Missing.dll", "../Escape.dll", "..\\Escape.dll"});
    // A real assembly one folder up: an unchecked name would load it.
    fs::copy_file(ORBEL_GAME_SCRIPTS_ASSEMBLY, m_Data->Root() / "Escape.dll");
    ASSERT_EQ(Reload(), 0);

    const std::string root = fs::canonical(m_Data->Root()).string();
    EXPECT_TRUE(Contains(m_Output, "Begin MonoManager ReloadAssembly\n")) << m_Output;
    EXPECT_TRUE(Contains(m_Output, "Loading " + root + "/Managed/OrbelEngine.dll into Orbel Child Domain\n"));
    EXPECT_TRUE(Contains(m_Output, "Loading " + root + "/Managed/GameScripts.dll into Orbel Child Domain\n"));
    EXPECT_TRUE(Contains(m_Output, "- Completed reload, in ")) << m_Output;
    EXPECT_FALSE(Contains(m_Output, "Missing.dll")) << m_Output;
    EXPECT_FALSE(Contains(m_Output, "Escape.dll into")) << m_Output;
    EXPECT_TRUE(Contains(m_Output, "Refusing script assembly name \"../Escape.dll\"")) << m_Output;

    const dynamic_array<MonoImage*>& images = m_Manager->GetScriptImages();
    ASSERT_GE(images.size(), 3u);
    EXPECT_NE(images[0], nullptr);
    EXPECT_EQ(images[1], nullptr);
    EXPECT_NE(images[2], nullptr);
    for (size_t i = 3; i < images.size(); ++i)
        EXPECT_EQ(images[i], nullptr) << i;
    EXPECT_NE(m_Manager->GetScriptClass("Calls", "Game", "GameScripts.dll"), nullptr);
    EXPECT_EQ(m_Manager->GetScriptClass("Calls", "Game", "Escape.dll"), nullptr);
    EXPECT_NE(m_Manager->GetClassForClassID(GameObject::kClassID), nullptr);

    // A second load in the process is refused but goes on.
    EXPECT_EQ(Reload(), 0);
    EXPECT_TRUE(Contains(m_Output, "Reload Assembly may not be called multiple times in the player")) << m_Output;
    EXPECT_TRUE(Contains(m_Output, "- Completed reload, in ")) << m_Output;
}

TEST_F(ScriptServicesTest, CorruptGameAssemblyIsReportedAndTheOthersLoad)
{
    REQUIRE_FRESH_RUNTIME();
    Start({"OrbelEngine.dll", "", "Broken.dll", "GameScripts.dll"});
    std::ofstream(m_Data->Managed() / "Broken.dll") << "MZ not an assembly at all";
    ASSERT_EQ(Reload(), 0);
    EXPECT_TRUE(Contains(m_Output, "Loading script assembly \"Managed/Broken.dll\" failed!")) << m_Output;
    const dynamic_array<MonoImage*>& images = m_Manager->GetScriptImages();
    ASSERT_EQ(images.size(), 4u);
    EXPECT_NE(images[0], nullptr);
    EXPECT_EQ(images[2], nullptr);
    EXPECT_NE(images[3], nullptr);
}

TEST_F(ScriptServicesTest, MissingEngineAssemblyStopsTheLoad)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    fs::remove(m_Data->Managed() / "OrbelEngine.dll");
    EXPECT_EQ(Reload(), MonoManager::kEngineAssemblyFailed);
    EXPECT_TRUE(Contains(m_Output, "Loading script assembly \"Managed/OrbelEngine.dll\" failed!")) << m_Output;
    EXPECT_FALSE(Contains(m_Output, "GameScripts.dll into")) << m_Output;
    EXPECT_EQ(m_Manager->GetEngineImage(), nullptr);
}

TEST_F(ScriptServicesTest, ManagedCallsCheckTheirTargetAndContainExceptions)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    auto count = [&] { return ManagedCall(GameMethod("Calls", "Count")).InvokeInt(nullptr); };

    {
        ReportCapture capture;
        EXPECT_EQ(ManagedCall().InvokeChecked(), nullptr);
        EXPECT_TRUE(capture.Contains("Failed to call function because it was null")) << capture.Finish();
    }
    {
        // A static method given a target is refused and not run.
        ManagedCall call(GameMethod("Calls", "NoArguments"));
        call.SetTarget(reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8("target")));
        ReportCapture capture;
        EXPECT_EQ(call.InvokeChecked(), nullptr);
        EXPECT_TRUE(capture.Contains("Failed to call static function NoArguments because an object was provided"))
            << capture.Finish();
        EXPECT_EQ(count(), 0);
    }
    {
        ManagedCall call(GameMethod("Target", "Instance"));
        ReportCapture capture;
        EXPECT_FALSE(call.Check());
        EXPECT_TRUE(capture.Contains("Failed to call instance function Instance because the no object was provided"));
    }
    {
        // A handler without parameters still runs when the caller offers one.
        ManagedCall call(GameMethod("Calls", "NoArguments"));
        call.AddInt(5);
        EXPECT_FALSE(call.Check());
        call.AdjustArgumentCountToMethod();
        EXPECT_EQ(call.GetArgumentCount(), 0);
        EXPECT_TRUE(call.Check());
        call.Invoke(nullptr);
        EXPECT_EQ(count(), 1);
    }
    {
        ManagedCall call(GameMethod("Calls", "Add"));
        call.AddInt(40);
        call.AddInt(2);
        EXPECT_EQ(call.InvokeInt(nullptr), 42);
        ManagedCall negate(GameMethod("Calls", "Not"));
        negate.AddBoolean(false);
        EXPECT_TRUE(negate.InvokeBool(nullptr));
        ManagedCall echo(GameMethod("Calls", "Echo"));
        echo.AddString("h\xC3\xA9llo");
        EXPECT_EQ(Text(echo.InvokeObject(nullptr)), "h\xC3\xA9llo");
    }
    {
        // Logging off: the exception is kept and nothing is reported.
        ManagedCall call(GameMethod("Calls", "Raise"));
        call.SetLogExceptions(false);
        MonoObject* exception = nullptr;
        ReportCapture capture;
        EXPECT_EQ(call.Invoke(&exception), nullptr);
        EXPECT_EQ(capture.Finish(), "");
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(call.GetException(), exception);
        EXPECT_STREQ(Mono().mono_class_get_name(Mono().mono_object_get_class(exception)), "InvalidOperationException");
    }
    {
        // Logging on: the exception's text and trace reach the log.
        ManagedCall call(GameMethod("Calls", "RaiseBool"));
        ReportCapture capture;
        EXPECT_FALSE(call.InvokeBool(nullptr));
        EXPECT_TRUE(capture.Contains("InvalidOperationException: bool")) << capture.Finish();
        EXPECT_TRUE(capture.Contains("Game.Calls.RaiseBool")) << capture.Finish();
        EXPECT_NE(call.GetException(), nullptr);
    }
}

TEST_F(ScriptServicesTest, BindingsRaiseManagedExceptions)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    GameObject* gameObject = Produce<GameObject>();
    MonoObject* wrapper = ScriptingWrapperFor(gameObject);
    ASSERT_NE(wrapper, nullptr);

    auto catchTouch = [&](MonoObject* target) {
        return Text(CallGame("CatchTouch", [&](ManagedCall& call) { call.AddObject(target); }));
    };
    EXPECT_EQ(catchTouch(wrapper), "returned");
    EXPECT_EQ(g_Touched, 1);
    DeleteObject(gameObject);
    EXPECT_EQ(catchTouch(wrapper), "null:");
    EXPECT_EQ(g_Touched, 1);

    const int limit = static_cast<int>(kScriptingExceptionMessageSize) - 1;
    for (int size : {10, limit, 6000}) {
        const std::string message = Text(CallGame("CatchLong", [&](ManagedCall& call) { call.AddInt(size); }));
        EXPECT_EQ(message, std::string(static_cast<size_t>(std::min(size, limit)), 'x')) << size;
    }

    MonoClass* holder = m_Manager->GetScriptClass("Holder", "Game", "GameScripts.dll");
    ASSERT_NE(holder, nullptr);
    EngineString enumMessage;
    FormatUnsupportedEnumMessage(enumMessage, Mono().mono_class_get_field_from_name(holder, "wide"));
    EXPECT_STREQ(enumMessage.c_str(), "Unsupported enum type 'Game.Wide' used for field 'wide' in class 'Holder'");
}

TEST(ScriptLocation, PicksTheFirstFrameInsideTheProject)
{
    const struct
    {
        const char* trace;
        const char* file;
        int line;
    } cases[] = {
        {"Game.A.B () (at /usr/src/lib/Other.cs:12)\nGame.C.D () (at Assets/Player.cs:34)\n", "Assets/Player.cs", 34},
        {"Game.C.D () (at Assets\\Scripts\\Player.cs:7)\nX (at /usr/src/Other.cs:1)\n", "Assets/Scripts/Player.cs", 7},
        {"A (at /usr/src/One.cs:5)\nB (at /opt/Two.cs:6)\n", "/usr/src/One.cs", 5},
        {"A (at /project/Assets/In.cs:9)\nB (at Assets/Later.cs:3)\n", "/project/Assets/In.cs", 9},
        {"Game.C.D () [0x00000] in <filename unknown>:0\n", "", -1},
        {"", "", -1},
        {"cut (at ", "", -1},
    };
    for (const auto& c : cases) {
        EngineString file;
        int line = 0;
        FindScriptLocationInStackTrace(c.trace, "/project", file, line);
        EXPECT_STREQ(file.c_str(), c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

TEST(ScriptingExceptionMessage, CutsToTheBufferWithoutSplittingACharacter)
{
    const size_t limit = kScriptingExceptionMessageSize - 1;
    const std::string ascii(6000, 'a');
    // Two-byte characters from the start: the last one straddles the odd limit.
    const std::string wide = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "\xC3\xA9";
        return text;
    }();
    EXPECT_TRUE(CutMessage("%s", ascii.c_str()) == ascii.substr(0, limit));
    const std::string wideCut = CutMessage("%s", wide.c_str());
    EXPECT_EQ(wideCut.size(), limit - 1);
    EXPECT_TRUE(wideCut == wide.substr(0, limit - 1));
    EXPECT_EQ(CutMessage("a%s", wide.c_str()).size(), limit);
    EXPECT_EQ(CutMessage("%s-%d", "short", 7), "short-7");
}

TEST_F(ScriptServicesTest, WrappersAreMadeOnceAndDetachedWithTheirObject)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    EXPECT_EQ(ScriptingWrapperFor(nullptr), nullptr);

    GameObject* gameObject = Produce<GameObject>();
    MonoObject* wrapper = ScriptingWrapperFor(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingWrapperFor(gameObject), wrapper);
    EXPECT_EQ(ScriptingWrapperForInstanceID(gameObject->GetInstanceID()), wrapper);
    EXPECT_EQ(Mono().mono_object_get_class(wrapper), m_Manager->GetClassForClassID(GameObject::kClassID));
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), gameObject);
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), gameObject->GetInstanceID());
    const uint32_t handle = gameObject->GetManagedHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Mono().mono_gchandle_get_target(handle), wrapper);

    const int instanceID = gameObject->GetInstanceID();
    DeleteObject(gameObject);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), 0);
    EXPECT_EQ(Mono().mono_gchandle_get_target(handle), nullptr);
    EXPECT_EQ(ScriptingWrapperForInstanceID(instanceID), nullptr);

    // Two attached threads ask for the same object's wrapper at once: both get the one the object keeps.
    for (int round = 0; round < 20; ++round) {
        Transform* transform = Produce<Transform>();
        std::atomic<bool> go{false};
        MonoObject* seen[2] = {};
        auto ask = [&](int index) {
            AttachThreadToScripting();
            while (!go)
                std::this_thread::yield();
            seen[index] = ScriptingWrapperFor(transform);
            DetachThreadFromScripting();
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        go = true;
        first.join();
        second.join();
        ASSERT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0], transform->GetManagedObject());
        EXPECT_EQ(ScriptingObjectGetCachedPtr(seen[0]), transform);
        DeleteObject(transform);
    }
}

TEST_F(ScriptServicesTest, ThreadIsDetachedOnlyAtItsLastDetach)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    std::vector<bool> attached;
    std::thread worker([&] {
        attached.push_back(IsThreadAttachedToScripting());
        const int threadID = AttachThreadToScripting();
        EXPECT_NE(threadID, 0);
        EXPECT_EQ(AttachThreadToScripting(), threadID);
        attached.push_back(IsThreadAttachedToScripting());
        EXPECT_TRUE(DetachThreadFromScripting());
        attached.push_back(IsThreadAttachedToScripting());
        EXPECT_TRUE(DetachThreadFromScripting());
        attached.push_back(IsThreadAttachedToScripting());
        EXPECT_FALSE(DetachThreadFromScripting());
    });
    worker.join();
    EXPECT_EQ(attached, (std::vector<bool>{false, true, true, false}));

    // Four threads hold every entry: a fifth is refused and stays detached.
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
        holders.emplace_back([&] {
            EXPECT_NE(AttachThreadToScripting(), 0);
            ++holding;
            while (!release)
                std::this_thread::yield();
            EXPECT_TRUE(DetachThreadFromScripting());
        });
    while (holding < 4)
        std::this_thread::yield();
    std::thread fifth([] {
        EXPECT_EQ(AttachThreadToScripting(), 0);
        EXPECT_FALSE(IsThreadAttachedToScripting());
        EXPECT_FALSE(DetachThreadFromScripting());
    });
    fifth.join();
    release = true;
    for (std::thread& holder : holders)
        holder.join();
}

TEST_F(ScriptServicesTest, StringsKeepSurrogatePairsAndBorrowWithoutCopying)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    const char* text = "a\xF0\x9F\x98\x80" "b\xC3\xA9";
    const UTF16String source(text);
    MonoString* managed = ToManagedString(source);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(ScriptingStringLength(managed), 5);
    EXPECT_STREQ(ScriptingStringToStdString(managed).c_str(), text);

    UTF16String borrowed;
    BorrowManagedString(borrowed, managed);
    EXPECT_EQ(borrowed.text, ScriptingStringCharacters(managed));
    EXPECT_EQ(borrowed.length, 5u);
    EXPECT_FALSE(borrowed.owns);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(borrowed.text), borrowed.length),
              std::u16string(reinterpret_cast<const char16_t*>(source.text), source.length));

    // Long and non-ASCII texts go through the runtime; short ASCII ones are narrowed here.
    const std::string longText(300, 'q');
    EXPECT_STREQ(ScriptingStringToStdString(ScriptingStringFromUTF8(longText.c_str())).c_str(), longText.c_str());
    EXPECT_STREQ(ScriptingStringToStdString(ScriptingStringFromUTF8("")).c_str(), "");
}

TEST_F(ScriptServicesTest, ReportsReachTheScriptLogEventUntilShutdown)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    ManagedCall(GetScriptingMethod("GameScripts.dll", "Game", "LogCounter", "Hook")).Invoke(nullptr);
    auto messages = [] {
        return ManagedCall(GetScriptingMethod("GameScripts.dll", "Game", "LogCounter", "Count")).InvokeInt(nullptr);
    };
    SetLogCallbackDefined(true);
    {
        ReportCapture capture;
        ORBEL_LOG("to the scripts");
    }
    EXPECT_EQ(messages(), 1);
    EXPECT_EQ(g_ManagedLogCalls.load(), 1);
    CleanupMonoRuntime();
    {
        // The handler is gone: reporting after shutdown must not call into the stopped runtime.
        ReportCapture capture;
        ORBEL_LOG("after shutdown");
        EXPECT_TRUE(capture.Contains("after shutdown"));
    }
    EXPECT_EQ(g_ManagedLogCalls.load(), 1);
    SetLogCallbackDefined(false);
    m_Manager->ClearClassCaches();
}

TEST_F(ScriptServicesTest, ManagedClassesMapToClassIDsAndSearchesFilterByMode)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    MonoClass* gameObjectClass = m_Manager->GetClassForClassID(GameObject::kClassID);
    ASSERT_NE(gameObjectClass, nullptr);
    EXPECT_EQ(GetClassIDForScriptingClass(gameObjectClass), GameObject::kClassID);
    EXPECT_EQ(GetClassIDForScriptingClass(m_Manager->GetClassForClassID(Transform::kClassID)), Transform::kClassID);
    EXPECT_EQ(GetClassIDForScriptingClass(m_Manager->GetScriptClass("Target", "Game", "GameScripts.dll")), -1);
    EXPECT_EQ(GetClassIDForScriptingClass(nullptr), -1);
    // A script class named like an engine class is a script component.
    EXPECT_EQ(GetClassIDForScriptingClass(m_Manager->GetScriptClass("Camera", "Game", "GameScripts.dll")), 114);
    EXPECT_EQ(GetClassIDForScriptingClass(m_Manager->GetScriptClass("Camera", "OrbelEngine", "OrbelEngine.dll")), 20);
    EXPECT_EQ(GetClassIDForScriptingClass(m_Manager->GetScriptClass("ScriptableObject", "OrbelEngine",
                                                                    "OrbelEngine.dll")),
              114);

    GameObject* visible = Produce<GameObject>();
    GameObject* hidden = Produce<GameObject>();
    GameObject* asset = Produce<GameObject>();
    GameObject* inactive = Produce<GameObject>();
    for (GameObject* gameObject : {visible, hidden, asset})
        gameObject->SetActive(true);
    hidden->SetHideFlags(4);
    asset->SetPersistent(true);
    MonoObject* type = reinterpret_cast<MonoObject*>(
        Mono().mono_type_get_object(Mono().mono_domain_get(), Mono().mono_class_get_type(gameObjectClass)));

    auto find = [&](int mode) {
        std::vector<Object*> found;
        MonoArray* array = FindAllObjectsOfType(type, mode);
        if (!array)
            return found;
        const size_t length = ScriptingArrayLength(array);
        for (size_t i = 0; i < length; ++i) {
            MonoObject* element = nullptr;
            std::memcpy(&element, Mono().mono_array_addr_with_size(array, sizeof(MonoObject*), i), sizeof(element));
            found.push_back(ScriptingObjectGetCachedPtr(element));
        }
        return found;
    };
    // Ascending instance IDs: run-time IDs count down, so the newest object comes first.
    EXPECT_EQ(find(0), (std::vector<Object*>{inactive, asset, visible}));
    EXPECT_EQ(find(1), (std::vector<Object*>{visible}));
    EXPECT_EQ(find(2), (std::vector<Object*>{inactive, asset, hidden, visible}));

    ReportCapture capture;
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 1), nullptr);
    MonoObject* stringType = reinterpret_cast<MonoObject*>(Mono().mono_type_get_object(
        Mono().mono_domain_get(), Mono().mono_class_get_type(Mono().mono_get_string_class())));
    EXPECT_EQ(FindAllObjectsOfType(stringType, 1), nullptr);
    EXPECT_TRUE(capture.Contains("FindAllObjectsOfType: Invalid Type"));
    EXPECT_TRUE(capture.Contains(
        "FindAllObjectsOfType: The type has to be derived from OrbelEngine.Object. Type is String."));
    asset->SetPersistent(false);
}

TEST_F(ScriptServicesTest, DefaultConstructorsRunOnObjectsMadeWithoutOne)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    MonoClass* constructed = m_Manager->GetScriptClass("Constructed", "Game", "GameScripts.dll");
    ASSERT_NE(constructed, nullptr);
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), constructed);
    MonoClassField* value = Mono().mono_class_get_field_from_name(constructed, "value");
    int32_t stored = -1;
    Mono().mono_field_get_value(object, value, &stored);
    EXPECT_EQ(stored, 0);
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    EXPECT_EQ(exception, nullptr);
    Mono().mono_field_get_value(object, value, &stored);
    EXPECT_EQ(stored, 5);

    MonoObject* failing = Mono().mono_object_new(Mono().mono_domain_get(),
                                                  m_Manager->GetScriptClass("Failing", "Game", "GameScripts.dll"));
    ReportCapture capture;
    RunDefaultConstructorLogged(failing);
    EXPECT_TRUE(capture.Contains("InvalidOperationException: no")) << capture.Finish();
}

TEST_F(ScriptServicesTest, UnloadAssetTakesOnlyIndividualAssets)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    TestPreloadData* sceneObject = Produce<TestPreloadData>();
    TestPreloadData* asset = Produce<TestPreloadData>();
    GameObject* gameObjectAsset = Produce<GameObject>();
    asset->SetPersistent(true);
    gameObjectAsset->SetPersistent(true);
    const int assetID = asset->GetInstanceID();
    {
        ReportCapture capture;
        UnloadAsset(nullptr);
        UnloadAsset(sceneObject);
        UnloadAsset(gameObjectAsset);
        EXPECT_TRUE(capture.Contains("UnloadAsset can only be used on assets;")) << capture.Finish();
        EXPECT_TRUE(capture.Contains("UnloadAsset may only be used on individual assets and can not be used on "
                                     "GameObject's / Components or AssetBundles"));
    }
    EXPECT_EQ(FindObjectInInstanceIDMap(sceneObject->GetInstanceID()), sceneObject);
    EXPECT_EQ(FindObjectInInstanceIDMap(gameObjectAsset->GetInstanceID()), gameObjectAsset);
    UnloadAsset(asset);
    EXPECT_EQ(FindObjectInInstanceIDMap(assetID), nullptr);
    gameObjectAsset->SetPersistent(false);
}

TEST_F(ScriptServicesTest, StoredReferencesLoadOnlyOutsideTheLoadingThread)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_EQ(Reload(), 0);
    m_Persistence.AddStoredObject("level0", 7, GameObject::kClassID);
    const int storedID = m_Persistence.InstanceIDFor("level0", 7);
    GameObject* live = Produce<GameObject>();

    EXPECT_EQ(InstanceIDToScriptingObject(live->GetInstanceID(), kTransferOnLoadingThread), ScriptingWrapperFor(live));
    EXPECT_EQ(InstanceIDToScriptingObject(0, kTransferOnLoadingThread), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(storedID, kTransferOnLoadingThread), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(storedID), nullptr);

    MonoObject* loaded = InstanceIDToScriptingObject(storedID, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(loaded), storedID);
    EXPECT_EQ(InstanceIDToScriptingObject(storedID, kTransferOnLoadingThread), loaded);
}

TEST_F(ScriptServicesTest, NativeLibraryFallbackLooksInTheRuntimeFolderOnly)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    fs::create_directories(m_Data->MonoFolder());
    fs::copy_file(ORBEL_STUB_RUNTIME, m_Data->MonoFolder() / "libnative.so");
    SetMonoFallbackFolder(m_Data->MonoFolder().c_str());
    char* error = nullptr;

    EXPECT_EQ(MonoFallbackLoadLibrary((m_Data->MonoFolder() / "libnative.so").c_str(), 0, &error, nullptr), nullptr);
    void* library = MonoFallbackLoadLibrary("libnative.so", 0, &error, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(MonoFallbackGetSymbol(library, "mono_jit_cleanup", &error, nullptr), nullptr);
    {
        ReportCapture capture;
        EXPECT_EQ(MonoFallbackGetSymbol(library, "absent_symbol", &error, nullptr), nullptr);
        EXPECT_EQ(MonoFallbackLoadLibrary("libabsent.so", 0, &error, nullptr), nullptr);
        EXPECT_TRUE(capture.Contains("Fallback handler could not load symbol absent_symbol\n"));
        EXPECT_TRUE(capture.Contains("Fallback handler could not load library " +
                                     (m_Data->MonoFolder() / "libabsent.so").string() + "\n"));
    }
    EXPECT_EQ(MonoFallbackCloseLibrary(library, nullptr), nullptr);
}

} // namespace script_services_tests
