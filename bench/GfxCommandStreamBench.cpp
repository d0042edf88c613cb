// A frame's mix of device commands written by the threaded device client into its 8 MiB ring (a world matrix, a
// pass binding with one 64-byte parameter buffer, a draw of one range: 100,000 commands) and drained by a reader
// thread, against the same bytes written into the same ring with plain ReserveWrite and memcpy, published and
// drained the same way. The time ratio is printed after the runs, with the load average.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/TestCommandReader.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kCommands = 100000;
// Rounds of the three commands, then world matrices up to the count.
constexpr int kRounds = kCommands / 3;
constexpr int kExtraMatrices = kCommands - 3 * kRounds;
constexpr size_t kParameterBytes = 64;
constexpr GfxRendererKind kKind = kGfxRendererOpenGLCore;

class VertexProgram : public GpuProgram
{
public:
    VertexProgram() { m_Stage = 1; }
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

GfxDevice* MakeQuietDevice(GfxRendererKind kind, bool)
{
    RecordingGfxDevice* device = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    device->logCalls = false;
    device->SetRendererKind(kind);
    return device;
}

// The client with its reader, and what the frame mix draws.
struct Scene
{
    Scene()
    {
        RegisterGfxDeviceCreator(kKind, &MakeQuietDevice);
        client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
        reader = std::make_unique<TestCommandReader>(*client, false);
        client->Start(kKind, false);
        programs.programs[1] = &program;
        programs.layouts[1] = &layout;
        parameters.BeginStage(1);
        parameters.GetData().resize_initialized(kParameterBytes, 1);
        parameters.EndStage(1);
        world.SetIdentity();
        vertices = client->CreateVertexBuffer();
        indices = client->CreateIndexBuffer();
        VertexChannelsLayout channelLayout = {};
        channelLayout.channels[0].dimension = 3;
        declaration = client->GetVertexDeclaration(channelLayout);
        client->FinishRendering();
    }
    ~Scene()
    {
        client->DeleteBuffer(vertices);
        client->DeleteBuffer(indices);
        client.reset();
        reader.reset();
        RegisterGfxDeviceCreator(kKind, nullptr);
    }

