// The threaded client while it queues: what it answers itself, what it sends, and how it waits, with a test
// reader on its own thread playing the replaying side.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/TestCommandReader.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr GfxRendererKind kKind = kGfxRendererOpenGLCore;

GfxDevice* MakeRecordingDevice(GfxRendererKind kind, bool)
{
    RecordingGfxDevice* device = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}

std::vector<uint32_t> Ids(const std::vector<TestCommandReader::Command>& commands)
{
    std::vector<uint32_t> ids;
    for (const TestCommandReader::Command& command : commands)
        ids.push_back(command.id);
    return ids;
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = x;
    return matrix;
}

class QueueingClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGfxDeviceCreator(kKind, &MakeRecordingDevice);
        m_Client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
        m_Reader = std::make_unique<TestCommandReader>(*m_Client);
        ASSERT_TRUE(m_Client->Start(kKind, false));
        ASSERT_TRUE(m_Client->IsQueueing());
        Drain();
    }

    void TearDown() override
    {
        m_Client.reset();
        EXPECT_TRUE(m_Reader->Followed());
        m_Reader.reset();
        RegisterGfxDeviceCreator(kKind, nullptr);
    }

    std::vector<TestCommandReader::Command> Drain() { return DrainCommands(*m_Client, *m_Reader); }
    RecordingGfxDevice& Real() { return *static_cast<RecordingGfxDevice*>(m_Client->GetRealDevice()); }

    std::unique_ptr<GfxDeviceClient> m_Client;
    std::unique_ptr<TestCommandReader> m_Reader;
};
} // namespace

// Making the client hands the device to this thread and back around the state tables, which the real device
// makes directly.
TEST_F(QueueingClientTest, StartingLinksToTheRealDeviceWhileHoldingIt)
{
    EXPECT_EQ(m_Client->GetRenderer(), kKind);
    EXPECT_EQ(GetRealGfxDevice(), m_Client->GetRealDevice());
    EXPECT_TRUE(m_Client->RendersOnOtherThread());
    EXPECT_EQ(Real().CountCalls("CreateBlendState"), 16);
    EXPECT_EQ(Real().CountCalls("CreateDepthState"), 18);
    EXPECT_EQ(Real().CountCalls("CreateRasterState"), 3);
}

// The matrix comes from the client's own copy while its command still sits unpublished in the ring.
TEST_F(QueueingClientTest, GetWorldMatrixAnswersWithoutWaiting)
{
    const size_t read = m_Reader->Count();
    const Matrix4x4f world = Translation(3.0f);
    m_Client->SetWorldMatrix(world.GetPtr());
    EXPECT_EQ(std::memcmp(m_Client->GetWorldMatrix().GetPtr(), world.GetPtr(), sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(m_Reader->Count(), read);
    const std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), std::vector<uint32_t>{kGfxCmdSetWorldMatrix});
    EXPECT_EQ(sent[0].payloadBytes, 64u);
    EXPECT_EQ(std::memcmp(sent[0].header.data(), world.GetPtr(), 64), 0);
}

TEST_F(QueueingClientTest, DefaultBlendStatesComeFromTheTableAndOthersFromTheMap)
{
    BlendStateDesc plain;
    const DeviceBlendState* first = m_Client->CreateBlendState(plain);
    EXPECT_EQ(m_Client->CreateBlendState(plain), first);
    EXPECT_TRUE(Drain().empty());

    BlendStateDesc subtract;
    subtract.blendOp = kBlendOpSub;
    const DeviceBlendState* made = m_Client->CreateBlendState(subtract);
    EXPECT_NE(made, first);
    EXPECT_EQ(m_Client->CreateBlendState(subtract), made);
    const std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), std::vector<uint32_t>{kGfxCmdCreateBlendState});
    EXPECT_EQ(sent[0].Pointer(0), made);
    EXPECT_EQ(made->sourceState, subtract);
}

TEST_F(QueueingClientTest, FlipProjectionWithTheCurrentValueSendsNothing)
{
    m_Client->SetFlipProjectionY(m_Client->GetFlipProjectionY());
    EXPECT_TRUE(Drain().empty());
    m_Client->SetFlipProjectionY(!m_Client->GetFlipProjectionY());
    EXPECT_EQ(Ids(Drain()), std::vector<uint32_t>{kGfxCmdSetFlipProjectionY});
}

