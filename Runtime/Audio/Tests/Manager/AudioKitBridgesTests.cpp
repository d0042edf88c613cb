// The kit's bridges: memory labels, file reads through the virtual file system, and plug-in effects as kit DSPs.
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <cstring>
#include <vector>

using namespace AudioKit;

namespace {
std::vector<AudioEffectDefinition*> g_Offered;

int OnePlugin()
{
    return 1;
}

int OfferedDefinitions(int, AudioEffectDefinition*** out)
{
    *out = g_Offered.data();
    return static_cast<int>(g_Offered.size());
}

AudioEffectDefinition MakeDefinition(const char* name, uint32_t flags = 0)
{
    AudioEffectDefinition definition{};
    definition.structSize = kAudioEffectDefinitionSize;
    definition.parameterStructSize = kAudioEffectParameterDefinitionSize;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

// What the side-chain effect saw in its buffer at each block.
std::vector<float> g_SideChainSeen;
int RecordSideChain(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    g_SideChainSeen.push_back(state->sideChainBuffer[0]);
    std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
    return 0;
}

EngineString DataFolder()
{
    return "/game/Data";
}
} // namespace

class AudioKitBridgesTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        g_Offered.clear();
        g_SideChainSeen.clear();
        SetAudioEffectPluginSource({&OnePlugin, &OfferedDefinitions});
    }
    void TearDown() override
    {
        ResetAudioEffectPluginSource();
        AudioManagerTest::TearDown();
    }
};

TEST(AudioKitMemoryTest, KitMemoryTypesChooseTheirLabels)
{
    const struct
    {
        unsigned type;
        int label;
    } cases[] = {{4, kMemFMODSample},      {1, kMemFMODStream},      {2, kMemFMODStream},
                 {8, kMemFMODExtraDSP},    {0x100, kMemFMOD},        {0, kMemFMOD},
                 {0x10004, kMemFMODSample}, {0x200000, kMemFMOD}};
    for (const auto& test : cases)
        EXPECT_EQ(AudioKitMemoryLabel(test.type), test.label) << test.type;
    void* block = AudioKitAllocate(100, 4, "");
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 100);
    block = AudioKitReallocate(block, 4000, 4, "");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[99], 7);
    AudioKitFree(block, 4, "");
}

TEST(AudioKitFileTest, ReadsThroughTheFileSystemAndRefusesNamesOutsideIt)
{
    TestFileSystemScope scope;
    SetDataFolderPathQuery(&DataFolder);
    scope.local->AddDirectory("/game/Data");
    scope.local->AddFile("/game/Data/clip.bin", "0123456789");
    scope.local->AddFile("/game/secret.bin", "secret");

    for (const char* name : {"/game/Data/../secret.bin", "/game/secret.bin", "/game/Data/missing.bin",
                             "..\\secret.bin"}) {
        unsigned size = 0;
        void* handle = nullptr;
        EXPECT_EQ(AudioKitFileOpen(name, 0, &size, &handle, nullptr), kErrFileNotFound) << name;
        EXPECT_EQ(handle, nullptr);
    }

    unsigned size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioKitFileOpen("/game/Data/clip.bin", 0, &size, &handle, nullptr), kOK);
    EXPECT_EQ(size, 10u);
    char buffer[8] = {};
    unsigned read = 0;
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 4, &read, nullptr), kOK);
    EXPECT_EQ(std::string(buffer, read), "0123");
    EXPECT_EQ(AudioKitFileSeek(handle, 8, nullptr), kOK);
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 4, &read, nullptr), kErrFileEOF);
    EXPECT_EQ(std::string(buffer, read), "89");
    EXPECT_EQ(AudioKitFileClose(handle, nullptr), kOK);

    EXPECT_EQ(AudioKitFileRead(nullptr, buffer, 4, &read, nullptr), kErrInvalidHandle);
    EXPECT_EQ(AudioKitFileSeek(nullptr, 0, nullptr), kErrInvalidHandle);
    EXPECT_EQ(AudioKitFileClose(nullptr, nullptr), kErrFileBad);
    SetDataFolderPathQuery(nullptr);
}

