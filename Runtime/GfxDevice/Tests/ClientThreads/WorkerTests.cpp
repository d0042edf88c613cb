// The threaded client with its worker thread replaying on a recording back-end: the same calls reach the
// back-end as without the client, the worker's checks and signals, display lists and per-frame geometry.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/Tests/Support/DeviceScript.h"
#include "Runtime/GfxDevice/Tests/Support/GatedGfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr GfxRendererKind kWorkerKind = kGfxRendererOpenGLCore;

class WorkerVertexProgram : public GpuProgram
{
public:
    WorkerVertexProgram() { m_Stage = 1; }
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

// Global values for the recording sheet only: a float of 5 and a matrix of sevens; any other sheet has neither.
class GlobalsLookup : public ShaderPropertyLookup
{
public:
    const ShaderPropertySheet* recordingSheet = nullptr;

    int GetPropertyNameID(const char* name) const override { return name[1] == 'F' ? 1 : 2; }
    FoundShaderValue FindValue(const ShaderPropertySheet*, const ShaderPropertySheet* global, int name, ShaderValueKind,
                               float* value) const override
    {
        if (global != recordingSheet)
            return {};
        std::fill(value, value + (name == 1 ? 4 : 16), name == 1 ? 5.0f : 7.0f);
        return {kValueFromGlobal, 0};
    }
    FoundShaderValue FindTexture(const ShaderPropertySheet*, const ShaderPropertySheet*, int,
                                 ShaderTextureValue&) const override
    {
        return {};
    }
    FoundShaderValue FindBuffer(const ShaderPropertySheet*, const ShaderPropertySheet*, int,
                                ComputeBufferID&) const override
    {
        return {};
    }
    bool FindSheetValue(const ShaderPropertySheet&, int, ShaderValueKind, float*) const override { return false; }
    bool FindSheetTexture(const ShaderPropertySheet&, int, ShaderTextureValue&) const override { return false; }
};

class WorkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGfxDeviceCreator(kWorkerKind, &MakeGatedGfxDevice);
        m_Client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
        ASSERT_TRUE(m_Client->Start(kWorkerKind));
        ASSERT_TRUE(m_Client->GetWorker().HasThread());
        Sync();
        Real().ClearCalls();
    }
    void TearDown() override
    {
        m_Client.reset();
        RegisterGfxDeviceCreator(kWorkerKind, nullptr);
        SetShaderPropertyLookup(nullptr);
    }

    // FinishRendering waits for the reply: everything before it has been replayed.
    void Sync() { m_Client->FinishRendering(); }
    std::vector<std::string> Replayed()
    {
        Sync();
        std::vector<std::string> calls = Real().TakeCalls();
        calls.erase(std::remove(calls.begin(), calls.end(), "FinishRendering"), calls.end());
        return calls;
    }
    GatedGfxDevice& Real() { return *static_cast<GatedGfxDevice*>(m_Client->GetRealDevice()); }
    // Holds the worker at the next command until Release.
    void Hold() { GatedGfxDevice::Hold(*m_Client); }
    void Release() { GatedGfxDevice::Release(*m_Client); }
    GfxBuffer* MakeVertexBuffer(size_t bytes)
    {
        GfxBuffer* buffer = m_Client->CreateVertexBuffer();
        m_Client->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, bytes, nullptr, 0);
        return buffer;
    }
    VertexDeclaration* Declaration()
    {
        VertexChannelsLayout layout = {};
        layout.channels[0].dimension = 3;
        return m_Client->GetVertexDeclaration(layout);
    }
    void Draw(GfxBuffer* vertices, VertexDeclaration* declaration)
    {
        const VertexStreamSource streams[1] = {{vertices, 12}};
        const DrawBufferRange range = {kPrimitiveTriangles, 0, 3, 0, 0, 3, 0};
        m_Client->DrawBufferRanges(nullptr, streams, 1, &range, 1, declaration, ShaderChannelMap());
    }

    std::unique_ptr<GfxDeviceClient> m_Client;
};
} // namespace