TEST_F(QueueingClientTest, FencesCountUpAndAWaitReturnsOnceTheFenceWasPassed)
{
    EXPECT_EQ(m_Client->GetNextCPUFence(), 1u);
    for (uint32_t expected : {1u, 2u, 3u})
        EXPECT_EQ(m_Client->InsertCPUFence(), expected);
    ReportCapture log;
    m_Client->WaitOnCPUFence(3);
    EXPECT_GE(m_Client->GetWorker().GetPassedFenceCount(), 3u);
    EXPECT_FALSE(log.Contains("CPU fence"));
}

// Only the signed distance to the last fence handed out counts: ahead of it is invalid, and so far behind that
// it wraps past 2^31 reads as ahead.
TEST_F(QueueingClientTest, WaitingOnAFenceNeverHandedOutReportsAndReturns)
{
    for (int i = 0; i < 3; ++i)
        m_Client->InsertCPUFence();
    const struct
    {
        uint32_t fence;
        bool reported;
    } cases[] = {
        {4, true},
        {3 + 0x7FFFFFFFu, true},
        {3 - 0x80000000u, false},
        {0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fence);
        ReportCapture log;
        m_Client->WaitOnCPUFence(c.fence);
        EXPECT_EQ(log.Contains("CPU fence is invalid or very old!"), c.reported) << log.Finish();
    }
}

TEST_F(QueueingClientTest, BufferWritesAreStagedAndSentWhenTheyEnd)
{
    GfxBuffer* buffer = m_Client->CreateVertexBuffer();
    m_Client->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, 64, nullptr, 0);
    Drain();
    auto* record = static_cast<ClientGfxBuffer*>(buffer);

    // Offset and size 0: the whole buffer; ending it with nothing written sends nothing and frees it.
    void* staged = m_Client->BeginBufferWrite(buffer, 0, 0);
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(record->stagingSize, 64u);
    m_Client->EndBufferWrite(buffer, 0);
    EXPECT_EQ(record->staging, nullptr);
    EXPECT_TRUE(Drain().empty());

    // A written range goes over with its offset, inline.
    auto* bytes = static_cast<uint8_t*>(m_Client->BeginBufferWrite(buffer, 16, 32));
    std::fill(bytes, bytes + 32, uint8_t(7));
    m_Client->EndBufferWrite(buffer, 32);
    std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), std::vector<uint32_t>{kGfxCmdEndBufferWrite});
    EXPECT_EQ(sent[0].Pointer(0), buffer);
    EXPECT_EQ(sent[0].Word(8), 16u);
    EXPECT_EQ(sent[0].Word(12), 32u);
    EXPECT_EQ(sent[0].payloadBytes, 16u + 32u);

    // More than was staged would be read from past the staging block: refused.
    m_Client->BeginBufferWrite(buffer, 0, 8);
    ReportCapture log;
    m_Client->EndBufferWrite(buffer, 9);
    EXPECT_TRUE(log.Contains("Illegal offset/size in BeginBufferWrite()")) << log.Finish();
    EXPECT_EQ(record->staging, nullptr);
    EXPECT_TRUE(Drain().empty());
    m_Client->DeleteBuffer(buffer);
}

TEST_F(QueueingClientTest, NestedOwnershipSendsOneCommandAndOnlyTheLastReleaseHandsTheDeviceBack)
{
    m_Client->AcquireThreadOwnership();
    m_Client->AcquireThreadOwnership();
    EXPECT_FALSE(m_Client->IsQueueing());
    m_Client->ReleaseThreadOwnership();
    EXPECT_FALSE(m_Client->IsQueueing());
    EXPECT_EQ(Ids(m_Reader->TakeCommands()), std::vector<uint32_t>{kGfxCmdAcquireThreadOwnership});
    // While it holds the device the client calls it directly.
    m_Client->SetWorldMatrix(Translation(1.0f).GetPtr());
    EXPECT_EQ(Real().CountCalls("SetWorldMatrix"), 1);
    m_Client->ReleaseThreadOwnership();
    EXPECT_TRUE(m_Client->IsQueueing());
    EXPECT_EQ(Ids(Drain()), std::vector<uint32_t>{kGfxCmdReleaseThreadOwnership});
}

