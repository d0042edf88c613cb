// The math, AnimationCurve, SystemInfo, Profiler and ScriptableObject families driven from scripts.
#include "Runtime/Camera/Scripting/SystemInfoScriptBindings.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Mono/Tests/Support/ScriptCallResults.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
class MathSystemBindingTest : public PlayerObjectTest
{
protected:
    void TearDown() override
    {
        if (m_Manager) {
            Call("CollectGarbage");
            DeleteWithLabel(m_Manager, kMemBaseObject);
        }
        PlayerObjectTest::TearDown();
    }

    void Start()
    {
        AddInternalCallRegistration(&RegisterSystemInfoGraphicsBindings);
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(ORBEL_MATH_SYSTEM_SCRIPTS_ASSEMBLY, m_Data->Managed() / "MathSystemScripts.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", "MathSystemScripts.dll"})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ReportCapture capture;
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0) << capture.Finish();
    }

    template <typename Adder> MonoObject* Call(const char* method, Adder add)
    {
        ManagedCall call(GetScriptingMethod("MathSystemScripts.dll", "MathSystemTests", "Calls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        add(call);
        return call.Invoke(nullptr);
    }
    MonoObject* Call(const char* method)
    {
        return Call(method, [](ManagedCall&) {});
    }
    MonoObject* CallInt(const char* method, int value)
    {
        return Call(method, [&](ManagedCall& call) { call.AddInt(value); });
    }
    MonoObject* CallFloats(const char* method, std::vector<float> values)
    {
        return Call(method, [&](ManagedCall& call) {
            for (float value : values)
                call.AddFloat(value);
        });
    }
    template <typename T> MonoObject* CallWithArray(const char* method, MonoClass* klass, const std::vector<T>& values)
    {
        MonoArray* array = NewScriptingArray(klass, values.size());
        if (!values.empty())
            std::memcpy(ScriptingArrayElements(array), values.data(), values.size() * sizeof(T));
        return Call(method, [&](ManagedCall& call) { call.AddArray(array); });
    }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
};

size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// The Euler angles of a unit rotation at the pitch pole, worked in float as the order ZXY defines them: the
// pitch from the clamped arcsine, the whole remaining turn in Y, none in Z, each angle brought into 0 to 2 pi.
std::vector<float> PoleEuler(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    const float s = y * z - w * x;
    const float pitch = -std::asin(std::fmin(std::fmax(2.0f * s, -1.0f), 1.0f));
    const float yaw = std::atan2((x * y - w * z) * (w * x - y * z) + (y * z + w * x) * (w * z + x * y),
                                 (y * z + w * x) * (w * x - y * z) - (x * y - w * z) * (w * z + x * y));
    auto wrap = [](float angle) {
        return angle < -0.0001f ? angle + 6.2831855f : (angle > 6.2830853f ? angle - 6.2831855f : angle);
    };
    return {wrap(pitch), wrap(yaw), 0.0f};
}

TEST_F(MathSystemBindingTest, MathMembersUseTheEngineRoutinesAndTheirFallbacks)
{
    REQUIRE_FRESH_RUNTIME();
    Start();

    struct HalfCase
    {
        float value;
        int bits;
    };
    // Ordinary, largest, near-largest (truncated, not rounded), overflowing, negative.
    for (const HalfCase& c : {HalfCase{1.0f, 0x3C00}, HalfCase{65504.0f, 0x7BFF}, HalfCase{65520.0f, 0x7BFF},
                              HalfCase{1e6f, 0x7C00}, HalfCase{-2.0f, 0xC000}})
        EXPECT_EQ(Int(Call("Half", [&](ManagedCall& call) { call.AddFloat(c.value); })), c.bits) << c.value;

    struct PowerCase
    {
        int value, closest;
    };
    for (const PowerCase& c : {PowerCase{0, 0}, PowerCase{3, 4}, PowerCase{5, 4}, PowerCase{6, 8}})
        EXPECT_EQ(Int(CallInt("ClosestPowerOfTwo", c.value)), c.closest) << c.value;
    EXPECT_TRUE(Bool(CallInt("IsPowerOfTwo", 0)));
    EXPECT_FALSE(Bool(CallInt("IsPowerOfTwo", 6)));

    EXPECT_EQ(Floats(CallFloats("FromTo", {0, 0, 1, 0, 0, -1})), (std::vector<float>{1, 0, 0, 0}));

    // Forward along up: the rotation from +z to the forward vector.
    const std::vector<float> up = Floats(CallFloats("Look", {0, 1, 0}));
    ASSERT_EQ(up.size(), 4u);
    const std::vector<float> expectedUp = {-0.70710677f, 0, 0, 0.70710677f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(up[i], expectedUp[i]) << i;
    {
        ReportCapture capture;
        EXPECT_EQ(Floats(CallFloats("Look", {0, 0, 0})), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(CountOf(capture.Finish(), "Look rotation viewing vector is zero"), 1u);
    }

    // Past 1 the clamped slerp stays at its end; the unclamped one goes on.
    const std::vector<float> slerp = Floats(CallFloats("SlerpAt", {1.5f}));
    ASSERT_EQ(slerp.size(), 12u);
    EXPECT_EQ(std::vector<float>(slerp.begin(), slerp.begin() + 4),
              std::vector<float>(slerp.begin() + 4, slerp.begin() + 8));
    EXPECT_NE(std::vector<float>(slerp.begin() + 8, slerp.end()),
              std::vector<float>(slerp.begin() + 4, slerp.begin() + 8));

    EXPECT_EQ(Floats(Call("InvertSingular")), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(Floats(Call("BoundsMatricesAndNoise")), (std::vector<float>{1, 0, 1, 1, -1, 0, 0}));

    const float halfPi = 1.5707964f;
    const std::vector<float> pole = Floats(CallFloats("EulerRoundTrip", {halfPi, 0.3f, 0.4f}));
    ASSERT_EQ(pole.size(), 7u);
    const float x = pole[0], y = pole[1], z = pole[2], w = pole[3];
    ASSERT_GE(std::fabs(y * z - w * x), 0.4999989867f) << "not at the pole";
    const std::vector<float> expected = PoleEuler(x, y, z, w);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(pole[4 + i], expected[i]) << i;
}

TEST_F(MathSystemBindingTest, CurvesReportTheirKeysAndWrapModesAndCheckIndices)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    EXPECT_EQ(Text(Call("NewCurve")), "0 8 8");

    struct WrapCase
    {
        int set, read;
    };
    for (const WrapCase& c :
         {WrapCase{1, 8}, WrapCase{2, 2}, WrapCase{4, 4}, WrapCase{0, 0}, WrapCase{8, 8}, WrapCase{5, 8}})
        EXPECT_EQ(Int(CallInt("PreWrapModeAfterSetting", c.set)), c.read) << c.set;

    MonoClass* single = GetScriptingManager()->GetCorlibClassCache().single;
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(Floats(CallWithArray<float>("TimesAfterSetKeys", single, {2, 1, NAN, 3})), (std::vector<float>{1, 2, 3}));
    // Keys of equal times both stay.
    EXPECT_EQ(Floats(CallWithArray<float>("TimesAfterSetKeys", single, {2, 1, 2})), (std::vector<float>{1, 2, 2}));

    EXPECT_EQ(Text(Call("EditKeys")), "-1 1 3\n"
                                      "0 True\n"
                                      "True 0\n"
                                      "IndexOutOfRangeException:RemoveKey\n"
                                      "IndexOutOfRangeException:RemoveKey\n"
                                      "NullReferenceException:GetRef\n");
}

TEST_F(MathSystemBindingTest, SystemInfoChecksFormatCodesAndReadsTheCaps)
{
    REQUIRE_FRESH_RUNTIME();
    GpuCaps& caps = GetGpuCaps();
    const GpuCaps saved = caps;
    caps.videoMemoryMB = 511.9f;
    caps.shaderCaps = 30;
    caps.supportsTextureFormat[1] = 1;
    caps.supportsTextureFormat[61] = 0;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[21] = 1;
    caps.maxMRTs = 4;
    caps.npotRT = 0;
    Start();

    MonoClass* int32 = GetScriptingManager()->GetCorlibClassCache().int32;
    ASSERT_NE(int32, nullptr);
    const std::string badTexture =
        "ArgumentException:Failed SupportsTextureFormat; format is not a valid TextureFormat\n";
    EXPECT_EQ(Text(CallWithArray<int32_t>("TextureFormats", int32, {0, 62, 1, 61})),
              badTexture + badTexture + "True\nFalse\n");
    const std::string badRender =
        "ArgumentException:Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat\n";
    EXPECT_EQ(Text(CallWithArray<int32_t>("RenderTextureFormats", int32, {22, -1, 21, 0})),
              badRender + badRender + "True\nFalse\n");

    // No device here: the null device's kind; no worker thread; no identifier source yet; no audio module.
    EXPECT_EQ(Text(Call("Device")), "511 30 4 False 3 '' 4 False False False");

    {
        ReportCapture capture;
        EXPECT_EQ(Text(Call("ProfilerSwitch")), "False True True");
        EXPECT_EQ(CountOf(capture.Finish(), "Profiler is not supported in this build"), 1u);
    }
    {
        ReportCapture capture;
        EXPECT_EQ(Text(Call("CreateByName", [](ManagedCall& call) { call.AddString("X"); })), "null");
        EXPECT_EQ(
            CountOf(capture.Finish(), "Instance of X couldn't be created because there is no script with that name."),
            1u);
    }
    caps = saved;
}
} // namespace

TEST_F(MathSystemBindingTest, ColourTextsParseOrLeaveWhiteAndCrashReportsAnswerEmpty)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::pair<const char*, const char*> cases[] = {
        {"#fff", "True 255 255 255 255"},
        {"#FFFFFF", "True 255 255 255 255"},
        {"#ff", "False 255 255 255 255"},
        {"#ffffffa", "False 255 255 255 255"},
        {"#12345678", "True 18 52 86 120"},
        {"#1234", "True 17 34 51 68"},
        {"Red", "True 255 0 0 255"},
        {"orange", "True 255 165 0 255"},
        {"gray", "False 255 255 255 255"},
        {"#12g", "False 255 255 255 255"},
        {"#123456789", "False 255 255 255 255"},
        {"", "False 255 255 255 255"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Text(Call("ParseColor", [text = text](ManagedCall& call) { call.AddString(text); })), expected)
            << text;
    // A null text is no colour.
    EXPECT_EQ(Text(Call("ParseColor", [](ManagedCall& call) { call.AddObject(nullptr); })), "False 255 255 255 255");
    EXPECT_EQ(Text(Call("CrashReports")), "0 0 [] False");
}

TEST_F(MathSystemBindingTest, AbsentFeatureMembersAnswerTheNeutralValueOfTheirManagedResultWhateverTheArguments)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // What each kind may serve: a managed result type ("[]" for any array) and the answer it reads.
    using Answers = std::map<std::string, std::string>;
    const std::map<StubResultKind, Answers> kinds = {
        {StubResultKind::Null, {{"IntPtr", "0"}, {"String", "null"}, {"[]", "null"}}},
        {StubResultKind::Zero32, {{"Int32", "0"}, {"Int16", "0"}, {"Char", "0"}}},
        {StubResultKind::Zero64, {{"Int64", "0"}}},
        {StubResultKind::False, {{"Boolean", "False"}, {"Byte", "0"}}},
        {StubResultKind::ZeroFloat, {{"Single", "0"}}},
        {StubResultKind::ZeroDouble, {{"Double", "0"}}},
        {StubResultKind::Nothing, {{"Void", "void"}}},
    };
    auto callStatic = [this](const std::string& klass, const std::string& member, bool garbage) {
        return Text(Call("CallStatic", [&](ManagedCall& call) {
            call.AddString(klass.c_str());
            call.AddString(member.c_str());
            call.AddBoolean(garbage);
        }));
    };
    size_t count = 0;
    const StubBinding* stubs = GetAbsentFeatureStubs(count);
    std::map<std::string, std::set<std::string>> tabled;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = stubs[i].name;
        const size_t separator = name.find("::");
        ASSERT_EQ(name.rfind("OrbelEngine.", 0), 0u) << name;
        ASSERT_NE(separator, std::string::npos) << name;
        const std::string klass = name.substr(12, separator - 12), member = name.substr(separator + 2);
        tabled[klass].insert(member);
        for (const bool garbage : {false, true}) {
            ReportCapture log;
            const std::string answer = callStatic(klass, member, garbage);
            EXPECT_EQ(log.Finish(), "") << name;
            const size_t space = answer.find(' ');
            ASSERT_NE(space, std::string::npos) << name << ": " << answer;
            std::string type = answer.substr(0, space);
            if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0)
                type = "[]";
            const Answers& allowed = kinds.at(stubs[i].kind);
            const auto expected = allowed.find(type);
            ASSERT_NE(expected, allowed.end()) << name << " returns " << answer.substr(0, space);
            EXPECT_EQ(answer.substr(space + 1), expected->second)
                << name << (garbage ? " with garbage" : " with nulls");
        }
    }
    // The table and the managed classes name the same members.
    EXPECT_EQ(tabled["AndroidJNI"].size(), 143u);
    EXPECT_EQ(tabled["AndroidJNIHelper"].size(), 3u);
    EXPECT_EQ(tabled.size(), 2u);
    for (const auto& [klass, members] : tabled) {
        std::set<std::string> declared;
        auto* names = reinterpret_cast<MonoArray*>(
            Call("StaticMembers", [klass = klass](ManagedCall& call) { call.AddString(klass.c_str()); }));
        for (size_t i = 0; names && i < ScriptingArrayLength(names); ++i)
            declared.insert(Text(LoadScriptingReference(ScriptingArrayElements(names) + i * sizeof(void*))));
        EXPECT_EQ(declared, members) << klass;
    }
    // A string result is null, not empty; a length is 0.
    EXPECT_EQ(callStatic("AndroidJNI", "GetStringUTFChars", true), "String null");
    EXPECT_EQ(callStatic("AndroidJNI", "GetArrayLength", true), "Int32 0");
}
