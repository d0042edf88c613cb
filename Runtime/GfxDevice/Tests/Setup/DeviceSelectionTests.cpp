#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
std::vector<std::string> g_Log;
std::set<int> g_FailingKinds;
dynamic_array<int32_t> g_ApiList;
int g_ProcessorCount = 4;

// What a failing back-end explains in the error details (nothing for the kinds not named).
std::map<int, std::string> g_FailureReasons;

GfxDevice* FakeBackEnd(GfxRendererKind kind, bool referenceRasterizer)
{
    g_Log.push_back("real " + std::to_string(kind) + (referenceRasterizer ? " ref" : ""));
    if (g_FailingKinds.count(kind)) {
        if (g_FailureReasons.count(kind))
            AddErrorDetails("%s", g_FailureReasons[kind].c_str());
        return nullptr;
    }
    RecordingGfxDevice* device = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}

// Stands in for the threaded client: records the flags it is given and makes the back-end.
GfxDevice* FakeClient(GfxRendererKind kind, int flags)
{
    g_Log.push_back("client " + std::to_string(kind) + " flags " + std::to_string(flags));
    return CreateRealGfxDevice(kind, (flags & kGfxCreateReferenceRasterizer) != 0);
}

const dynamic_array<int32_t>* FakeApiList()
{
    return &g_ApiList;
}

int FakeProcessorCount()
{
    return g_ProcessorCount;
}

void RecordBeforeDevice()
{
    g_Log.push_back(HasGfxDevice() ? "event with device" : "event");
}

void RecordRenderTextureMapMade()
{
    g_Log.push_back("render texture map");
}
void RecordRenderTextureMapDestroyed()
{
    g_Log.push_back("render texture map gone");
}
void RecordBackBufferActive()
{
    g_Log.push_back("back buffer active");
}

constexpr int kCreatableKinds[] = {0, 1, 2, 4, 8, 11, 17, 18};

class DeviceSelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Log.clear();
        g_FailingKinds.clear();
        g_FailureReasons.clear();
        g_ApiList.clear();
        g_ProcessorCount = 4;
        ResetGfxDeviceCommandLineValues();
        SetGfxThreadingMode(kGfxThreadingDirect);
        ClearErrorDetails();
        for (int kind : kCreatableKinds)
            RegisterGfxDeviceCreator(kind, FakeBackEnd);
        SetGfxClientDeviceCreator(FakeClient);
        SetGraphicsApiListQuery(FakeApiList);
        SetProcessorCountQuery(FakeProcessorCount);
    }

    void TearDown() override
    {
        DestroyGfxDevice();
        for (int kind : kCreatableKinds)
            RegisterGfxDeviceCreator(kind, nullptr);
        SetGfxClientDeviceCreator(nullptr);
        SetGraphicsApiListQuery(nullptr);
        SetProcessorCountQuery(nullptr);
        ResetGfxDeviceCommandLineValues();
        SetupCommandLine(0, nullptr);
        ClearErrorDetails();
    }

    // Sets the command line, reads the device options and, like the player shell, forces the null device in
    // batch mode.
    void UseCommandLine(const std::vector<const char*>& options)
    {
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        ReadGfxDeviceCommandLine();
        if (IsBatchMode())
            SetForcedGfxRenderer(kGfxRendererNull);
    }

    std::vector<const char*> m_Arguments;
};

struct SelectionCase
{
    const char* name;
    std::vector<const char*> options;
    std::vector<int> apiList;
    std::set<int> failing;
    std::vector<std::string> expectedCalls;
    int expectedKind; // -1: no device
    const char* expectedForcingLine;
};

