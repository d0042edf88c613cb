// 1,000 draws of the sample's "Cube" with its lit "Stone" material per frame on the legacy OpenGL device (the
// engine's way: the world matrix set, the material's base pass applied, the mesh drawn), into a 64 x 64 corner of
// the hidden main window, against the GL calls that frame made (recorded once with their values, untimed) replayed
// through the same entry-point table on the same context. Both sides end with glFinish and read back the same
// 64 x 64 checksum, and the device side makes the recorded number of calls. Runs on the machine's GL driver
// through SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise. The time ratio (per draw) and the load
// average are printed after the runs; ORBEL_BENCH_LIST_CALLS lists the recorded frame's first 40 calls first.
//
// Figures (median of five interleaved rounds, llvmpipe, load average given with them) are kept at the end of
// this file.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/GLLegacyCallJournal.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
constexpr int kDraws = 1000;
constexpr int kSide = 64;
constexpr uint32_t kClearAll = 7; // colour, depth and stencil

// One recorded GL call: the driver's entry point, every argument's bits, and a copy of the array the last argument
// points at where the call reads one (matrices, uniform values), so that the replay sends the recorded values.
struct RecordedCall
{
    void (*invoke)(const RecordedCall&) = nullptr;
    void* entry = nullptr;
    std::array<uint64_t, 10> words{};
    std::vector<uint8_t> values;
    int slot = 0;
};

std::vector<RecordedCall>* g_Recording = nullptr;
void* g_Entries[kGLLegacySlotCount] = {};

int32_t Int(const uint64_t* words, int index)
{
    int32_t value = 0;
    std::memcpy(&value, &words[index], sizeof(value));
    return value;
}

// Bytes of the array the slot's last argument points at; 0 for slots whose pointer is an offset into a bound
// buffer (or that take none).
size_t ArrayBytes(int slot, const uint64_t* words)
{
    const size_t count = size_t(std::max(Int(words, 1), 0));
    switch (slot) {
    case kGLLegacySlot_LoadMatrixf:
    case kGLLegacySlot_MultMatrixf:
        return 16 * sizeof(float);
    case kGLLegacySlot_Uniform1fvARB:
    case kGLLegacySlot_Uniform1ivARB:
        return count * 4;
    case kGLLegacySlot_Uniform2fvARB:
    case kGLLegacySlot_Uniform2ivARB:
        return count * 8;
    case kGLLegacySlot_Uniform3fvARB:
    case kGLLegacySlot_Uniform3ivARB:
        return count * 12;
    case kGLLegacySlot_Uniform4fvARB:
    case kGLLegacySlot_Uniform4ivARB:
        return count * 16;
    case kGLLegacySlot_UniformMatrix4fvARB:
        return count * 64;
    default:
        return 0;
    }
}

