#include "Runtime/Files/ScreenshotRequest.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Tests/Support/RecordingOpener.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Mono/AdvertisingIdentifierRequest.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Mono/Tests/Support/ScriptCallResults.h"
#include "Runtime/Objects/Tests/Scenes/SceneFixture.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>

namespace {
// The generator's formulas worked by hand: seeding, the xorshift step, the unit value and the range value.
class WorkedDraws
{
public:
    explicit WorkedDraws(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    float Unit()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return static_cast<float>(static_cast<double>(w & 0x7FFFFFu) * 1.1920930376163597e-7);
    }
    float Range(float min, float max)
    {
        const double u = Unit();
        return static_cast<float>((1.0 - u) * max + u * min);
    }
    float Angle() { return Range(0.0f, 6.2831855f); }

    uint32_t x, y, z, w;
};

float Cos(float a)
{
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
float Sin(float a)
{
    return static_cast<float>(std::sin(static_cast<double>(a)));
}

std::vector<float> OnSphere(WorkedDraws& d)
{
    const float z = static_cast<float>(1.0 - d.Unit() * 2.0);
    const float a = d.Angle();
    const float r = static_cast<float>(std::sqrt(1.0 - static_cast<double>(z) * z));
    return {Cos(a) * r, Sin(a) * r, z};
}

// Negates all four when w is negative.
std::vector<float> Upper(std::vector<float> q)
{
    if (q[3] < 0.0f)
        for (float& c : q)
            c = -c;
    return q;
}

// The expected values of Calls.SeededDraws, in its order.
std::vector<float> ExpectedSeededDraws()
{
    std::vector<float> out;
    const uint32_t seed = 42;
    out.push_back(42.0f);
    WorkedDraws value(seed);
    out.push_back(value.Unit());
    out.push_back(static_cast<float>(static_cast<int32_t>(seed * 1812433253u + 1u)));
    WorkedDraws range(seed);
    out.push_back(range.Range(-3.0f, 7.0f));
    WorkedDraws inside(seed);
    std::vector<float> sphere = OnSphere(inside);
    const float scale = static_cast<float>(std::pow(static_cast<double>(inside.Unit()), 0.33333334f));
    for (float c : sphere)
        out.push_back(c * scale);
    WorkedDraws circle(seed);
    const float angle = circle.Angle();
    const float radius = static_cast<float>(std::sqrt(static_cast<double>(circle.Range(0.0f, 1.0f))));
    out.push_back(Cos(angle) * radius);
    out.push_back(Sin(angle) * radius);
    WorkedDraws on(seed);
    for (float c : OnSphere(on))
        out.push_back(c);
    WorkedDraws uniform(seed);
    const float s = uniform.Range(0.0f, 1.0f);
    const float a1 = uniform.Angle();
    const float a2 = uniform.Angle();
    const float p = static_cast<float>(std::sqrt(1.0 - s));
    const float q = static_cast<float>(std::sqrt(static_cast<double>(s)));
    for (float c : Upper({Sin(a1) * p, Cos(a1) * p, Sin(a2) * q, Cos(a2) * q}))
        out.push_back(c);
    WorkedDraws rotation(seed);
    std::vector<float> r;
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        r.push_back(static_cast<float>(1.0 - 2.0 * rotation.Unit()));
        sum += static_cast<double>(r.back()) * r.back();
    }
    const float length = static_cast<float>(std::sqrt(sum));
    for (float& c : r)
        c /= length;
    for (float c : Upper(r))
        out.push_back(c);
    return out;
}

// An operation whose priority is stored and whose references the test watches.
class PriorityOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.5f; }
    int32_t GetPriority() const override { return priority; }
    void SetPriority(int32_t value) override { priority = value; }
    int32_t priority = 7;
};

// The runtime on a data folder with the engine assembly and the application binding scripts, and calls of the
// scripts' static methods; the player's own families are added as the player program adds them.
class AppScripts
{
public:
    ~AppScripts()
    {
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
    }

