// Texture calls from C# against what they wrap, in one run: EncodeToPNG of a 512 x 512 RGBA32 texture against
// libpng's png_image_write_to_memory of the same rows with the same settings; LoadImage of that PNG against
// png_image_finish_read plus the same device upload; GetPixels32 then SetPixels32 of a 1024 x 1024 texture against
// a copy of the same bytes into a new managed array and back. Prints the figures and their ratios (targets: at
// most 1.2x, 1.3x and 1.5x) with the load average.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Textures/Scripting/TextureScriptBindings.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kPngSide = 512;
constexpr int kPixelSide = 1024;

NullGfxDevice* g_Device = nullptr;
Texture2D* g_PngTexture = nullptr;
Texture2D* g_LoadTexture = nullptr;
Texture2D* g_PixelTexture = nullptr;
std::vector<uint8_t> g_Png;
std::vector<PackedColor32> g_Pixels;

// A picture that compresses as photographs do, neither flat nor noise.
void FillPattern(PackedColor32* pixels, int side)
{
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
            pixels[size_t(y) * side + x] =
                PackedColor32(uint8_t(x + (hash & 7)), uint8_t(y + ((hash >> 3) & 7)), uint8_t((x ^ y) & 0xFF), 255);
        }
}

Texture2D* MakeTexture(int side)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    texture->Reset();
    texture->InitTexture(side, side, kTexFormatRGBA32, 0);
    std::vector<PackedColor32> pixels(size_t(side) * side);
    FillPattern(pixels.data(), side);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->AwakeAfterLoad(kAwakeCreatedByCode);
    return texture;
}

// The baseline copies: the pixels into a new managed array, and back.
MonoArray* CopyOut()
{
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().color32, g_Pixels.size());
    std::memcpy(ScriptingArrayElements(array), g_Pixels.data(), g_Pixels.size() * sizeof(PackedColor32));
    return array;
}
void CopyIn(MonoArray* colors)
{
    std::memcpy(g_Pixels.data(), ScriptingArrayElements(colors), g_Pixels.size() * sizeof(PackedColor32));
}

// The pattern's last pixel's red, which both pixel loops answer.
int LastRed(int side)
{
    std::vector<PackedColor32> pixels(size_t(side) * side);
    FillPattern(pixels.data(), side);
    return pixels.back().r;
}

// The texture's pixels are the pattern's.
bool HoldsPattern(const Texture2D& texture, int side)
{
    std::vector<PackedColor32> pixels(size_t(side) * side), pattern(pixels.size());
    FillPattern(pattern.data(), side);
    return texture.GetPixels32Block(0, 0, side, side, 0, pixels.data()) &&
           std::memcmp(pixels.data(), pattern.data(), pixels.size() * sizeof(PackedColor32)) == 0;
}

ManagedCall LoopCall(benchmark::State& state, const char* method)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "TextureLoops", method));
    if (!call.HasMethod())
        state.SkipWithError("bench script method missing");
    return call;
}

void BM_EncodeToPNG(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "EncodePNG");
    call.AddObject(ScriptingWrapperFor(g_PngTexture));
    call.AddInt(1);
    int bytes = 0;
    for (auto _ : state)
        bytes = call.InvokeInt(nullptr);
    CheckEqual(state, size_t(bytes), g_Png.size(), "the bytes of the last PNG encoded");
}

// The texture's rows as the engine hands them to libpng: RGBA, the last row first.
void BM_LibpngWrite(benchmark::State& state)
{
    const TextureImageData& image = *g_PngTexture->GetImageData();
    std::vector<uint8_t> encoded;
    for (auto _ : state) {
        png_image info;
        std::memset(&info, 0, sizeof(info));
        info.version = PNG_IMAGE_VERSION;
        info.width = kPngSide;
        info.height = kPngSide;
        info.format = PNG_FORMAT_RGBA;
        const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(info));
        png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(info);
        encoded.resize(size);
        png_image_write_to_memory(&info, encoded.data(), &size, 0, image.GetData(), stride, nullptr);
        png_image_free(&info);
        benchmark::DoNotOptimize(size);
        encoded.resize(size);
    }
    CheckWork(state, encoded.size() > 1000 && std::memcmp(encoded.data() + 1, "PNG", 3) == 0,
              "the last PNG is written");
}