// About fifty calls of every family through the worker reach the back-end as they reach it without the client.
TEST_F(WorkerTest, AScriptThroughTheWorkerReachesTheBackEndAsItWouldAlone)
{
    std::vector<std::string> direct;
    {
        RecordingGfxDevice alone;
        alone.SetRendererKind(kWorkerKind);
        RunDeviceScript(alone);
        direct = alone.TakeCalls();
    }
    RunDeviceScript(*m_Client);
    EXPECT_EQ(Replayed(), direct);
    EXPECT_GE(direct.size(), 45u);
}

TEST_F(WorkerTest, ABufferWriteIsCheckedAgainstTheRealBuffer)
{
    const struct
    {
        size_t offset;
        bool accepted;
    } cases[] = {{0, true}, {4, false}};
    for (const auto& [offset, accepted] : cases) {
        SCOPED_TRACE(offset);
        GfxBuffer* buffer = MakeVertexBuffer(16);
        Replayed();
        ReportCapture log;
        if (void* bytes = m_Client->BeginBufferWrite(buffer, offset, 16))
            std::memset(bytes, 9, 16);
        m_Client->EndBufferWrite(buffer, 16);
        const std::vector<std::string> calls = Replayed();
        EXPECT_EQ(log.Contains("Illegal offset/size in BeginBufferWrite()"), !accepted) << log.Finish();
        if (accepted)
            EXPECT_EQ(calls, (std::vector<std::string>{"BeginBufferWrite 0,16", "EndBufferWrite 16"}));
        else
            EXPECT_TRUE(calls.empty());
        m_Client->DeleteBuffer(buffer);
    }
}

// The wait ends once its own fence is replayed, while the worker is still held before the later three.
TEST_F(WorkerTest, WaitingOnAFenceReturnsOnceThatFenceIsReplayed)
{
    const uint32_t first = m_Client->InsertCPUFence();
    Hold();
    uint32_t later = 0;
    for (int fence = 0; fence < 3; ++fence)
        later = m_Client->InsertCPUFence();
    m_Client->WaitOnCPUFence(first);
    EXPECT_EQ(m_Client->GetWorker().GetPassedFenceCount(), first);
    Release();
    m_Client->WaitOnCPUFence(later);
    EXPECT_EQ(m_Client->GetWorker().GetPassedFenceCount(), later);
}

TEST_F(WorkerTest, OwnershipLentAndGivenBackLeavesTheWorkerReplaying)
{
    m_Client->AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(m_Client->IsQueueing());
    m_Client->ReleaseThreadOwnership();
    EXPECT_FALSE(IsRealGfxDeviceThread());
    m_Client->SetViewport(RectInt{1, 2, 3, 4});
    EXPECT_EQ(Replayed(), (std::vector<std::string>{"SetViewport 1,2,3,4"}));
}

// The stream cannot be followed past an id without a row: one report, the worker stops, every wait returns and
// the device answers that it cannot draw.
TEST_F(WorkerTest, AnUnhandledIdIsReportedOnceAndNothingHangs)
{
    ReportCapture log;
    m_Client->SetViewport(RectInt{0, 0, 8, 8});
    StreamRingBuffer& stream = m_Client->GetCommandStream();
    stream.WriteValue<uint32_t>(10002);
    stream.SubmitWrite();
    Sync();
    m_Client->WaitOnCPUFence(m_Client->InsertCPUFence());
    m_Client->PresentFrame();
    m_Client->BeginFrame();
    EXPECT_TRUE(m_Client->GetWorker().IsStopped());
    EXPECT_FALSE(m_Client->IsValidState());
    EXPECT_FALSE(m_Client->HandleInvalidState());
    const std::string& printed = log.Finish();
    const std::string report = "Gfx command not handled: 10002 (Last command: 10023)";
    EXPECT_NE(printed.find(report), std::string::npos) << printed;
    EXPECT_EQ(printed.find(report, printed.find(report) + 1), std::string::npos) << printed;
    // Writing on long after the stop never waits for room in the ring.
    const float matrix[16] = {};
    for (size_t command = 0; command < 2 * GfxDeviceClient::kThreadedRingBytes / 64; ++command) {
        m_Client->SetWorldMatrix(matrix);
        if (command % 4096 == 0)
            Sync();
    }
}

TEST_F(WorkerTest, QuittingIsTheLastCommandAndTheJoinReturns)
{
    m_Client->SetViewport(RectInt{0, 0, 8, 8});
    m_Client.reset();
    EXPECT_EQ(GfxDeviceWorker::GetLastCommand(), uint32_t(kGfxCmdQuitWorker));
}