    void Start()
    {
        AddInternalCallRegistration(&RegisterInputBindings);
        AddInternalCallRegistration(&RegisterPlayerApplicationBindings);
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(ORBEL_APP_BINDING_SCRIPTS_ASSEMBLY, m_Data->Managed() / "AppBindingScripts.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", "AppBindingScripts.dll"})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ReportCapture capture;
        const int result = m_Manager->ReloadAssemblies();
        ASSERT_EQ(result, 0) << capture.Finish();
    }

    template <typename Adder> MonoObject* Call(const char* method, Adder add)
    {
        ManagedCall call(GetScriptingMethod("AppBindingScripts.dll", "AppBindingTests", "Calls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        add(call);
        return call.Invoke(nullptr);
    }
    MonoObject* Call(const char* method)
    {
        return Call(method, [](ManagedCall&) {});
    }
    MonoObject* CallText(const char* method, const char* text)
    {
        return Call(method, [&](ManagedCall& call) { call.AddString(text); });
    }
    MonoObject* CallInt(const char* method, int value)
    {
        return Call(method, [&](ManagedCall& call) { call.AddInt(value); });
    }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
};

// Over the scene fixture: scene manager, loader double and build list.
class AppBindingTest : public SceneTest, public AppScripts
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_BuildSettings.scenes = {"Assets/Scenes/Courtyard.scene", "Assets/Scenes/Cellar.scene"};
    }
};

// Over the player's classes, for the real input manager.
class InputBindingTest : public PlayerObjectTest, public AppScripts
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        InitializeKeyNameMap();
        m_Input = Produce<InputManager>();
        ManagerContext::Get().SetManager(ManagerContext::kInputManager, m_Input);
    }

    InputManager* m_Input = nullptr;
};

TEST_F(AppBindingTest, RandomDrawsFollowTheSeededFormulasAndRanges)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    const std::vector<float> expected = ExpectedSeededDraws();
    const std::vector<float> seen = Floats(Call("SeededDraws"));
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << "value " << i;

    // A float range draws even when both ends agree; an int range does not.
    const int afterOneDraw = static_cast<int32_t>(42u * 1812433253u + 1u);
    const struct
    {
        const char* method;
        int seedAfter;
    } ranges[] = {{"SeedAfterFloatRange", afterOneDraw}, {"SeedAfterIntRange", 42}};
    for (const auto& range : ranges)
        EXPECT_EQ(Int(Call(range.method, [&](ManagedCall& call) {
                      call.AddInt(42);
                      if (range.seedAfter == 42) {
                          call.AddInt(5);
                          call.AddInt(5);
                      } else {
                          call.AddFloat(5.0f);
                          call.AddFloat(5.0f);
                      }
                  })),
                  range.seedAfter)
            << range.method;

    EXPECT_EQ(Text(Call("IntRangeSpan", [](ManagedCall& call) {
                  call.AddInt(10);
                  call.AddInt(0);
                  call.AddInt(5000);
              })),
              "1..10");
    EXPECT_EQ(Int(CallInt("NegativeRotations", 2000)), 0);
}