template <typename T> uint64_t BitsOf(T value)
{
    static_assert(sizeof(T) <= sizeof(uint64_t));
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

template <typename T> T FromBits(const RecordedCall& call, size_t index, size_t last)
{
    T value{};
    if constexpr (std::is_pointer_v<T>) {
        if (index == last && !call.values.empty()) {
            const uint8_t* values = call.values.data();
            std::memcpy(&value, &values, sizeof(T));
            return value;
        }
    }
    std::memcpy(&value, &call.words[index], sizeof(T));
    return value;
}

template <int Slot, typename F> struct Recorder;

template <int Slot, typename R, typename... A> struct Recorder<Slot, R(GLAPIENTRY*)(A...)>
{
    using Entry = R(GLAPIENTRY*)(A...);
    static_assert(sizeof...(A) <= 10);

    static R GLAPIENTRY Call(A... args)
    {
        Entry entry = nullptr;
        std::memcpy(&entry, &g_Entries[Slot], sizeof(entry));
        if (g_Recording) {
            RecordedCall call;
            call.slot = Slot;
            call.entry = g_Entries[Slot];
            call.invoke = &Invoke;
            size_t index = 0;
            ((call.words[index++] = BitsOf(args)), ...);
            if (const size_t bytes = ArrayBytes(Slot, call.words.data())) {
                const uint8_t* values = nullptr;
                std::memcpy(&values, &call.words[sizeof...(A) - 1], sizeof(values));
                call.values.assign(values, values + bytes);
            }
            g_Recording->push_back(std::move(call));
        }
        return entry(args...);
    }

    static void Invoke(const RecordedCall& call)
    {
        Entry entry = nullptr;
        std::memcpy(&entry, &call.entry, sizeof(entry));
        Send(entry, call, std::index_sequence_for<A...>{});
    }

    template <size_t... I> static void Send(Entry entry, const RecordedCall& call, std::index_sequence<I...>)
    {
        entry(FromBits<A>(call, I, sizeof...(A) - 1)...);
    }
};

struct RecorderInstaller
{
    template <int Slot, typename F> void Install(GLLegacyEntryPoints& table) const
    {
        void* entry = GetGLLegacySlot(table, Slot);
        if (entry == nullptr)
            return;
        g_Entries[Slot] = entry;
        F recorder = &Recorder<Slot, F>::Call;
        void* address = nullptr;
        std::memcpy(&address, &recorder, sizeof(address));
        SetGLLegacySlot(table, Slot, address);
    }
};

// Records what the device sends while `frame` runs; the table is the driver's again afterwards.
template <typename Frame> std::vector<RecordedCall> Record(Frame frame)
{
    GLLegacyEntryPoints& table = GetGLLegacyEntryPoints();
    const GLLegacyEntryPoints saved = table;
    std::vector<RecordedCall> calls;
    GLLegacyCallJournalTraits::InstallAll(table, RecorderInstaller{});
    g_Recording = &calls;
    frame();
    g_Recording = nullptr;
    table = saved;
    return calls;
}

// A replay may only send what does not hand memory back: a call writing through a pointer or returning one would
// write where the recorded frame's stack was.
bool IsReplayable(int slot)
{
    const std::string name = GetGLLegacySlotName(slot);
    for (const char* refused : {"glGet", "glGen", "glMap", "glCreate", "glReadPixels", "glIs"})
        if (name.rfind(refused, 0) == 0)
            return false;
    return true;
}

struct BenchScene
{
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    int subShader = 0;
    Matrix4x4f projection, view;
    std::vector<Matrix4x4f> worlds;
    std::vector<RecordedCall> frameCalls;
    uint64_t checksum = 0;
};
BenchScene g_Scene;

void DeviceFrame(BenchScene& scene)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& context = *GetShaderPassContext();
    device.SetViewport(RectInt{0, 0, kSide, kSide});
    const float background[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    device.Clear(kClearAll, background, 1.0f, 0);
    device.SetProjectionMatrix(scene.projection);
    device.SetViewMatrix(scene.view.GetPtr());
    for (const Matrix4x4f& world : scene.worlds) {
        SetDeviceWorldMatrix(world, 1);
        if (const ShaderChannelMap* channels = scene.material->SetPass(0, context, scene.subShader, true))
            DrawUtil::DrawMeshRaw(*channels, *scene.mesh, 0, 1);
    }
}

void Replay(const std::vector<RecordedCall>& calls)
{
    for (const RecordedCall& call : calls)
        call.invoke(call);
}

// The corner both sides drew, read from the framebuffer they drew into.
uint64_t CornerChecksum(size_t* colours = nullptr)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : pixels)
        hash = (hash ^ byte) * 1099511628211ull;
    if (colours) {
        std::vector<uint32_t> seen;
        for (size_t at = 0; at < pixels.size(); at += 4) {
            uint32_t colour = 0;
            std::memcpy(&colour, &pixels[at], 4);
            if (std::find(seen.begin(), seen.end(), colour) == seen.end())
                seen.push_back(colour);
        }
        *colours = seen.size();
    }
    return hash;
}