TEST_F(DeviceSelectionTest, ChoosesTheRendererAndTheCreationFlags)
{
    const SelectionCase cases[] = {
        {"defaults", {}, {}, {}, {"client 2 flags 1", "real 2"}, 2, nullptr},
        {"batch mode", {"-batchmode"}, {}, {}, {"real 4"}, 4, "Forcing GfxDevice: Null\n"},
        {"direct", {"-force-gfx-direct"}, {}, {}, {"real 2"}, 2, nullptr},
        {"client without worker", {"-force-gfx-st"}, {}, {}, {"client 2 flags 0", "real 2"}, 2, nullptr},
        {"multi-threaded on request",
         {"-force-gfx-mt", "-automated"},
         {},
         {},
         {"client 2 flags 1", "real 2"},
         2,
         nullptr},
        {"not interactive", {"-automated"}, {}, {}, {"client 2 flags 0", "real 2"}, 2, nullptr},
        {"reference rasterizer",
         {"-force-d3d9-ref"},
         {},
         {2},
         {"client 2 flags 3", "real 2 ref", "client 1 flags 3", "real 1 ref"},
         1,
         nullptr},
        // A failed non-threadable forced renderer leaves every later candidate direct.
        {"legacy OpenGL fails",
         {"-force-opengl"},
         {17},
         {0, 17},
         {"real 0", "real 17", "real 2"},
         2,
         "Forcing GfxDevice: OpenGL\n"},
        {"last renderer option wins",
         {"-force-d3d11", "-force-d3d9"},
         {},
         {},
         {"client 2 flags 1", "real 2"},
         2,
         "Forcing GfxDevice: Direct3D 11\n"},
        // The non-threadable null device in the list is direct for its own call only.
        {"Direct3D 12 missing",
         {"-force-d3d12"},
         {4, 1},
         {4, 1, 18},
         {"client 18 flags 1", "real 18", "real 4", "client 1 flags 1", "real 1", "client 2 flags 1", "real 2"},
         2,
         "Forcing GfxDevice: Direct3D 12\n"},
        {"API list first", {}, {17}, {}, {"client 17 flags 1", "real 17"}, 17, nullptr},
        {"everything fails", {}, {}, {1, 2}, {"client 2 flags 1", "real 2", "client 1 flags 1", "real 1"}, -1, nullptr},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        UseCommandLine(c.options);
        g_ApiList.assign(c.apiList.data(), c.apiList.data() + c.apiList.size());
        g_FailingKinds = c.failing;

        ReportCapture capture;
        GfxDevice* device = InitializeGfxDevice(0);
        const std::string printed = capture.Finish();

        EXPECT_EQ(g_Log, c.expectedCalls);
        if (c.expectedKind < 0) {
            EXPECT_EQ(device, nullptr);
            EXPECT_FALSE(HasGfxDevice());
        } else {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetRenderer(), c.expectedKind);
            EXPECT_EQ(GetGfxDevice(), device);
            EXPECT_EQ(GetRealGfxDevice(), device);
        }
        if (c.expectedForcingLine)
            EXPECT_NE(printed.find(c.expectedForcingLine), std::string::npos) << printed;
        else
            EXPECT_EQ(printed.find("Forcing GfxDevice"), std::string::npos) << printed;
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
        TearDown();
    }
}

TEST_F(DeviceSelectionTest, WhenEveryCandidateFailsTheFatalErrorDetailsExplain)
{
    g_FailingKinds = {1, 2};
    ReportCapture capture;
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_EQ(GetErrorDetails(), "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c "
                                 "installed, have drivers for your\r\ngraphics card and have not disabled 3D "
                                 "acceleration\r\nin display settings.");
    EXPECT_FALSE(TextureIdMap::IsInitialized());
}

// Every candidate that fails is logged with the first reason its back-end gave, and a device taken after a failure
// is named; a choice without failures says nothing.
TEST_F(DeviceSelectionTest, AFallbackIsLoggedWithEachFailedCandidatesReasonAndTheDeviceTaken)
{
    const int32_t list[] = {12, 17, 1};
    g_ApiList.assign(list, list + 3);
    g_FailingKinds = {17, 1};
    g_FailureReasons[17] = "no GL window";
    ReportCapture capture;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D11);
    // The back-end's own explanation prints as it is added.
    EXPECT_EQ(capture.Finish(), "GfxDevice: PS Vita could not be created: not available on this system\n"
                                "no GL window\n"
                                "GfxDevice: OpenGL Core could not be created: no GL window\n"
                                "GfxDevice: Direct3D 9 could not be created: no reason given\n"
                                "GfxDevice: PS Vita could not be created; using Direct3D 11 instead\n");
    DestroyGfxDevice();

    g_ApiList.clear();
    g_FailingKinds.clear();
    ReportCapture quiet;
    ASSERT_NE(InitializeGfxDevice(0), nullptr);
    EXPECT_EQ(quiet.Finish(), "");
}

TEST_F(DeviceSelectionTest, WithoutAClientTheBackEndIsCreatedDirectly)
{
    SetGfxClientDeviceCreator(nullptr);
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"real 2"}));
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
}