TEST_F(InputBindingTest, ChecksKeysButtonsAndIndicesAndReadsTheAxes)
{
    REQUIRE_FRESH_RUNTIME();
    m_Input->GetAxes().clear();
    m_Input->GetAxes().emplace_back("Fire");
    m_Input->GetAxes().back().value = 0.3f;
    m_Input->GetAxes().emplace_back("Fire");
    m_Input->GetAxes().back().value = -0.8f;
    m_Input->SetKeyState(StringToKey("space"), true);
    Start();

    const struct
    {
        int code;
        const char* result;
    } keys[] = {{0, "False"}, {32, "True"}, {97, "False"}, {569, "False"},
                {570, "ArgumentException:Invalid KeyCode enum."}, {-1, "ArgumentException:Invalid KeyCode enum."}};
    for (const auto& key : keys)
        EXPECT_EQ(Text(CallInt("KeyByCode", key.code)), key.result) << key.code;

    const struct
    {
        const char* name;
        const char* result;
    } names[] = {{"space", "True"}, {"a", "False"}, {"", "ArgumentException:Input Key named:  is unknown"},
                 {"no such key", "ArgumentException:Input Key named: no such key is unknown"}};
    for (const auto& name : names)
        EXPECT_EQ(Text(CallText("KeyByName", name.name)), name.result) << name.name;

    for (int button : {0, 6})
        EXPECT_EQ(Text(CallInt("MouseButton", button)), "False") << button;
    for (int button : {7, -1})
        EXPECT_EQ(Text(CallInt("MouseButton", button)), "ArgumentException:Invalid mouse button index.") << button;

    EXPECT_EQ(Float(CallText("Axis", "Fire")), -0.8f);
    EXPECT_EQ(Float(CallText("Axis", "Nothing")), 0.0f);
    EXPECT_FALSE(Bool(CallText("Button", "Nothing")));
    EXPECT_EQ(Text(CallInt("Touch", 0)), "ArgumentException:Index out of bounds.");
    EXPECT_EQ(Text(CallInt("AccelerationEvent", 0)), "ArgumentException:Index out of bounds.");

    // No touch, joystick, mouse or sensor layer: fixed answers; each location read is reported again.
    ReportCapture capture;
    const std::string sensors = Text(Call("Sensors"));
    const std::string log = capture.Finish();
    EXPECT_EQ(sensors, "0 0 False 1 False 0 0 0");
    const std::string line = "Location service updates are not enabled.";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(AppBindingTest, ScenesAreCheckedByHandleNameAndIndex)
{
    REQUIRE_FRESH_RUNTIME();
    Scene* main = Manager().CreateAndActivateScene("Main");
    GameObject* root = MakeGameObject("Root");
    MakeGameObject("Second");
    GameObject* child = MakeGameObject("Child", root->QueryTransform());
    Start();
    ASSERT_EQ(Manager().GetSceneCount(), 1u);

    EXPECT_EQ(Text(CallInt("SceneAt", 0)), "Main");
    EXPECT_EQ(Text(CallInt("SceneAt", 1)), "IndexOutOfRangeException:Scene index \"1\" is out of range.");
    EXPECT_EQ(Text(CallInt("SceneAt", -1)), "IndexOutOfRangeException:Scene index \"-1\" is out of range.");
    EXPECT_EQ(Text(Call("SetActiveInvalid")),
              "ArgumentException:SceneManager.SetActiveScene failed; invalid scene");
    EXPECT_EQ(Text(CallText("SetActive", "Main")), "False"); // already active

    EXPECT_EQ(Text(CallText("Create", "A")), "A loaded True index -1");
    EXPECT_EQ(Text(CallText("Create", "A")), "ArgumentException:Scene with name \"A\" already exists");
    EXPECT_EQ(Text(CallText("Create", "")), "ArgumentException:The input scene name cannot be empty");
    EXPECT_EQ(Text(Call("Create", [](ManagedCall& call) { call.AddObject(nullptr); })).rfind("ArgumentNullException:", 0),
              0u);
    EXPECT_EQ(Manager().GetSceneCount(), 2u);
    EXPECT_EQ(Text(CallText("SetActive", "A")), "True");

    auto move = [&](GameObject* target, const char* scene) {
        return Text(Call("Move", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(target));
            call.AddString(scene);
        }));
    };
    EXPECT_EQ(move(child, "A"), "ArgumentException:Gameobject is not a root in a scene");
    EXPECT_EQ(move(root, "Nowhere"), "ArgumentException:Destination scene is not valid");
    EXPECT_EQ(Text(CallText("Roots", "Main")), "Root;Second; count 2 short 1 invalid 0");
    EXPECT_EQ(move(root, "A"), "moved to A");
    EXPECT_EQ(Text(CallText("Roots", "A")), "Root; count 1 short 1 invalid 0");
    EXPECT_EQ(main->GetRootCount(), 1u);

    EXPECT_EQ(Text(Call("Counts")), "2 2 2 valid0 False unload False");

    {
        ReportCapture capture;
        EXPECT_EQ(CallText("Load", "Attic"), nullptr);
        EXPECT_TRUE(capture.Contains("Scene 'Attic' (-1) couldn't be loaded because it has not been added to the "
                                     "build settings or the AssetBundle has not been loaded."));
    }
    MonoObject* load = CallText("Load", "cellar");
    ASSERT_NE(load, nullptr);
    ASSERT_FALSE(m_Loader.operations.empty());
    // The loader double owns its operations: the wrapper's reference must not free one.
    m_Loader.operations.back()->Retain();
    EXPECT_FALSE(Bool(Call("IsDone", [&](ManagedCall& call) { call.AddObject(load); })));
    m_Loader.RunQueueUntilEmpty();
    EXPECT_TRUE(Bool(Call("IsDone", [&](ManagedCall& call) { call.AddObject(load); })));
    Scene* loaded = Manager().GetSceneByName("cellar");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "cellar");
    EXPECT_EQ(loaded->GetBuildIndex(), 1);
}