// Display lists.

TEST_F(WorkerTest, ARecordedListRanOnceAtItsEndAndReplaysAtEveryCall)
{
    GfxBuffer* vertices = MakeVertexBuffer(36);
    VertexDeclaration* declaration = Declaration();
    Replayed();
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 4, 4});
    Draw(vertices, declaration);
    DisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&list, false));
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> once = Replayed();
    EXPECT_EQ(once, (std::vector<std::string>{"SetViewport 0,0,4,4", "DrawBufferRanges 1,1"}));
    list->Call(nullptr);
    list->Call(nullptr);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Replayed(), twice);
    list->Release();
    m_Client->DeleteBuffer(vertices);
}

// A fence, or a command the client waits for, met while a list records goes to the worker at once.
TEST_F(WorkerTest, FencesAndWaitsWhileRecordingAreAnsweredAtOnce)
{
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 9, 9});
    m_Client->WaitOnCPUFence(m_Client->InsertCPUFence());
    EXPECT_EQ(m_Client->GetWorker().GetPassedFenceCount(), 1u);
    m_Client->FinishRendering();
    DisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&list, false));
    EXPECT_EQ(Replayed(), (std::vector<std::string>{"SetViewport 0,0,9,9"}));
    list->Call(nullptr);
    EXPECT_EQ(Replayed(), (std::vector<std::string>{"SetViewport 0,0,9,9"}));
    EXPECT_EQ(m_Client->GetWorker().GetPassedFenceCount(), 1u);
    list->Release();
}

TEST_F(WorkerTest, AListWithATextureNameIsNotKeptButRanOnce)
{
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 5, 5});
    m_Client->SetTextureName(11, "named");
    DisplayList* list = reinterpret_cast<DisplayList*>(uintptr_t(1));
    EXPECT_FALSE(m_Client->EndDisplayListRecording(&list, false));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Replayed().front(), "SetViewport 0,0,5,5");
}

// A pass recorded with a global float of 5 and a matrix of sevens, replayed with a sheet that has neither.
TEST_F(WorkerTest, MissingPatchValuesReplayAsZeroAndTheIdentity)
{
    GlobalsLookup lookup;
    const auto* recordingSheet = reinterpret_cast<const ShaderPropertySheet*>(uintptr_t(0x100));
    const auto* otherSheet = reinterpret_cast<const ShaderPropertySheet*>(uintptr_t(0x200));
    lookup.recordingSheet = recordingSheet;
    SetShaderPropertyLookup(&lookup);
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_F", 0, 0, 1, -1, nullptr);
    layout.AddMatrixParam("_M", 16, 0, 4, 4, -1, nullptr);
    WorkerVertexProgram program;
    ShaderPassPrograms programs;
    programs.programs[1] = &program;
    programs.layouts[1] = &layout;
    GpuProgramParameters parameters;
    PrepareShaderParameterBuffers(parameters, programs, nullptr, recordingSheet);

    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetShadersFromSheets(programs, parameters, nullptr, recordingSheet);
    DisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&list, false));
    ASSERT_NE(list, nullptr);
    Sync();
    const std::vector<uint8_t> recorded = Real().boundParameters[1];
    EXPECT_EQ(recorded, std::vector<uint8_t>(parameters.GetBuffer(1), parameters.GetBuffer(1) + parameters.GetSize(1)));

    list->Call(otherSheet);
    Sync();
    const std::vector<uint8_t>& replayed = Real().boundParameters[1];
    ASSERT_EQ(replayed.size(), recorded.size());
    // Each value follows its index word: the float's four slots, then the matrix's sixteen.
    const auto floatAt = [&](const std::vector<uint8_t>& bytes, size_t slot) {
        float value;
        std::memcpy(&value, bytes.data() + slot * 4, 4);
        return value;
    };
    EXPECT_EQ(floatAt(recorded, 1), 5.0f);
    EXPECT_EQ(floatAt(replayed, 1), 0.0f);
    for (int element = 0; element < 16; ++element) {
        EXPECT_EQ(floatAt(recorded, 6 + size_t(element)), 7.0f) << element;
        EXPECT_EQ(floatAt(replayed, 6 + size_t(element)), element % 5 == 0 ? 1.0f : 0.0f) << element;
    }
    list->Release();
}

