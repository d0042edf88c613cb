// A fresh dynamic font over DejaVu Sans asked for characters 32-126 at 16 and at 32 px through
// RequestCharactersInTexture on the recording device, against FreeType driven directly with the same face, sizes,
// load flags and render mode, each bitmap copied row by row into a CPU image of the same size. The device keeps
// what each upload writes in a CPU image of its own; both sides check their image's checksum (the sum of its
// texels, where glyphs land does not change it) against the same glyphs rendered once untimed.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSizes[] = {16, 32};

const std::vector<char>& FontBytes()
{
    static const std::vector<char> bytes = [] {
        std::ifstream in(kFontPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

std::vector<uint16_t> Printable()
{
    std::vector<uint16_t> text;
    for (uint16_t code = 32; code < 127; ++code)
        text.push_back(code);
    return text;
}

uint64_t Checksum(const std::vector<uint8_t>& image)
{
    uint64_t sum = 0;
    for (uint8_t texel : image)
        sum += texel;
    return sum;
}

// The recording device with a texture's whole uploads setting the size of a CPU image and its sub-rectangle
// uploads copied into it row by row, instead of logged.
class ImageDevice : public RecordingGfxDevice
{
public:
    explicit ImageDevice(const GpuCaps* caps) : RecordingGfxDevice(caps) { logCalls = false; }
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int width, int height, int, int, uint32_t, int,
                         int) override
    {
        imageWidth = std::max(width, 0);
        image.assign(size_t(imageWidth) * size_t(std::max(height, 0)), 0);
    }
    void UploadTextureSubData2D(TextureID, const uint8_t* data, size_t dataSize, int, int x, int y, int width,
                                int height, int, int) override
    {
        ++uploads;
        if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > imageWidth ||
            size_t(y + height) * size_t(imageWidth) > image.size() || dataSize < size_t(width) * size_t(height))
            return;
        for (int row = 0; row < height; ++row)
            std::memcpy(image.data() + size_t(y + row) * size_t(imageWidth) + size_t(x),
                        data + size_t(row) * size_t(width), size_t(width));
    }
    std::vector<uint8_t> image;
    int imageWidth = 0;
    int64_t uploads = 0;
};

void RegisterClasses()
{
    RegisterTextClasses();
    RegisterTextureClassCallbacks();
}

// A dynamic font of the program's size over DejaVu Sans' bytes, with its own texture, before its awake.
Font* MakeDynamicFont()
{
    const std::vector<char>& bytes = FontBytes();
    Font* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    font->Reset();
    font->SetName("Bench");
    font->SetConvertCase(Font::kDynamicConvertCase);
    font->SetFontData(bytes.data(), bytes.size());
    font->SetMetrics(16, 0.0f, 0.0f);
    font->SetFontNames(FontNameList{EngineString("DejaVu Sans")});
    font->SetTexture(
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default)));
    return font;
}

struct EngineRun
{
    bool requested = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The fresh font's awake and requests; the font and its texture are deleted after.
EngineRun RequestAll(Font* font, const std::vector<uint16_t>& text)
{
    EngineRun run;
    font->AwakeAfterLoad(0);
    run.requested = true;
    for (int size : kSizes)
        run.requested = font->RequestCharactersInTexture(text.data(), int(text.size()), size, 1.0f, 0) && run.requested;
    run.width = font->GetTextureWidth();
    run.height = font->GetTextureHeight();
    Object* texture = font->GetTexture();
    DeleteObject(font);
    if (texture)
        DeleteObject(texture);
    return run;
}

// FreeType alone: the face over the same bytes, the engine's mode 0 (no hinting, normal rendering) at each size,
// each bitmap copied row by row into the image, placed left to right in rows of the tallest glyph. False when a
// glyph does not fit the image.
bool RenderDirectly(FT_Library library, const std::vector<uint16_t>& text, std::vector<uint8_t>& image, int width,
                    int height)
{
    const std::vector<char>& bytes = FontBytes();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) !=
        0)
        return false;
    std::fill(image.begin(), image.end(), uint8_t(0));
    FT_Matrix identity{0x10000, 0, 0, 0x10000};
    FT_Set_Transform(face, &identity, nullptr);
    bool fits = true;
    int x = 0, y = 0, rowHeight = 0;
    for (int size : kSizes) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
        for (uint16_t character : text) {
            const FT_UInt index = FT_Get_Char_Index(face, character);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int w = int(bitmap.width), h = int(bitmap.rows);
            if (w == 0 || h == 0)
                continue;
            if (x + w > width) {
                x = 0;
                y += rowHeight + 1;
                rowHeight = 0;
            }
            if (w > width || y + h > height) {
                fits = false;
                continue;
            }
            for (int row = 0; row < h; ++row)
                std::memcpy(image.data() + size_t(y + row) * size_t(width) + size_t(x),
                            bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, size_t(w));
            x += w + 1;
            rowHeight = std::max(rowHeight, h);
        }
    }
    FT_Done_Face(face);
    return fits;
}