    std::unique_ptr<GfxDeviceClient> client;
    std::unique_ptr<TestCommandReader> reader;
    VertexProgram program;
    GpuProgramParamLayout layout;
    GpuProgramParameters parameters;
    ShaderPassPrograms programs;
    Matrix4x4f world;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ShaderChannelMap channels;
    DrawBufferRange range = {kPrimitiveTriangles, 0, 36, 0, 0, 24, 0};
};

Scene* g_Scene = nullptr;

Scene& GetScene()
{
    return *g_Scene;
}

// Seconds per run each side slept on its semaphore (accumulated over the ring's life: the difference to the
// previous report is this benchmark's).
void ReportStalls(benchmark::State& state, const StreamRingBuffer& stream)
{
    static double writer = 0.0, reader = 0.0;
    state.counters["writer_blocked_s"] =
        benchmark::Counter(stream.GetWriterStallTime() - writer, benchmark::Counter::kAvgIterations);
    state.counters["reader_blocked_s"] =
        benchmark::Counter(stream.GetReaderStallTime() - reader, benchmark::Counter::kAvgIterations);
    writer = stream.GetWriterStallTime();
    reader = stream.GetReaderStallTime();
}

// The reader decoded every command of every frame (the finish included) and followed them all.
void CheckDrained(benchmark::State& state, size_t decodedBefore)
{
    TestCommandReader& reader = *GetScene().reader;
    CheckWork(state, reader.Followed(), "the reader followed every command") &&
        CheckEqual(state, reader.Decoded() - decodedBefore, size_t(state.iterations()) * (kCommands + 1),
                   "the commands the reader decoded");
}

void BM_ClientFrameMix(benchmark::State& state)
{
    Scene& scene = GetScene();
    GfxDeviceClient& client = *scene.client;
    const VertexStreamSource streams[1] = {{scene.vertices, 32}};
    const size_t decoded = scene.reader->Decoded();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            asm volatile("" : "+m"(scene.world));
            client.SetWorldMatrix(scene.world.GetPtr());
            client.SetShadersMainThread(scene.programs, &scene.parameters, nullptr);
            client.DrawBufferRanges(scene.indices, streams, 1, &scene.range, 1, scene.declaration, scene.channels);
        }
        for (int extra = 0; extra < kExtraMatrices; ++extra)
            client.SetWorldMatrix(scene.world.GetPtr());
        // The reader has drained the ring when the reply comes.
        client.FinishRendering();
    }
    CheckDrained(state, decoded);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
    ReportStalls(state, client.GetCommandStream());
}
BENCHMARK(BM_ClientFrameMix)->Name("Stream/ClientFrameMix")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes, item by item as the reader walks them, with a publish after each draw as the client does.
void BM_PlainFrameMix(benchmark::State& state)
{
    Scene& scene = GetScene();
    StreamRingBuffer& stream = scene.client->GetCommandStream();
    uint8_t shaderHeader[96] = {};
    const void* program = &scene.program;
    const void* layout = &scene.layout;
    std::memcpy(shaderHeader + 8, &program, sizeof(program));
    std::memcpy(shaderHeader + 56, &layout, sizeof(layout));
    uint8_t drawHeader[60] = {};
    const int32_t one = 1;
    std::memcpy(drawHeader, &scene.indices, sizeof(void*));
    std::memcpy(drawHeader + 8, &one, 4);
    std::memcpy(drawHeader + 12, &one, 4);
    std::memcpy(drawHeader + 16, &scene.declaration, sizeof(void*));
    std::memcpy(drawHeader + 24, &scene.channels, sizeof(ShaderChannelMap));
    uint8_t streamRecord[12] = {};
    const uint32_t stride = 32;
    std::memcpy(streamRecord, &scene.vertices, sizeof(void*));
    std::memcpy(streamRecord + 8, &stride, 4);
    const uint8_t* parameterBytes = scene.parameters.GetBuffer(1);
    const size_t decoded = scene.reader->Decoded();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            asm volatile("" : "+m"(scene.world));
            *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = kGfxCmdSetWorldMatrix;
            std::memcpy(stream.ReserveWrite(64, 4), scene.world.GetPtr(), 64);
            *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = kGfxCmdSetShadersThreadable;
            std::memcpy(stream.ReserveWrite(sizeof(shaderHeader), 4), shaderHeader, sizeof(shaderHeader));
            *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = uint32_t(kParameterBytes);
            std::memcpy(stream.ReserveWrite(kParameterBytes, 4), parameterBytes, kParameterBytes);
            *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = kGfxCmdDrawBufferRanges;
            std::memcpy(stream.ReserveWrite(sizeof(drawHeader), 4), drawHeader, sizeof(drawHeader));
            std::memcpy(stream.ReserveWrite(sizeof(streamRecord), 4), streamRecord, sizeof(streamRecord));
            std::memcpy(stream.ReserveWrite(sizeof(DrawBufferRange), 4), &scene.range, sizeof(DrawBufferRange));
            stream.SubmitWrite();
        }
        for (int extra = 0; extra < kExtraMatrices; ++extra) {
            *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = kGfxCmdSetWorldMatrix;
            std::memcpy(stream.ReserveWrite(64, 4), scene.world.GetPtr(), 64);
        }
        *static_cast<uint32_t*>(stream.ReserveWrite(4, 4)) = kGfxCmdFinishRendering;
        stream.SubmitWrite();
        scene.client->GetWorker().WaitForReply();
    }
    CheckDrained(state, decoded);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
    ReportStalls(state, stream);
}
BENCHMARK(BM_PlainFrameMix)->Name("Stream/PlainFrameMix")->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WarmFrame(Scene& scene)
{
    const VertexStreamSource streams[1] = {{scene.vertices, 32}};
    for (int round = 0; round < kRounds; ++round) {
        scene.client->SetWorldMatrix(scene.world.GetPtr());
        scene.client->SetShadersMainThread(scene.programs, &scene.parameters, nullptr);
        scene.client->DrawBufferRanges(scene.indices, streams, 1, &scene.range, 1, scene.declaration, scene.channels);
    }
    scene.client->FinishRendering();
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    auto scene = std::make_unique<Scene>();
    g_Scene = scene.get();
    // One frame first, so that neither side's first run pays for touching the ring's pages.
    BM_WarmFrame(*g_Scene);
    // Where the scheduler puts the two threads (one core, two cores sharing a cache, or further apart) changes a
    // run's time by up to three times, for either side alike: many short runs, shuffled, so that each side's median
    // comes from the same mix of placements. Flags given on the command line still win.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(BenchRounds(30));
    char minimumTime[] = "--benchmark_min_time=0.05";
    arguments.insert(arguments.begin() + 1, {repetitions.data(), minimumTime});
    const int result =
        RunBenchProgram(static_cast<int>(arguments.size()), arguments.data(), [](const TimingReporter& reporter) {
            std::printf("\nratio client frame mix / plain writes = %.2f (target at most 1.5)\n",
                        reporter.Ratio("Stream/ClientFrameMix/real_time", "Stream/PlainFrameMix/real_time"));
        });
    g_Scene = nullptr;
    scene.reset();
    return result;
}