void DeviceDraws(benchmark::State& state)
{
    BenchScene& scene = g_Scene;
    for (auto _ : state) {
        DeviceFrame(scene);
        glFinish();
    }
    CheckEqual(state, CornerChecksum(), scene.checksum, "the corner's checksum");
    const std::vector<RecordedCall> calls = Record([&] { DeviceFrame(scene); });
    CheckEqual(state, calls.size(), scene.frameCalls.size(), "the device's calls per frame");
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void ReplayedCalls(benchmark::State& state)
{
    BenchScene& scene = g_Scene;
    for (auto _ : state) {
        Replay(scene.frameCalls);
        glFinish();
    }
    CheckEqual(state, CornerChecksum(), scene.checksum, "the corner's checksum");
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

BENCHMARK(DeviceDraws)->Name("LegacyGLDraw/Device")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplayedCalls)->Name("LegacyGLDraw/RecordedCallsReplayed")->Unit(benchmark::kMillisecond);

template <typename T> T* FindNamed(int classID, const char* name)
{
    ObjectPtrArray objects;
    FindObjectsOfClass(classID, objects, false);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<T*>(object);
    return nullptr;
}

// The cube, the lit material, a sun from the upper left and ambient light, and 1,000 small cubes in a 10 x 10 x 10
// block in front of the camera, each turned by its own angle so that their faces catch the sun differently.
bool MakeScene(BenchScene& scene)
{
    scene.mesh = FindNamed<Mesh>(Mesh::kClassID, "Cube");
    scene.material = FindNamed<Material>(Material::kClassID, "Stone");
    if (!scene.mesh || !scene.material || !scene.material->GetShader().parsed)
        return false;
    scene.subShader = scene.material->GetShader().parsed->GetActiveSubShaderIndex();
    // The light values a forward loop would give the base pass.
    const std::pair<const char*, Vector4f> lights[] = {{"_WorldSpaceLightPos0", Vector4f(-0.4f, 0.8f, 0.45f, 0.0f)},
                                                       {"_LightColor0", Vector4f(0.9f, 0.85f, 0.7f, 1.0f)},
                                                       {"glstate_lightmodel_ambient", Vector4f(0.15f, 0.15f, 0.2f, 1)}};
    for (const auto& [name, value] : lights) {
        int index = -1;
        if (!FindBuiltinVectorParam(name, index))
            return false;
        GetGfxDevice()->GetBuiltinParamValues().SetVectorParam(index, value);
    }
    scene.projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    scene.view.SetIdentity();
    for (int i = 0; i < kDraws; ++i) {
        const Vector3f position(-2.25f + 0.5f * float(i % 10), -2.25f + 0.5f * float(i / 10 % 10),
                                -6.0f - 0.5f * float(i / 100));
        Matrix4x4f world;
        world.SetTRS(position, AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 0)), 0.01f * float(i)),
                     Vector3f(0.3f, 0.3f, 0.3f));
        scene.worlds.push_back(world);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA, "-force-opengl", kGfxRendererOpenGL, "-force-gfx-direct")) {
        std::fprintf(stderr, "the sample did not start on the legacy device: %s\n", sample.failure);
        return 1;
    }
    int result = 1;
    BenchScene& scene = g_Scene;
    if (!MakeScene(scene)) {
        std::fprintf(stderr, "the sample has no \"Cube\" mesh or \"Stone\" material\n");
    } else {
        // A first frame makes what the draws need (programs, buffers); the second is the steady frame recorded.
        DeviceFrame(scene);
        glFinish();
        scene.frameCalls = Record([&] { DeviceFrame(scene); });
        glFinish();
        size_t colours = 0;
        scene.checksum = CornerChecksum(&colours);
        size_t draws = 0;
        bool replayable = true;
        for (const RecordedCall& call : scene.frameCalls) {
            draws += call.slot == kGLLegacySlot_DrawElements || call.slot == kGLLegacySlot_DrawArrays;
            if (!IsReplayable(call.slot)) {
                std::fprintf(stderr, "the frame made a call the replay cannot send: %s\n",
                             GetGLLegacySlotName(call.slot));
                replayable = false;
            }
        }
        if (std::getenv("ORBEL_BENCH_LIST_CALLS"))
            for (size_t i = 0; i < scene.frameCalls.size() && i < 40; ++i) {
                const RecordedCall& call = scene.frameCalls[i];
                std::printf("%s", GetGLLegacySlotName(call.slot));
                for (size_t v = 0; v + 4 <= call.values.size() && v < 64; v += 4) {
                    float f = 0;
                    std::memcpy(&f, &call.values[v], 4);
                    std::printf(" %g", f);
                }
                std::printf(" [%lld %lld]\n", (long long)call.words[0], (long long)call.words[1]);
            }
        std::printf("one frame: %zu GL calls, %zu draws, %zu colours in the corner\n", scene.frameCalls.size(), draws,
                    colours);
        if (!replayable || draws != size_t(kDraws) || colours < 8) {
            std::fprintf(stderr, "the frame is not %d lit draws the replay can send\n", kDraws);
        } else {
            result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
                std::printf("\nratio device / recorded calls replayed, per draw = %.2f (target at most 1.3)\n",
                            reporter.Ratio("LegacyGLDraw/Device", "LegacyGLDraw/RecordedCallsReplayed"));
            });
        }
    }
    sample.Stop();
    return result;
}

// Figures on the shared 15-core machine (llvmpipe, Mesa 22.3.6), ratio device / recorded calls replayed per draw,
// each a median of five interleaved rounds: 1.15 and 1.24 (load 15-21), 1.27 (load 17.5, device 6.61 ms and replay
// 5.21 ms per frame of 1,000 draws), 1.38 and 1.33 (load 21.5-21.8, a full test run beside it), 1.10, 1.28 and 1.24
// (load 8.2-9.1, device 5.30-6.09 ms). The median of these runs is 1.26: under the 1.3 target, but not with a
// margin the noise (1.10 to 1.38 between runs) cannot erase.
// Profile of the device side (perf, self time): Mesa's llvmpipe and its worker wake-ups dominate; of the engine, the
// shader layer's per-pass parameter block (AppendBytes 1.5 %, malloc, free and realloc 1.9 %), then
// DisableUnusedVertexArrays 0.75 %, ApplyValues 0.7 %, SetupVertexArrays 0.6 %. Tried: one parameter block per
// thread reused by GraphicsHelper::SetShaders instead of one made per pass: 1.36, 1.37 and 1.20 (load 7.5-11.3),
// no gain above the noise, so not kept.