// The glyphs' checksum, from FreeType alone once untimed, and the image the yardstick copies into: as wide as the
// engine's texture and as tall as plain rows need (the engine also stores glyphs rotated, so its texture may be
// smaller).
struct Expected
{
    uint64_t checksum = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
const Expected& ExpectedFromFreeType(const EngineRun& engine)
{
    static const Expected expected = [&] {
        Expected made;
        FT_Library library = nullptr;
        if (engine.width == 0 || FT_Init_FreeType(&library) != 0)
            return made;
        for (uint32_t height = engine.height; height <= 4096 && made.checksum == 0; height *= 2) {
            std::vector<uint8_t> image(size_t(engine.width) * height);
            if (RenderDirectly(library, Printable(), image, int(engine.width), int(height))) {
                made.checksum = Checksum(image);
                made.width = engine.width;
                made.height = height;
            }
        }
        FT_Done_FreeType(library);
        return made;
    }();
    return expected;
}

struct DeviceScope
{
    DeviceScope()
    {
        caps.maxTextureSize = 16384;
        device = std::make_unique<ImageDevice>(&caps);
        SetGfxDevice(device.get());
    }
    ~DeviceScope() { SetGfxDevice(nullptr); }
    GpuCaps caps;
    std::unique_ptr<ImageDevice> device;
};

void BM_Engine(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    DeviceScope scope;
    const std::vector<uint16_t> text = Printable();
    const Expected& expected = ExpectedFromFreeType(RequestAll(MakeDynamicFont(), text));
    EngineRun run;
    for (auto _ : state) {
        // A loaded font already holds its data, as the yardstick's bytes are already in memory: only its awake
        // (which opens the face), the requests and its deletion are timed.
        state.PauseTiming();
        Font* font = MakeDynamicFont();
        state.ResumeTiming();
        run = RequestAll(font, text);
        scope.device->ClearCalls();
        benchmark::ClobberMemory();
    }
    const uint64_t checksum = Checksum(scope.device->image);
    CheckWork(state, run.requested, "every character was requested into the texture") &&
        CheckWork(state, expected.checksum != 0, "FreeType alone rendered the glyphs once") &&
        CheckEqual(state, checksum, expected.checksum, "the texture's checksum, as FreeType renders the glyphs");
    state.counters["width"] = double(run.width);
    state.counters["height"] = double(run.height);
    state.counters["plainHeight"] = double(expected.height);
    state.counters["uploads"] = benchmark::Counter(double(scope.device->uploads), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_FreeType(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    const std::vector<uint16_t> text = Printable();
    Expected expected;
    {
        DeviceScope scope;
        expected = ExpectedFromFreeType(RequestAll(MakeDynamicFont(), text));
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return state.SkipWithError("FreeType did not start");
    std::vector<uint8_t> image(size_t(expected.width) * expected.height);
    bool fits = true;
    for (auto _ : state) {
        fits = RenderDirectly(library, text, image, int(expected.width), int(expected.height));
        benchmark::ClobberMemory();
    }
    FT_Done_FreeType(library);
    state.counters["width"] = double(expected.width);
    state.counters["height"] = double(expected.height);
    CheckWork(state, fits && expected.checksum != 0, "every glyph was copied into the image") &&
        CheckEqual(state, Checksum(image), expected.checksum, "the image's checksum");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

BENCHMARK(BM_Engine)->Name("DynamicFont/RequestCharacters")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeType)->Name("DynamicFont/FreeTypeDirect")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio fresh dynamic font / FreeType alone, characters 32-126 at 16 and 32 px = %.2f (target "
                    "at most 1.3)\n",
                    reporter.Ratio("DynamicFont/RequestCharacters", "DynamicFont/FreeTypeDirect"));
    });
}