TEST_F(AppBindingTest, ApplicationVersionsScreenshotsAndLogForwarding)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    // Four bits per decimal digit: major tens and units, minor, revision, release letter code, three digits.
    const struct
    {
        const char* text;
        uint32_t number;
    } versions[] = {{"", 0},
                    {"5", (0u << 28) | (5u << 24) | (8u << 12)},
                    {"5.3.5p8", (5u << 24) | (3u << 20) | (5u << 16) | (10u << 12) | 8u},
                    {"19.1.2f3", (1u << 28) | (9u << 24) | (1u << 20) | (2u << 16) | (8u << 12) | 3u}};
    for (const auto& version : versions)
        EXPECT_EQ(static_cast<uint32_t>(Int(CallText("Version", version.text))), version.number) << version.text;

    auto screenshot = [&](const char* file, int superSize) {
        Call("Screenshot", [&](ManagedCall& call) {
            call.AddString(file);
            call.AddInt(superSize);
        });
    };
    const struct
    {
        int asked;
        int stored;
    } sizes[] = {{40, 16}, {-3, 0}, {16, 16}, {2, 2}};
    for (const auto& size : sizes) {
        screenshot("shot.png", size.asked);
        EXPECT_EQ(GetScreenshotRequest().superSize, size.stored) << size.asked;
    }
    EXPECT_EQ(GetScreenshotRequest().path, (m_Data->Root() / "shot.png").c_str());
    for (const char* outside : {"/etc/cron.d/job", "../escape.png"}) {
        ReportCapture capture;
        screenshot(outside, 1);
        EXPECT_TRUE(capture.Contains(std::string("Screenshot file '") + outside + "' is refused")) << outside;
        EXPECT_EQ(GetScreenshotRequest().superSize, 2) << outside;
    }
    ClearScreenshotRequest();

    // Command-line options: names without regard to ASCII case; a value is the first argument after the option
    // up to the next option.
    static const char* const arguments[] = {"player", "-BatchMode", "-name", "-other", "value", "more", "-last"};
    SetupCommandLine(7, arguments);
    const struct
    {
        const char* name;
        bool present;
        const char* value;
    } options[] = {{"batchmode", true, ""}, {"name", true, ""},     {"OTHER", true, "value"},
                   {"last", true, ""},      {"absent", false, ""}, {"", false, ""}};
    for (const auto& option : options) {
        EXPECT_EQ(Bool(CallText("HasArgument", option.name)), option.present) << option.name;
        EXPECT_EQ(Text(CallText("ArgumentValue", option.name)), option.value) << option.name;
    }
    // Two scenes in the build: indices 0 and 1 stream fully, -1 and 2 not at all.
    EXPECT_EQ(Text(Call("StreamProgress", [](ManagedCall& call) {
                  call.AddInt(-1);
                  call.AddInt(2);
              })),
              "0n 10y 10y 0n ");

    CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
    const int before = callbacks.GetCount();
    for (bool defined : {true, true}) {
        Call("DefineLogCallback", [&](ManagedCall& call) { call.AddBoolean(defined); });
        EXPECT_EQ(callbacks.GetCount(), before + 1);
    }
    Call("DefineLogCallback", [](ManagedCall& call) { call.AddBoolean(false); });
    EXPECT_EQ(callbacks.GetCount(), before);
}

TEST_F(AppBindingTest, OpenURLHandsOnlyWebAndMailAddressesToTheOpenerAsOneArgument)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    const fs::path bin = InstallRecordingOpener(m_Data->Root());
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);

    for (const char* url : {"https://x.test/a b", "HTTP://x.test/$(id)", "mailto:someone@x.test"}) {
        fs::remove(bin / "opened");
        CallText("OpenURL", url);
        EXPECT_EQ(WaitForOpenedRecord(bin), std::string("1|") + url + "|") << url;
    }
    for (const char* url : {"file://x.test/a", "/bin/sh", "-h", "javascript:alert(1)"}) {
        fs::remove(bin / "opened");
        ReportCapture capture;
        CallText("OpenURL", url);
        EXPECT_TRUE(capture.Contains("OpenURL refused: only http, https and mailto URLs are opened")) << url;
        capture.Finish();
        EXPECT_FALSE(fs::exists(bin / "opened")) << url;
    }

    // No opener on the path: the failed start is printed with its error number.
    setenv("PATH", m_Data->Root().c_str(), 1);
    {
        ReportCapture capture;
        CallText("OpenURL", "https://x.test/");
        EXPECT_TRUE(capture.Contains("OpenURL failed with error 2\n"));
    }
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(AppBindingTest, UserAuthorizationAndPersistentListeners)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    EXPECT_TRUE(Bool(Call("ReplyIsHiddenFromScripts")));
    {
        ReportCapture capture;
        EXPECT_EQ(Text(Call("RequestTwice")), "False True 0");
        EXPECT_TRUE(capture.Contains("A RequestUserAuthorization is already pending."));
    }
    EXPECT_EQ(GetUserAuthorization().GetRequestedMode(), kUserAuthorizationWebCam);
    GetUserAuthorization().Reply(true, false);
    EXPECT_EQ(GetUserAuthorization().GetRequestedMode(), 0);
    EXPECT_EQ(Text(Call("AuthorizationState")), "True False");

    ReportCapture capture;
    EXPECT_EQ(Text(Call("Listeners")), "throws 5;records 5;");
    EXPECT_TRUE(capture.Contains("Error Invoking OrbelEvent"));
    EXPECT_TRUE(capture.Contains("boom"));
}