TEST_F(QueueingClientTest, OnlyTheFirstOfTwoPresentsAsksForConfirmation)
{
    m_Client->BeginFrame();
    m_Client->PresentFrame();
    m_Client->PresentFrameToDisplays(5);
    std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), (std::vector<uint32_t>{kGfxCmdBeginFrame, kGfxCmdPresentFrame, kGfxCmdPresentFrame}));
    EXPECT_EQ(sent[1].Word(0), 1u);
    EXPECT_EQ(sent[1].Word(4), 1u);
    // The second has the display word and no confirmation.
    EXPECT_EQ(sent[2].Word(0), 1u << 8);
    EXPECT_EQ(sent[2].Word(4), 2u);
    EXPECT_EQ(sent[2].payloadBytes, 12u);
    // The next frame waits for the confirmed present, which the reader gave.
    m_Client->BeginFrame();
    EXPECT_EQ(Ids(Drain()), std::vector<uint32_t>{kGfxCmdBeginFrame});
}

TEST_F(QueueingClientTest, MismatchedTargetSizesAreReportedUnlessTheColourIsTheBackBuffer)
{
    auto surface = [&](bool color, int width, int height) {
        RenderSurface* made = m_Client->AllocRenderSurface(color);
        made->width = width;
        made->height = height;
        return made;
    };
    RenderSurface* color = surface(true, 64, 64);
    RenderSurface* depth = surface(false, 32, 32);
    RenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.depth = depth;
    const struct
    {
        RenderSurface* color;
        bool reported;
    } cases[] = {{m_Client->GetBackBufferColorSurface(), false}, {color, true}};
    for (const auto& c : cases) {
        setup.color[0] = c.color;
        ReportCapture log;
        m_Client->SetRenderTargets(setup);
        EXPECT_EQ(log.Contains("Dimensions of color surface does not match dimensions of depth surface"), c.reported)
            << log.Finish();
        EXPECT_EQ(m_Client->GetActiveRenderColorSurface(0), c.color);
        EXPECT_EQ(m_Client->GetActiveRenderDepthSurface(), depth);
    }
    const std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].id, kGfxCmdSetRenderTargets);
    EXPECT_EQ(std::memcmp(sent[3].header.data(), &setup, sizeof(setup)), 0);
    m_Client->FreeRenderSurface(color);
    m_Client->FreeRenderSurface(depth);
}

namespace {
// A program of a stage, for binding.
class StageProgram : public GpuProgram
{
public:
    explicit StageProgram(int stage) { m_Stage = stage; }
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};
} // namespace