TEST_F(AudioKitBridgesTest, PluginEffectsKeepTheirHandlesByName)
{
    LoadManager();
    AudioEffectDefinition a = MakeDefinition("Echo"), b = MakeDefinition("Gone"), c = MakeDefinition("Late");
    // A name filling all 32 bytes is cut to 31 and terminated.
    AudioEffectDefinition full = MakeDefinition("");
    std::memset(full.name, 'x', sizeof(full.name));
    g_Offered = {&a, &b, &full};
    unsigned count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 3u);
    AudioEffectDefinitionHandle* echo = handles[0];
    EXPECT_EQ(std::string(handles[2]->GetWrapper()->GetDefinition().name), std::string(31, 'x'));

    // Reloaded: the same name keeps its handle, a vanished effect loses its own.
    AudioEffectDefinition again = MakeDefinition("Echo");
    g_Offered = {&again, &c};
    handles = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 2u);
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i)
        names.push_back(handles[i]->GetWrapper()->GetDefinition().name);
    EXPECT_EQ(names, (std::vector<std::string>{"Echo", "Late"}));
    EXPECT_EQ(handles[0], echo);

    g_Offered.clear();
    EXPECT_EQ(GetAudioEffectDefinitions(count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(AudioKitBridgesTest, ADefinitionWithoutCallbacksStillGetsItsStateAndSpatializerData)
{
    AudioManager& manager = LoadManager();
    AudioEffectDefinition spatializer = MakeDefinition("Spatial", kAudioEffectSpatializer);
    g_Offered = {&spatializer};
    AudioSpatializerData* data = nullptr;
    AudioEffectDefinitionHandle* handles[4];
    ASSERT_EQ(GetSpatializerDefinitions(handles, 4), 1u);
    DSP* dsp = handles[0]->CreateDSP(manager.GetFMODSystem(), nullptr, nullptr, &data);
    ASSERT_NE(dsp, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->listenerMatrix[0], 1.0f);
    EXPECT_EQ(data->sourceMatrix[15], 1.0f);
    EXPECT_EQ(data->sourceMatrix[1], 0.0f);
    void* userData = nullptr;
    ASSERT_EQ(dsp->getUserData(&userData), kOK);
    auto* state = static_cast<AudioEffectState*>(userData);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->structSize, kAudioEffectStateSize);
    EXPECT_EQ(state->hostInterfaceVersion, kAudioEffectInterfaceVersion);
    EXPECT_EQ(state->hostState, &GetAudioPluginHostState());
    EXPECT_EQ(state->spatializerData, data);
    EXPECT_EQ(dsp->release(), kOK);
}

TEST_F(AudioKitBridgesTest, ASideChainTargetAfterATickGapSeesAClearedBuffer)
{
    AudioManager& manager = LoadManager();
    AudioEffectDefinition target = MakeDefinition("Ducker", kAudioEffectSideChainTarget);
    target.process = &RecordSideChain;
    AudioEffectDefinitionWrapper* wrapper = AudioEffectDefinitionWrapper::Create(target);
    ASSERT_NE(wrapper, nullptr);
    AudioEffectDefinitionHandle handle(wrapper);
    unsigned length = 0;
    manager.GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    std::vector<float> sideChain(size_t(length) * 8, 0.0f);
    DSP* dsp = handle.CreateDSP(manager.GetFMODSystem(), nullptr, sideChain.data(), nullptr);
    ASSERT_NE(dsp, nullptr);
    ASSERT_EQ(manager.GetChannelGroupFXUseVolume()->addDSP(dsp, nullptr), kOK);

    // First block: nothing came before it, so the buffer is stale.
    sideChain[0] = 1.0f;
    ASSERT_TRUE(MixAudioKitBlocks(1));
    // Next block, one length later: used, then cleared.
    sideChain[0] = 2.0f;
    ASSERT_TRUE(MixAudioKitBlocks(1));
    EXPECT_EQ(sideChain[0], 0.0f);
    // A gap in ticks: cleared before the effect sees it.
    sideChain[0] = 3.0f;
    GetAudioPluginHostState().dspTick.fetch_add(5000);
    ASSERT_TRUE(MixAudioKitBlocks(1));
    EXPECT_EQ(g_SideChainSeen, (std::vector<float>{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(dsp->release(), kOK);
}