TEST_F(DeviceSelectionTest, RendererOptionsOverrideInTableOrder)
{
    struct Case
    {
        std::vector<const char*> options;
        int kind;
        int level;
    };
    const Case cases[] = {
        {{}, -1, 0},
        {{"-force-glcore", "-force-gles30"}, 11, 2},
        {{"-force-glcore33", "-force-glcore45"}, 17, 7},
        {{"-FORCE-GLCORE"}, 17, 13},
        {{"-force-gles31aep", "-force-gles20"}, 11, 4},
        {{"-force-d3d9", "-force-d3d11"}, 2, 0},
        {{"-force-opengl"}, 0, 5},
    };
    for (const Case& c : cases) {
        SetUp();
        UseCommandLine(c.options);
        EXPECT_EQ(GetForcedGfxRenderer(), c.kind) << (c.options.empty() ? "" : c.options[0]);
        EXPECT_EQ(GetForcedGfxDeviceLevelGL(), c.level) << (c.options.empty() ? "" : c.options[0]);
    }
}

TEST_F(DeviceSelectionTest, ThreadingOptionsTakeDirectBeforeSingleBeforeMulti)
{
    UseCommandLine({"-force-gfx-mt", "-force-gfx-st"});
    EXPECT_EQ(GetGfxThreadingOption(), kGfxThreadingOptionSingleThreaded);
    UseCommandLine({"-force-gfx-st", "-force-gfx-direct"});
    EXPECT_EQ(GetGfxThreadingOption(), kGfxThreadingOptionDirect);
}

TEST_F(DeviceSelectionTest, InitializationFiresTheEventFirstAndDestructionUndoesIt)
{
    EngineEventCallbacks::Get().beforeGfxDeviceCreated.Register(RecordBeforeDevice);
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    const GfxDeviceExternals saved = externals;
    externals.initializeRenderTextureIdMap = RecordRenderTextureMapMade;
    externals.destroyRenderTextureIdMap = RecordRenderTextureMapDestroyed;
    externals.setBackBufferActive = RecordBackBufferActive;
    SetGfxDeviceExternals(externals);

    ASSERT_NE(InitializeGfxDevice(0), nullptr);
    EXPECT_TRUE(TextureIdMap::IsInitialized());
    EXPECT_EQ(g_Log, (std::vector<std::string>{"event", "client 2 flags 1", "real 2", "render texture map",
                                               "back buffer active"}));

    g_Log.clear();
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(GetGfxDevice(), nullptr);
    EXPECT_EQ(GetRealGfxDevice(), nullptr);
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(g_Log, (std::vector<std::string>{"render texture map gone"}));

    EngineEventCallbacks::Get().beforeGfxDeviceCreated.Unregister(RecordBeforeDevice);
    SetGfxDeviceExternals(saved);
}

TEST_F(DeviceSelectionTest, RealDeviceBelongsToTheThreadThatSetIt)
{
    EXPECT_TRUE(IsRealGfxDeviceThread());
    RecordingGfxDevice* client = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    RecordingGfxDevice* real = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    SetGfxDevice(client);
    SetRealGfxDevice(real);
    EXPECT_EQ(GetGfxDevice(), client);
    EXPECT_EQ(GetRealGfxDevice(), real);
    EXPECT_TRUE(IsRealGfxDeviceThread());

    bool otherThreadOwns = true;
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(otherThreadOwns);

    ReleaseRealGfxDevice();
    ReleaseRealGfxDevice();
    EXPECT_EQ(GetRealGfxDevice(), client);
    EXPECT_TRUE(IsRealGfxDeviceThread());
}

TEST(GfxDeviceTypeNameTest, NamesEveryKindAndRejectsTheRest)
{
    const std::pair<int, const char*> cases[] = {
        {0, "OpenGL"},
        {1, "Direct3D 9"},
        {2, "Direct3D 11"},
        {3, "PS3"},
        {4, "Null"},
        {5, ""},
        {6, "Xbox 360"},
        {7, ""},
        {8, "OpenGL ES 2"},
        {9, ""},
        {10, ""},
        {11, "OpenGL ES 3"},
        {12, "PS Vita"},
        {13, "PS4"},
        {14, "Xbox One"},
        {15, "PSM"},
        {16, "Metal"},
        {17, "OpenGL Core"},
        {18, "Direct3D 12"},
        {19, "Nintendo 3DS"},
        {20, "Wii U"},
        {21, "Unknown device type"},
        {-1, "Unknown device type"},
    };
    for (const auto& [kind, name] : cases)
        EXPECT_STREQ(GetGfxDeviceTypeName(kind), name) << kind;
}

TEST(GfxDeviceKindsTest, OnlyThreadableKindsGoThroughTheClient)
{
    const std::set<int> threadable = {1, 2, 6, 8, 11, 12, 13, 14, 17, 18, 20};
    for (int kind = -1; kind <= 21; ++kind)
        EXPECT_EQ(IsThreadableGfxRenderer(kind), threadable.count(kind) == 1) << kind;
}
} // namespace