TEST_F(AppBindingTest, AsyncOperationWrapperChecksPriorityDisposalAndCollection)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    auto* operation = new PriorityOperation();
    operation->Retain(); // the test's own reference; the wrapper takes the first
    MonoObject* wrapper = NewAsyncOperationWrapper(operation);
    ASSERT_NE(wrapper, nullptr);
    const uint32_t pin = Mono().mono_gchandle_new(wrapper, false);

    auto setPriority = [&](int value) {
        return Text(Call("SetPriority", [&](ManagedCall& call) {
            call.AddObject(wrapper);
            call.AddInt(value);
        }));
    };
    EXPECT_EQ(setPriority(3), "3");
    {
        ReportCapture capture;
        EXPECT_EQ(setPriority(-5), "0");
        EXPECT_TRUE(capture.Contains("Priority can't be set to negative value"));
    }
    EXPECT_EQ(operation->priority, 0);
    EXPECT_EQ(Text(Call("Disposed", [&](ManagedCall& call) { call.AddObject(wrapper); })),
              "NullReferenceException:GetRef");

    EXPECT_EQ(operation->GetRefCount(), 2);
    Mono().mono_gchandle_free(pin);
    wrapper = nullptr;
    for (int attempt = 0; attempt < 20 && operation->GetRefCount() > 1; ++attempt)
        Call("Collect");
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

TEST_F(AppBindingTest, ForceCrashModeZeroEndsThePlayerWithASignal)
{
    REQUIRE_FRESH_RUNTIME();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Start();
    // The signal ends the process, or the crash handler in place (the runtime's or a sanitizer's) ends it with a
    // failure status; it never returns to the script.
    EXPECT_EXIT(
        CallInt("Crash", 0),
        [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }, "");
}
} // namespace

TEST_F(AppBindingTest, AdvertisingIdentifierRequestsWaitForAnAnswerAndAreCapped)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();
    auto ask = [&](const char* label, bool throws) {
        return Bool(Call("RequestAdvertisingId", [&](ManagedCall& call) {
            call.AddString(label);
            call.AddBoolean(throws);
        }));
    };
    // Nothing answers on this machine: every request waits.
    EXPECT_FALSE(ask("first", true));
    EXPECT_FALSE(ask("second", false));
    EXPECT_EQ(request.GetQueuedManagedCount(), 2u);
    EXPECT_EQ(Text(Call("TakeAdvertisingLog")), "");

    // An answer from before the lifetime answers nobody and is dropped.
    const float now = static_cast<float>(GetTimeSinceStartup());
    request.SetAnswer("stale-id", true, "", now - 121.0f);
    EXPECT_EQ(Text(Call("TakeAdvertisingLog")), "");
    EXPECT_FALSE(ask("third", false));
    EXPECT_EQ(request.GetQueuedManagedCount(), 3u);

    // A fresh one runs the queue in order; a throwing listener is logged and the next still runs.
    {
        ReportCapture capture;
        request.SetAnswer("ad-id", true, "no error", now);
        EXPECT_TRUE(capture.Contains("listener first failed")) << capture.Finish();
    }
    EXPECT_EQ(Text(Call("TakeAdvertisingLog")),
              "first:ad-id,True,no error;second:ad-id,True,no error;third:ad-id,True,no error;");
    EXPECT_EQ(request.GetQueuedManagedCount(), 0u);
    // With the answer cached a request is answered at once; having waited before, it still answers false.
    EXPECT_FALSE(ask("fourth", false));
    EXPECT_EQ(Text(Call("TakeAdvertisingLog")), "fourth:ad-id,True,no error;");

    // Without an answer at most 64 delegates are pinned; the 65th is refused unqueued.
    request.SetAnswer("old", false, "", now - 500.0f);
    for (int i = 0; i < 64; ++i)
        ask("many", false);
    EXPECT_EQ(request.GetQueuedManagedCount(), AdvertisingIdentifierRequest::kMaxQueued);
    EXPECT_FALSE(ask("sixty-fifth", false));
    EXPECT_EQ(request.GetQueuedManagedCount(), AdvertisingIdentifierRequest::kMaxQueued);
    request.SetAnswer("late", false, "", static_cast<float>(GetTimeSinceStartup()));
    const std::string log = Text(Call("TakeAdvertisingLog"));
    EXPECT_EQ(log.find("sixty-fifth"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), ';'), 64);
}
