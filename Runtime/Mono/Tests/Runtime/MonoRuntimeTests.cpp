#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/ObjectScripting.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <dlfcn.h>
#include <vector>

namespace {
const char* DomainName(MonoDomain* domain)
{
    using FriendlyName = const char* (*)(MonoDomain*);
    auto friendlyName = reinterpret_cast<FriendlyName>(dlsym(g_MonoLibrary, "mono_domain_get_friendly_name"));
    return friendlyName ? friendlyName(domain) : "";
}

struct LivenessReport
{
    std::vector<MonoObject*> objects;
    int calls = 0;
};

constexpr int kRuntimeSignals[] = {SIGFPE, SIGQUIT, SIGINT, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGCHLD, SIGPROF};

// What a process has installed for the signals the runtime takes over: the handler and whether it takes the
// signal's details.
std::vector<std::pair<uintptr_t, bool>> SignalActions()
{
    std::vector<std::pair<uintptr_t, bool>> actions;
    for (int signal : kRuntimeSignals) {
        struct sigaction action = {};
        sigaction(signal, nullptr, &action);
        actions.emplace_back(reinterpret_cast<uintptr_t>(action.sa_handler), (action.sa_flags & SA_SIGINFO) != 0);
    }
    return actions;
}

void IgnoreSignal(int)
{
}

// A handler of the host's own on each of those signals that has none, as a game's host has: the runtime keeps
// and later puts back only handlers it found. The old ones come back at the end.
class HostSignalHandlers
{
public:
    HostSignalHandlers()
    {
        for (size_t index = 0; index < std::size(kRuntimeSignals); ++index) {
            sigaction(kRuntimeSignals[index], nullptr, &m_Old[index]);
            if (m_Old[index].sa_handler != SIG_DFL || (m_Old[index].sa_flags & SA_SIGINFO))
                continue;
            struct sigaction own = {};
            own.sa_handler = &IgnoreSignal;
            sigemptyset(&own.sa_mask);
            sigaction(kRuntimeSignals[index], &own, nullptr);
        }
    }
    ~HostSignalHandlers()
    {
        for (size_t index = 0; index < std::size(kRuntimeSignals); ++index)
            sigaction(kRuntimeSignals[index], &m_Old[index], nullptr);
    }

private:
    struct sigaction m_Old[std::size(kRuntimeSignals)] = {};
};

void CollectLiveObjects(MonoObject** objects, int count, void* userData)
{
    LivenessReport& report = *static_cast<LivenessReport*>(userData);
    report.objects.insert(report.objects.end(), objects, objects + count);
    ++report.calls;
}
} // namespace

// A normal start: the paths are logged, the root domain runs, and the shutdown leaves no runtime thread behind.
TEST(MonoRuntimeTest, StartLogsPathsRunsRootDomainAndShutsDownWithoutThreads)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    const int threadsBefore = CountProcessThreads();
    const HostSignalHandlers hostHandlers;
    const auto actionsBefore = SignalActions();
    std::string output;
    {
        ReportCapture capture;
        ASSERT_TRUE(data.Load());
        output = capture.Finish();
    }
    const std::string root = data.Root().string();
    EXPECT_NE(output.find("Mono path[0] = '" + root + "/Managed'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Mono path[1] = '" + root + "/Mono'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Mono config path = '" + root + "/Mono/etc'\n"), std::string::npos) << output;
    EXPECT_TRUE(IsMonoRuntimeRunning());

    MonoDomain* domain = Mono().mono_get_root_domain();
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(DomainName(domain), "Orbel Root Domain");
    EXPECT_STREQ(GetMonoShimEmbeddingHostName(), "Orbel");
    EXPECT_NE(Mono().mono_get_corlib(), nullptr);
    ASSERT_NE(OpenAssemblyImage((data.Managed() / "OrbelEngine.dll").c_str()), nullptr);

    // Assembly folders are kept as full paths; the "Mono" folder does not exist and keeps its form.
    const MonoPathList& platformFolders = GetPlatformAssemblyFolders();
    ASSERT_GE(platformFolders.size(), 3u);
    EXPECT_EQ(std::string(platformFolders[0].c_str()), fs::canonical(data.Managed()).string());
    EXPECT_EQ(std::string(platformFolders[1].c_str()), data.MonoFolder().string());
    // The main thread is the runtime's main thread.
    EXPECT_NE(Mono().mono_thread_current(), nullptr);
    EXPECT_NE(GetObjectScripting(), nullptr);

    Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    // The runtime's own threads (the finalizer at least) are running now.
    EXPECT_GT(CountProcessThreads(), threadsBefore);
    CleanupMonoRuntime();
    EXPECT_FALSE(IsMonoRuntimeRunning());
    EXPECT_TRUE(GetPlatformAssemblyFolders().empty());
    EXPECT_EQ(GetObjectScripting(), nullptr);
    // The runtime puts back the handlers it found from records it has already freed: a later signal would jump
    // through whatever the allocator wrote there.
    EXPECT_EQ(SignalActions(), actionsBefore);
    UnloadMono();
    EXPECT_EQ(g_MonoLibrary, nullptr);
    EXPECT_EQ(Mono().mono_jit_init_version, nullptr);
    EXPECT_EQ(CountProcessThreads(), threadsBefore);
}

