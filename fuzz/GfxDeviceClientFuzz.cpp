// Drives the threaded device client with an operation sequence decoded from the input (viewports, matrices,
// clears, buffer writes at any offset and size, data blocks, names, fences, display lists nested up to the
// worker's levels, per-frame chunks of any counts, frames), replayed by its worker thread on a recording back-end.
// The same operations go to a recording back-end directly (what the worker refuses is not sent there). Whatever
// the input: no crash, no hang, and the replayed call log equals the direct one.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr GfxRendererKind kFuzzKind = kGfxRendererOpenGLCore;
constexpr size_t kMaxOperations = 256;
constexpr int kBuffers = 4;
constexpr int kMaxLists = 8;
// The worker replays lists four levels deep; the fuzzer nests no deeper.
constexpr int kMaxListDepth = 4;
constexpr size_t kBufferSizes[kBuffers] = {16, 256, 4096, 20000};
constexpr uint32_t kMaxChunkVertices = 4096;

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_At >= m_Size; }
    size_t Position() const { return std::min(m_At, m_Size); }
    const uint8_t* Data() const { return m_Data; }
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    uint32_t Word16() { return uint32_t(Byte()) | uint32_t(Byte()) << 8; }
    const uint8_t* Bytes(size_t& count)
    {
        count = std::min(count, m_Size - std::min(m_At, m_Size));
        const uint8_t* bytes = m_Data + m_At;
        m_At += count;
        return bytes;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

GfxDevice* MakeQuietRecordingDevice(GfxRendererKind kind, bool)
{
    RecordingGfxDevice* device = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}

// One side of the run: the device the operations go to, its buffers and its recorded lists.
struct Side
{
    GfxDevice* device = nullptr;
    GfxBuffer* buffers[kBuffers] = {};
    size_t sizes[kBuffers] = {};
};

// A list as the direct side knows it: the operations its recording ran, replayed at every call.
struct ListScript
{
    std::vector<uint8_t> operations;
    // The lists there were when it was recorded: the calls it recorded name one of those.
    size_t listsBefore = 0;
    int depth = 1;
    DisplayList* list = nullptr;
};

class Run
{
public:
    Run(GfxDeviceClient& client, RecordingGfxDevice& direct)
    {
        m_Client.device = &client;
        m_Direct.device = &direct;
        m_ClientDevice = &client;
        // Buffers of fixed sizes, so that a write recorded in a list is checked against the same size whenever
        // the list replays.
        Both([&](Side& side) {
            for (int index = 0; index < kBuffers; ++index) {
                side.buffers[index] = side.device->CreateVertexBuffer();
                side.sizes[index] = kBufferSizes[index];
                side.device->UpdateBuffer(side.buffers[index], kGfxBufferUsageDynamic, 0, kBufferSizes[index], nullptr,
                                          0);
            }
        });
    }
    ~Run()
    {
        for (ListScript& script : m_Lists)
            if (script.list)
                script.list->Release();
        for (Side* side : {&m_Client, &m_Direct})
            for (GfxBuffer*& buffer : side->buffers)
                if (buffer)
                    side->device->DeleteBuffer(buffer);
    }

    void Operations(Input& input)
    {
        for (size_t count = 0; count < kMaxOperations && !input.AtEnd(); ++count)
            Operation(input, true);
    }

private:
    // Runs one operation on both sides (`top`: not inside a recording, where objects and chunks may be made).
    void Operation(Input& input, bool top)
    {
        const uint8_t kind = input.Byte() % 11;
        switch (kind) {
        case 0: {
            const RectInt rect{int(input.Byte()), int(input.Byte()), int(input.Byte()), int(input.Byte())};
            Both([&](Side& side) { side.device->SetViewport(rect); });
            break;
        }
        case 1: {
            Matrix4x4f matrix;
            matrix.SetIdentity();
            matrix.Get(0, 3) = float(input.Byte());
            Both([&](Side& side) { side.device->SetWorldMatrix(matrix.GetPtr()); });
            break;
        }
        case 2: {
            const float color[4] = {float(input.Byte()) / 255.0f, 0.0f, 0.0f, 1.0f};
            const uint32_t flags = input.Byte() & 7u;
            Both([&](Side& side) { side.device->Clear(flags, color, 1.0f, 0); });
            break;
        }
        case 3:
            BufferWrite(input);
            break;
        case 4:
            if (top)
                BufferBlock(input);
            break;
        case 5: {
            size_t length = input.Byte();
            const uint8_t* text = input.Bytes(length);
            std::string name(reinterpret_cast<const char*>(text), length);
            name = name.substr(0, name.find('\0'));
            const int index = int(input.Byte()) % kBuffers;
            Both([&](Side& side) { side.device->SetBufferName(side.buffers[index], name.c_str()); });
            m_NamedInRecording = !top;
            break;
        }
        case 6: {
            // Fences are the client's own: the back-end hears nothing of them.
            const uint8_t later = input.Byte() & 1u;
            if (m_DirectOnly)
                break;
            const uint32_t fence = m_ClientDevice->InsertCPUFence();
            m_ClientDevice->WaitOnCPUFence(fence + later);
            break;
        }
        case 7:
            if (!m_DirectOnly)
                Recording(input);
            break;
        case 8: {
            const size_t index = input.Byte();
            const size_t lists = std::min(m_Lists.size(), m_ListLimit);
            if (lists > 0)
                CallList(m_Lists[index % lists], top);
            break;
        }
        case 9:
            if (top)
                Chunk(input);
            break;
        default:
            if (top)
                Both([&](Side& side) {
                    side.device->BeginFrame();
                    side.device->EndFrame();
                    side.device->PresentFrame();
                });
            break;
        }
    }

    template <typename Action> void Both(Action action)
    {
        if (!m_DirectOnly)
            action(m_Client);
        action(m_Direct);
    }

    // A write at any offset and size into a buffer of the input's size: what the worker refuses (past the
    // buffer, or more than was staged) reaches the direct side not at all.
    void BufferWrite(Input& input)
    {
        const int index = int(input.Byte()) % kBuffers;
        const size_t offset = input.Word16();
        const size_t size = input.Word16();
        const size_t written = input.Word16();
        const uint8_t fill = input.Byte();
        const size_t bufferSize = m_Client.sizes[index];
        const size_t staged = offset == 0 && size == 0 ? bufferSize : size;
        if (!m_DirectOnly) {
            if (void* bytes = m_ClientDevice->BeginBufferWrite(m_Client.buffers[index], offset, size))
                std::memset(bytes, fill, staged);
            m_ClientDevice->EndBufferWrite(m_Client.buffers[index], written);
        }
        const bool accepted = staged > 0 && written > 0 && written <= staged && offset <= bufferSize &&
                              written <= bufferSize && offset + written <= bufferSize;
        if (!accepted)
            return;
        GfxDevice& direct = *m_Direct.device;
        if (void* bytes = direct.BeginBufferWrite(m_Direct.buffers[index], offset, written))
            std::memset(bytes, fill, written);
        direct.EndBufferWrite(m_Direct.buffers[index], written);
    }

    // A buffer's whole contents as a block.
    void BufferBlock(Input& input)
    {
        const int index = int(input.Byte()) % kBuffers;
        std::vector<uint8_t> data(kBufferSizes[index], input.Byte());
        Both([&](Side& side) {
            side.device->UpdateBuffer(side.buffers[index], kGfxBufferUsageDynamic, 0, data.size(), data.data(), 0);
        });
    }

    void Recording(Input& input)
    {
        if (m_Recording || m_Lists.size() >= kMaxLists)
            return;
        const size_t count = input.Byte() % 8;
        if (!m_ClientDevice->BeginDisplayListRecording())
            return;
        m_Recording = true;
        m_NamedInRecording = false;
        m_RecordingDepth = 1;
        // The operations run on both sides now (the client records them); the direct side runs them again at
        // every call of the list.
        const size_t from = input.Position();
        for (size_t operation = 0; operation < count && !input.AtEnd(); ++operation)
            Operation(input, false);
        ListScript script;
        script.operations.assign(input.Data() + from, input.Data() + input.Position());
        script.listsBefore = m_Lists.size();
        script.depth = m_RecordingDepth;
        DisplayList* list = nullptr;
        const bool kept = m_ClientDevice->EndDisplayListRecording(&list, false);
        m_Recording = false;
        if (kept != !m_NamedInRecording || (list != nullptr) != kept)
            __builtin_trap();
        if (!kept)
            return;
        script.list = list;
        m_Lists.push_back(std::move(script));
    }

    void CallList(ListScript& script, bool top)
    {
        if (!m_DirectOnly) {
            // Inside a recording, no deeper than the worker replays.
            if (!top && script.depth + 1 > kMaxListDepth)
                return;
            if (!top)
                m_RecordingDepth = std::max(m_RecordingDepth, script.depth + 1);
            script.list->Call(nullptr);
        }
        // The direct side runs what the list recorded, its calls naming the lists there were then.
        const bool directOnly = m_DirectOnly;
        const size_t limit = m_ListLimit;
        m_DirectOnly = true;
        m_ListLimit = script.listsBefore;
        Input replay(script.operations.data(), script.operations.size());
        while (!replay.AtEnd())
            Operation(replay, false);
        m_DirectOnly = directOnly;
        m_ListLimit = limit;
    }

    // A chunk of the input's counts, written whole, drawn whole or in ranges.
    void Chunk(Input& input)
    {
        const uint32_t stride = 4u * (1u + input.Byte() % 8u);
        const uint32_t vertices = 1u + input.Word16() % kMaxChunkVertices;
        const uint32_t indices = input.Byte() & 1u ? 3u * (1u + input.Byte() % 64u) : 0u;
        const int rangeCount = input.Byte() % 4;
        DynamicGeometryChunkRange ranges[3];
        for (int range = 0; range < rangeCount; ++range)
            ranges[range] = {0, input.Byte(), 1u + input.Byte(), 0, indices ? 3u : 0u};
        const uint8_t fill = input.Byte();
        Both([&](Side& side) {
            DynamicGeometryBuffer* geometry = side.device->GetDynamicGeometryBuffer();
            if (!geometry)
                return;
            DynamicGeometryChunkHandle chunk;
            if (!geometry->GetChunk(stride, vertices, indices, kPrimitiveTriangles, chunk))
                __builtin_trap();
            std::memset(chunk.vertexData, fill, size_t(stride) * vertices);
            if (indices)
                std::memset(chunk.indexData, 0, indices * sizeof(uint16_t));
            geometry->ReleaseChunk(chunk, vertices, indices);
            geometry->DrawChunk(chunk, ShaderChannelMap(), 1, nullptr, rangeCount ? ranges : nullptr, rangeCount);
        });
    }

    Side m_Client;
    Side m_Direct;
    GfxDeviceClient* m_ClientDevice = nullptr;
    std::vector<ListScript> m_Lists;
    size_t m_ListLimit = SIZE_MAX;
    bool m_DirectOnly = false;
    bool m_Recording = false;
    bool m_NamedInRecording = false;
    int m_RecordingDepth = 1;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterGfxDeviceCreator(kFuzzKind, &MakeQuietRecordingDevice);
    std::vector<std::string> direct;
    std::vector<std::string> replayed;
    {
        RecordingGfxDevice alone;
        alone.SetRendererKind(kFuzzKind);
        auto client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
        if (!client->Start(kFuzzKind))
            __builtin_trap();
        auto& real = *static_cast<RecordingGfxDevice*>(client->GetRealDevice());
        client->FinishRendering();
        real.ClearCalls();
        {
            Run run(*client, alone);
            Input input(data, size);
            run.Operations(input);
        }
        client->FinishRendering();
        replayed = real.TakeCalls();
        direct = alone.TakeCalls();
        replayed.erase(std::remove(replayed.begin(), replayed.end(), "FinishRendering"), replayed.end());
        client.reset();
    }
    RegisterGfxDeviceCreator(kFuzzKind, nullptr);
    if (replayed != direct) {
        for (size_t call = 0; call < std::max(replayed.size(), direct.size()); ++call)
            std::fprintf(stderr, "%3zu %-40s %s\n", call, call < replayed.size() ? replayed[call].c_str() : "-",
                         call < direct.size() ? direct[call].c_str() : "-");
        __builtin_trap();
    }
    return 0;
}