// Each command's payload as the reader walks it: the header, then every variable part in its encoding.
TEST_F(QueueingClientTest, AScriptedSequenceDecodesWithEachCommandsIdAndPayloadSize)
{
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const GfxTextureBinding bindings[2] = {{0, 0, 11}, {1, 1, 12}};
    std::vector<uint8_t> pixels(100, 9);
    StageProgram vertex(1);
    GpuProgramParamLayout layout;
    GpuProgramParameters parameters;
    parameters.BeginStage(1);
    parameters.GetData().resize_initialized(64, 1);
    parameters.EndStage(1);
    ShaderPassPrograms programs;
    programs.programs[1] = &vertex;
    programs.layouts[1] = &layout;
    GfxBuffer* indices = m_Client->CreateIndexBuffer();
    GfxBuffer* vertices = m_Client->CreateVertexBuffer();
    const VertexStreamSource streams[2] = {{vertices, 32}, {vertices, 16}};
    const DrawBufferRange range = {kPrimitiveTriangles, 0, 3, 0, 0, 3, 0};
    GpuSkinningInfo* skinning = m_Client->CreateGpuSkinningInfo();
    const Matrix4x4f bones[2] = {Translation(1.0f), Translation(2.0f)};
    const TextureID textures[1] = {11};
    const uint32_t textureBindings[1] = {0};
    const ComputeBufferID buffers[1] = {3};
    const int bufferBindings[1] = {1};
    const uint32_t sizes[2] = {16, 32};
    void* constantBuffers[2] = {};
    ShaderChannelMap channels;
    Drain();

    const struct
    {
        const char* what;
        std::function<void()> call;
        uint32_t id;
        size_t payloadBytes;
    } steps[] = {
        {"viewport",
         [&] {
             m_Client->SetViewport(RectInt{0, 0, 64, 32});
         },
         kGfxCmdSetViewport, 16},
        {"clear", [&] { m_Client->Clear(1, colour, 1.0f, 0); }, kGfxCmdClear, 28},
        {"textures", [&] { m_Client->SetTextures(2, 2, bindings); }, kGfxCmdSetTextures, 8 + 24},
        {"empty name", [&] { m_Client->SetTextureName(11, ""); }, kGfxCmdSetTextureName, 4 + 4 + 4},
        {"name", [&] { m_Client->SetTextureName(11, "stone"); }, kGfxCmdSetTextureName, 4 + 4 + 8},
        {"upload inline", [&] { m_Client->UploadTexture2D(11, 2, pixels.data(), pixels.size(), 5, 5, 4, 1, 0, 0, 0); },
         kGfxCmdUploadTexture2D, 40 + 100},
        {"upload by pointer",
         [&] { m_Client->UploadTexture2D(11, 2, pixels.data(), pixels.size(), 5, 5, 4, 1, 1, 0, 0); },
         kGfxCmdUploadTexture2D, 40 + 8},
        {"pass", [&] { m_Client->SetShadersMainThread(programs, &parameters, nullptr); }, kGfxCmdSetShadersThreadable,
         96 + 4 + 64},
        {"draw", [&] { m_Client->DrawBufferRanges(indices, streams, 2, &range, 1, nullptr, channels); },
         kGfxCmdDrawBufferRanges, 60 + 2 * 12 + 28},
        {"targets", [&] { m_Client->SetRenderTargets(RenderTargetSetup{}); }, kGfxCmdSetRenderTargets,
         sizeof(RenderTargetSetup)},
        {"immediate with map", [&] { m_Client->ImmediateBegin(kPrimitiveQuads, &channels); }, kGfxCmdImmediateBegin,
         8 + 36},
        {"immediate", [&] { m_Client->ImmediateBegin(kPrimitiveQuads, nullptr); }, kGfxCmdImmediateBegin, 8},
        {"bones", [&] { m_Client->UpdateSkinBonePoses(skinning, bones, 2); }, kGfxCmdUpdateSkinBonePoses, 12 + 128},
        {"compute data", [&] { m_Client->SetComputeBufferData(3, pixels.data(), 10); }, kGfxCmdSetComputeBufferData,
         8 + 4 + 12 + 4},
        {"compute resources",
         [&] {
             m_Client->UpdateComputeResources(1, textureBindings, textures, 0, nullptr, 1, bufferBindings, buffers, 0,
                                              nullptr, nullptr);
         },
         kGfxCmdUpdateComputeResources, 4 + 8 + 4 + 4 + 8 + 4},
        {"constant buffers", [&] { m_Client->CreateComputeConstantBuffers(2, sizes, constantBuffers); },
         kGfxCmdCreateComputeConstantBuffers, 4 + 16},
        {"constant buffers gone", [&] { m_Client->DestroyComputeConstantBuffers(2, constantBuffers); },
         kGfxCmdDestroyComputeConstantBuffers, 4 + 16},
        {"present", [&] { m_Client->PresentFrame(); }, kGfxCmdPresentFrame, 8},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.call();
        const std::vector<TestCommandReader::Command> sent = Drain();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, step.id) << FindGfxCommandInfo(sent[0].id)->name;
        EXPECT_EQ(sent[0].payloadBytes, step.payloadBytes);
    }
    EXPECT_EQ(constantBuffers[0], nullptr);
    m_Client->DeleteGpuSkinningInfo(skinning);
    m_Client->DeleteBuffer(indices);
    m_Client->DeleteBuffer(vertices);
}