TEST_F(WorkerTest, ShaderStagesAfterACallAreThoseTheRecordingEndedWith)
{
    WorkerVertexProgram program;
    ShaderPassPrograms withVertex;
    withVertex.programs[1] = &program;
    GpuProgramParameters none;
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetShadersPrepared(withVertex, none);
    DisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&list, false));
    m_Client->SetShadersPrepared(ShaderPassPrograms(), none);
    EXPECT_FALSE(m_Client->IsShaderActive(1));
    list->Call(nullptr);
    EXPECT_TRUE(m_Client->IsShaderActive(1));
    EXPECT_FALSE(m_Client->IsShaderActive(2));
    list->Release();
}

// The owner's reference goes while the worker has not reached the call: the call's own keeps the list.
TEST_F(WorkerTest, TheOwnersReleaseAfterACallLeavesTheListToTheWorker)
{
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 6, 6});
    DisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&list, false));
    Replayed();
    Hold();
    list->Call(nullptr);
    EXPECT_EQ(list->GetRefCount(), 2);
    list->Release();
    EXPECT_EQ(list->GetRefCount(), 1);
    Release();
    EXPECT_EQ(Replayed(), (std::vector<std::string>{"SetViewport 0,0,6,6"}));
}

TEST_F(WorkerTest, AListCalledInsideAReplayedListReplaysOneLevelDeeper)
{
    Real().worker = &m_Client->GetWorker();
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 2, 2});
    DisplayList* inner = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&inner, false));
    ASSERT_TRUE(m_Client->BeginDisplayListRecording());
    m_Client->SetViewport(RectInt{0, 0, 1, 1});
    inner->Call(nullptr);
    m_Client->SetViewport(RectInt{0, 0, 3, 3});
    DisplayList* outer = nullptr;
    ASSERT_TRUE(m_Client->EndDisplayListRecording(&outer, false));
    Replayed();
    Real().depths.clear();
    outer->Call(nullptr);
    outer->Call(nullptr);
    EXPECT_EQ(Replayed(),
              (std::vector<std::string>{"SetViewport 0,0,1,1", "SetViewport 0,0,2,2", "SetViewport 0,0,3,3",
                                        "SetViewport 0,0,1,1", "SetViewport 0,0,2,2", "SetViewport 0,0,3,3"}));
    EXPECT_EQ(Real().depths, (std::vector<int>{1, 2, 1, 1, 2, 1}));
    // The outer list keeps the inner one for as long as it lives.
    EXPECT_EQ(inner->GetRefCount(), 2);
    outer->Release();
    EXPECT_EQ(inner->GetRefCount(), 1);
    inner->Release();
    Real().worker = nullptr;
}

// Per-frame geometry.

// The worker's buffer hears of a chunk only when it has vertices, and of its indices only when some were written.
TEST_F(WorkerTest, ChunksSendOnlyWhatWasWritten)
{
    DynamicGeometryBuffer& geometry = *m_Client->GetDynamicGeometryBuffer();
    const struct
    {
        uint32_t askedIndices;
        uint32_t vertices;
        uint32_t indices;
        bool sent;
        bool sentIndices;
    } cases[] = {{3, 0, 3, false, false}, {3, 3, 0, false, false}, {0, 3, 0, true, false}, {3, 3, 3, true, true}};
    for (const auto& [askedIndices, vertices, indices, sent, sentIndices] : cases) {
        SCOPED_TRACE(testing::Message() << askedIndices << " " << vertices << " " << indices);
        Replayed();
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(geometry.GetChunk(12, 3, askedIndices, kPrimitiveTriangles, chunk));
        geometry.ReleaseChunk(chunk, vertices, indices);
        const std::vector<std::string> calls = Replayed();
        EXPECT_EQ(!calls.empty(), sent);
        const bool indexBuffer = std::find(calls.begin(), calls.end(), "CreateIndexBuffer") != calls.end();
        EXPECT_EQ(indexBuffer, sentIndices);
    }
}