// The shim's answers on real classes and methods of a running runtime.
TEST(MonoRuntimeTest, ShimAnswersClassAndMethodQuestionsThroughThePublicInterface)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    ASSERT_TRUE(data.Load());
    MonoImage* image = OpenAssemblyImage(ORBEL_SHIM_FIXTURE_ASSEMBLY);
    ASSERT_NE(image, nullptr);
    MonoClass* shapeInterface = ClassIn(image, "ShimFixture", "IShape");
    MonoClass* shape = ClassIn(image, "ShimFixture", "Shape");
    MonoClass* holder = ClassIn(image, "ShimFixture", "Holder");
    MonoClass* generic = ClassIn(image, "ShimFixture", "Generic`1");
    ASSERT_TRUE(shapeInterface && shape && holder && generic);
    MonoClass* listOfInt = Mono().mono_class_from_mono_type(
        Mono().mono_field_get_type(Mono().mono_class_get_field_from_name(holder, "numbers")));
    ASSERT_NE(listOfInt, nullptr);

    const struct
    {
        MonoClass* klass;
        bool isInterface, isAbstract, isGeneric, isInflated;
    } classes[] = {
        {shapeInterface, true, true, false, false}, {shape, false, true, false, false},
        {holder, false, false, false, false},       {generic, false, false, true, false},
        {listOfInt, false, false, false, true},
    };
    for (const auto& entry : classes) {
        const char* name = Mono().mono_class_get_name(entry.klass);
        EXPECT_EQ(Mono().mono_orbel_class_is_interface(entry.klass) != 0, entry.isInterface) << name;
        EXPECT_EQ(Mono().mono_orbel_class_is_abstract(entry.klass) != 0, entry.isAbstract) << name;
        EXPECT_EQ(Mono().mono_class_is_generic(entry.klass) != 0, entry.isGeneric) << name;
        EXPECT_EQ(Mono().mono_class_is_inflated(entry.klass) != 0, entry.isInflated) << name;
    }

    MonoMethod* pick = Mono().mono_class_get_method_from_name(holder, "Pick", 1);
    MonoMethod* plain = Mono().mono_class_get_method_from_name(holder, "Plain", 0);
    MonoMethod* listAdd = Mono().mono_class_get_method_from_name(listOfInt, "Add", 1);
    ASSERT_TRUE(pick && plain && listAdd);
    EXPECT_TRUE(Mono().orbel_mono_method_is_generic(pick));
    EXPECT_FALSE(Mono().orbel_mono_method_is_inflated(pick));
    EXPECT_FALSE(Mono().orbel_mono_method_is_generic(plain));
    EXPECT_FALSE(Mono().orbel_mono_method_is_inflated(plain));
    EXPECT_TRUE(Mono().orbel_mono_method_is_inflated(listAdd));

    // Class user data: one word per class, zero until set.
    EXPECT_EQ(Mono().mono_class_get_userdata(shape), nullptr);
    Mono().mono_class_set_userdata(shape, reinterpret_cast<void*>(static_cast<intptr_t>(4 * 4 + 1)));
    EXPECT_EQ(reinterpret_cast<intptr_t>(Mono().mono_class_get_userdata(shape)), 17);
    EXPECT_EQ(Mono().mono_class_get_userdata(holder), nullptr);

    // Texts the runtime makes go back through its own deallocator.
    char* text = Mono().mono_string_to_utf8(Mono().mono_string_new_wrapper("f\xC3\xBCr"));
    EXPECT_STREQ(text, "f\xC3\xBCr");
    Mono().g_free(text);

    const uint32_t handle = Mono().mono_gchandle_new(Mono().mono_object_new(Mono().mono_domain_get(), holder), 0);
    EXPECT_TRUE(Mono().mono_gchandle_is_in_domain(handle, Mono().mono_get_root_domain()));
    Mono().mono_gchandle_free(handle);
}

// The liveness walk never calls an object of the filter class unreachable: every one still in the heap is reported.
TEST(MonoRuntimeTest, LivenessReportsEveryHeldObjectOfTheFilterClassInBatches)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    ASSERT_TRUE(data.Load());
    MonoImage* image = OpenAssemblyImage(ORBEL_SHIM_FIXTURE_ASSEMBLY);
    MonoClass* shape = ClassIn(image, "ShimFixture", "Shape");
    MonoClass* holder = ClassIn(image, "ShimFixture", "Holder");
    ASSERT_TRUE(shape && holder);

    std::vector<uint32_t> handles;
    for (int index = 0; index < 5; ++index)
        handles.push_back(Mono().mono_gchandle_new(Mono().mono_object_new(Mono().mono_domain_get(), holder), 1));
    handles.push_back(
        Mono().mono_gchandle_new(reinterpret_cast<MonoObject*>(Mono().mono_string_new_wrapper("other")), 1));

    LivenessReport report;
    MonoLivenessState* state =
        Mono().mono_orbel_liveness_calculation_begin(holder, 2, &CollectLiveObjects, &report, nullptr, nullptr);
    Mono().mono_orbel_liveness_calculation_from_statics(state);
    Mono().mono_orbel_liveness_calculation_from_root(Mono().mono_gchandle_get_target(handles[0]), state);
    Mono().mono_orbel_liveness_calculation_end(state);

    for (size_t index = 0; index < 5; ++index) {
        MonoObject* held = Mono().mono_gchandle_get_target(handles[index]);
        EXPECT_NE(std::find(report.objects.begin(), report.objects.end(), held), report.objects.end()) << index;
    }
    for (MonoObject* object : report.objects)
        EXPECT_EQ(Mono().mono_object_get_class(object), holder);
    EXPECT_GE(report.calls, 3);
    for (uint32_t handle : handles)
        Mono().mono_gchandle_free(handle);
}