// The reader holds a command until it has replayed it, so a variable part past half the ring could wait for room
// for ever: such a call is dropped with a line in the log, and the stream goes on. Half the ring still goes.
TEST_F(QueueingClientTest, CallsWhoseInlinePartPassesHalfTheRingAreRefusedAndTheStreamGoesOn)
{
    const size_t half = m_Client->GetCommandStream().GetHalfSize();
    const size_t fittingBindings = half / sizeof(GfxTextureBinding);
    const std::vector<GfxTextureBinding> bindings(fittingBindings + 1, GfxTextureBinding{0, 0, 5});
    const std::vector<DrawBufferRange> ranges(half / sizeof(DrawBufferRange) + 1);
    const std::string name(half, 'n');
    // Two stages of a pass, each under half the ring, together over it.
    StageProgram vertex(1), fragment(2);
    GpuProgramParamLayout layout;
    GpuProgramParameters parameters;
    for (int stage : {1, 2}) {
        parameters.BeginStage(stage);
        parameters.GetData().resize_initialized(parameters.GetData().size() + half * 6 / 10, 1);
        parameters.EndStage(stage);
    }
    ShaderPassPrograms programs;
    programs.programs[1] = &vertex;
    programs.programs[2] = &fragment;
    programs.layouts[1] = programs.layouts[2] = &layout;
    ShaderChannelMap channels;
    const Matrix4x4f world = Translation(2.0f);

    const struct
    {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"SetTextures", [&] { m_Client->SetTextures(0, int(bindings.size()), bindings.data()); }},
        {"DrawBufferRanges",
         [&] {
             m_Client->DrawBufferRanges(nullptr, nullptr, 0, ranges.data(), int(ranges.size()), nullptr, channels);
         }},
        {"SetTextureName", [&] { m_Client->SetTextureName(11, name.c_str()); }},
        {"SetShadersThreadable", [&] { m_Client->SetShadersMainThread(programs, &parameters, nullptr); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.operation);
        ReportCapture log;
        test.call();
        m_Client->SetWorldMatrix(world.GetPtr());
        const std::vector<TestCommandReader::Command> sent = Drain();
        EXPECT_EQ(Ids(sent), std::vector<uint32_t>{kGfxCmdSetWorldMatrix});
        EXPECT_TRUE(log.Contains(std::string("GfxDevice: ") + test.operation + " with ")) << log.Finish();
    }

    m_Client->SetTextures(0, int(fittingBindings), bindings.data());
    const std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), std::vector<uint32_t>{kGfxCmdSetTextures});
    EXPECT_EQ(sent[0].payloadBytes, 8 + fittingBindings * sizeof(GfxTextureBinding));
}

// A display opens on the real device while this thread holds it; only display 0's and an opened display's targets are
// sent, the others are answered false at once.
TEST_F(QueueingClientTest, ADisplayOpensOnTheRealDeviceAndOnlyItsTargetIsSent)
{
    Real().openableDisplays = {1};
    EXPECT_TRUE(m_Client->ActivateDisplay(1));
    EXPECT_FALSE(m_Client->ActivateDisplay(2));
    EXPECT_EQ(Real().CountCalls("ActivateDisplay"), 2);
    EXPECT_TRUE(m_Client->IsQueueing());
    EXPECT_EQ(Ids(Drain()), (std::vector<uint32_t>{kGfxCmdAcquireThreadOwnership, kGfxCmdReleaseThreadOwnership,
                                                   kGfxCmdAcquireThreadOwnership, kGfxCmdReleaseThreadOwnership}));
    for (int display : {2, -1, 40})
        EXPECT_FALSE(m_Client->SetDisplayTarget(display)) << display;
    EXPECT_TRUE(m_Client->SetDisplayTarget(1));
    EXPECT_TRUE(m_Client->SetDisplayTarget(0));
    const std::vector<TestCommandReader::Command> sent = Drain();
    ASSERT_EQ(Ids(sent), (std::vector<uint32_t>{kGfxCmdSetDisplayTarget, kGfxCmdSetDisplayTarget}));
    EXPECT_EQ(sent[0].Word(0), 1u);
    EXPECT_EQ(sent[1].Word(0), 0u);
}