void BM_LoadImage(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "LoadPNG");
    MonoArray* png = NewScriptingArray(Mono().mono_get_byte_class(), g_Png.size());
    std::memcpy(ScriptingArrayElements(png), g_Png.data(), g_Png.size());
    call.AddObject(ScriptingWrapperFor(g_LoadTexture));
    call.AddObject(reinterpret_cast<MonoObject*>(png));
    call.AddInt(1);
    // Only the timed loads can bring the picture back.
    const std::vector<PackedColor32> black(size_t(kPngSide) * kPngSide, PackedColor32(0, 0, 0, 255));
    g_LoadTexture->SetPixels32(0, black.data(), int(black.size()));
    bool loaded = true;
    for (auto _ : state)
        loaded = call.InvokeBool(nullptr) && loaded;
    CheckWork(state, loaded && HoldsPattern(*g_LoadTexture, kPngSide), "every load gave the texture the picture");
}

void BM_LibpngReadAndUpload(benchmark::State& state)
{
    std::vector<uint8_t> pixels;
    const TextureID id = g_LoadTexture->GetDeviceTextureId();
    for (auto _ : state) {
        png_image info;
        std::memset(&info, 0, sizeof(info));
        info.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&info, g_Png.data(), g_Png.size());
        info.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(info));
        png_image_finish_read(&info, nullptr, pixels.data(), -png_int_32(PNG_IMAGE_ROW_STRIDE(info)), nullptr);
        g_Device->UploadTexture2D(id, kTexDim2D, pixels.data(), pixels.size(), int(info.width), int(info.height),
                                  kTexFormatRGBA32, 1, 0, 1, 0);
        png_image_free(&info);
    }
    // The rows decoded as the texture holds them.
    const TextureImageData& image = *g_PngTexture->GetImageData();
    CheckWork(state,
              pixels.size() == size_t(kPngSide) * kPngSide * 4 &&
                  std::memcmp(pixels.data(), image.GetData(), pixels.size()) == 0,
              "the last read decoded the picture");
}

void BM_Pixels32(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "Pixels32");
    call.AddObject(ScriptingWrapperFor(g_PixelTexture));
    call.AddInt(1);
    int red = -1;
    for (auto _ : state)
        red = call.InvokeInt(nullptr);
    CheckEqual(state, red, LastRed(kPixelSide), "the last pixel's red got") &&
        CheckWork(state, HoldsPattern(*g_PixelTexture, kPixelSide), "the texture keeps its picture");
}

void BM_ManagedCopies(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "CopyPixels");
    call.AddInt(1);
    int red = -1;
    for (auto _ : state)
        red = call.InvokeInt(nullptr);
    CheckEqual(state, red, LastRed(kPixelSide), "the last pixel's red copied");
}

BENCHMARK(BM_LibpngWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeToPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngReadAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels32)->Unit(benchmark::kMillisecond);

bool Prepare()
{
    g_Device = CreateNullGfxDevice();
    SetGfxDevice(g_Device);
    InstallTextureDeviceExternals();
    RegisterTextureBindings();
    AddInternalCall("Bench.TextureLoops::CopyOut", InternalCallEntry(&CopyOut));
    AddInternalCall("Bench.TextureLoops::CopyIn", InternalCallEntry(&CopyIn));
    g_PngTexture = MakeTexture(kPngSide);
    g_LoadTexture = MakeTexture(kPngSide);
    g_PixelTexture = MakeTexture(kPixelSide);
    g_Pixels.resize(size_t(kPixelSide) * kPixelSide);
    FillPattern(g_Pixels.data(), kPixelSide);
    dynamic_array<uint8_t> png;
    if (!g_PngTexture->EncodeToPNG(png))
        return false;
    g_Png.assign(png.begin(), png.end());
    return true;
}

void Release()
{
    RemoveTextureDeviceExternals();
    SetGfxDevice(nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterTextureClassCallbacks;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nEncodeToPNG %d x %d: %.2f ms, libpng %.2f ms: %.2fx (target at most 1.2x)\n", kPngSide,
                        kPngSide, reporter.TimeOf("BM_EncodeToPNG"), reporter.TimeOf("BM_LibpngWrite"),
                        reporter.Ratio("BM_EncodeToPNG", "BM_LibpngWrite"));
            std::printf("LoadImage of that PNG: %.2f ms, libpng read and upload %.2f ms: %.2fx (target at most 1.3x)\n",
                        reporter.TimeOf("BM_LoadImage"), reporter.TimeOf("BM_LibpngReadAndUpload"),
                        reporter.Ratio("BM_LoadImage", "BM_LibpngReadAndUpload"));
            std::printf("GetPixels32/SetPixels32 %d x %d: %.2f ms, managed copies %.2f ms: %.2fx (target at most "
                        "1.5x)\n",
                        kPixelSide, kPixelSide, reporter.TimeOf("BM_Pixels32"), reporter.TimeOf("BM_ManagedCopies"),
                        reporter.Ratio("BM_Pixels32", "BM_ManagedCopies"));
        },
        &Prepare, &Release);
}