TEST_F(WorkerTest, DrawsOfAChunkCarryTheirRangesOrNone)
{
    DynamicGeometryBuffer& geometry = *m_Client->GetDynamicGeometryBuffer();
    VertexDeclaration* declaration = Declaration();
    const DynamicGeometryChunkRange explicitRange = {0, 1, 2, 0, 0};
    const struct
    {
        const DynamicGeometryChunkRange* ranges;
        int count;
        uint32_t vertexCount;
    } cases[] = {{nullptr, 0, 6}, {&explicitRange, 1, 2}};
    for (const auto& [ranges, count, vertexCount] : cases) {
        SCOPED_TRACE(count);
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(geometry.GetChunk(12, 6, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertexData, 0, 72);
        geometry.ReleaseChunk(chunk, 6, 0);
        Replayed();
        Real().draws.clear();
        geometry.DrawChunk(chunk, ShaderChannelMap(), 1, declaration, ranges, count);
        const std::vector<std::string> calls = Replayed();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "DrawBufferRanges 1,1");
        ASSERT_EQ(Real().draws.size(), 1u);
        ASSERT_EQ(Real().draws[0].ranges.size(), 1u);
        EXPECT_EQ(Real().draws[0].ranges[0].vertexCount, vertexCount);
    }
}

// A lost device drops a chunk's bytes and skips its draw; the commands after it still replay.
TEST_F(WorkerTest, ALostDeviceReadsAndDropsAChunk)
{
    DynamicGeometryBuffer& geometry = *m_Client->GetDynamicGeometryBuffer();
    Sync();
    Real().validState = false;
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(geometry.GetChunk(16, 1000, 600, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertexData, 3, 16000);
    std::memset(chunk.indexData, 0, 1200);
    geometry.ReleaseChunk(chunk, 1000, 600);
    geometry.DrawChunk(chunk, ShaderChannelMap(), 1, nullptr, nullptr, 0);
    m_Client->SetViewport(RectInt{0, 0, 7, 7});
    const std::vector<std::string> calls = Replayed();
    Real().validState = true;
    EXPECT_EQ(calls, (std::vector<std::string>{"SetViewport 0,0,7,7"}));
}

// Compute data crosses to the worker and back byte for byte; the worker fills the caller's kernel lists and
// sets per-program values before the calls return.
TEST_F(WorkerTest, ComputeBytesRoundTripAndResolvesFillTheCallersLists)
{
    const ComputeBufferID id = m_Client->CreateComputeBufferID();
    m_Client->CreateComputeBuffer(id, 64, 4, 0);
    std::vector<uint8_t> bytes(256);
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = uint8_t(index * 7 + 3);
    m_Client->SetComputeBufferData(id, bytes.data(), bytes.size());
    std::fill(bytes.begin(), bytes.end(), uint8_t(0)); // the client copied them already
    std::vector<uint8_t> back(256, 0xEE);
    m_Client->GetComputeBufferData(id, back.data(), back.size());
    for (size_t index = 0; index < back.size(); ++index)
        ASSERT_EQ(back[index], uint8_t(index * 7 + 3)) << index;

    ComputeResolvedParam param;
    param.name = FastPropertyName::FromIndex(5);
    Real().resolvedParams = {param};
    const char code[] = "code";
    void* program = m_Client->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code), 4);
    ComputeShaderKernel kernel;
    std::vector<ComputeShaderCB> cbs;
    std::vector<ComputeResolvedParam> params;
    m_Client->ResolveComputeProgramResources(program, kernel, cbs, params, false);
    ASSERT_EQ(params.size(), 1u);
    const float value = 2.0f;
    m_Client->SetComputeProgramUniform(program, params[0], sizeof(value), &value);
    m_Client->DispatchComputeProgram(program, 1, 2, 3);
    m_Client->DestroyComputeProgram(program);
    m_Client->DestroyComputeBuffer(id);
    const std::vector<std::string> calls = Replayed();
    for (const char* call :
         {"SetComputeProgramUniform 1,5,4", "DispatchComputeProgram 1,1,2,3", "DestroyComputeBuffer "})
        EXPECT_NE(
            std::find_if(calls.begin(), calls.end(), [&](const std::string& made) { return made.rfind(call, 0) == 0; }),
            calls.end())
            << call << " among " << testing::PrintToString(calls);
}
