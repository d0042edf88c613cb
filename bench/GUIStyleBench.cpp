// GUI styles: a repaint of 100 labels with bordered backgrounds and cached text (DejaVu Sans baked by the data
// writer) through GUIStyle::Draw on the recording device, against the same DrawGUITexture calls and cached-mesh
// draws, with the same rectangles, materials and matrices, made directly. Both sides check the draw count and a
// checksum of the vertices drawn and of the view matrix each draw placed them with.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/RecordingDrawBench.h"
#include "fuzz/BakedFontSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kLabels = 100;
constexpr int kColumns = 5;
constexpr float kLabelWidth = 160.0f, kLabelHeight = 24.0f;
constexpr int kBorder = 4, kPadding = 5;
// Every label's background and text, one draw each.
constexpr size_t kDraws = 2 * kLabels;

Shader* g_ClipShader = nullptr;
Shader* g_TextShader = nullptr;

Shader* FindBenchShader(const char* name)
{
    if (std::strcmp(name, "Internal-GUITextureClip.shader") == 0)
        return g_ClipShader;
    return std::strcmp(name, "Internal-GUITextureClipText.shader") == 0 ? g_TextShader : nullptr;
}

void RegisterBenchClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterTextClasses();
}

// The bytes of the vertices a draw read, summed with their positions as weights.
uint64_t VertexChecksum(const RecordingGfxDevice::DrawRecord& draw)
{
    uint64_t sum = 0;
    for (const VertexStreamSource& stream : draw.streams) {
        const auto* buffer = static_cast<const RecordingGfxBuffer*>(stream.buffer);
        if (!buffer)
            continue;
        for (const DrawBufferRange& range : draw.ranges) {
            const size_t begin = size_t(range.baseVertex + range.firstVertex) * stream.stride;
            const size_t end = std::min(buffer->bytes.size(), begin + size_t(range.vertexCount) * stream.stride);
            for (size_t at = begin; at < end; ++at)
                sum = sum * 31 + buffer->bytes[at];
        }
    }
    return sum;
}

// The recording device, also keeping where the view matrix of each draw moves its vertices: the texts' places.
class PlacingDevice : public RecordingGfxDevice
{
public:
    std::vector<Vector2f> placements;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override
    {
        const Matrix4x4f& view = GetViewMatrix();
        placements.emplace_back(view.Get(0, 3), view.Get(1, 3));
        RecordingGfxDevice::DrawBufferRanges(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                             channels);
    }
};

// The object model, the recording device, the text module with the baked font, the GUI materials over one inert
// pass, and a display state whose visible rectangle holds 100 labels of one style in five columns: a 16 x 16
// background with borders of 4, padding 5 and a text of its own each ("Label 0" to "Label 99").
class LabelScene
{
public:
    LabelScene() : m_Objects(&RegisterBenchClasses), m_State(0, m_Shared)
    {
        device.logCalls = false;
        SetGfxDevice(&device);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(60);
        InitializeTextRenderingModule();
        m_Shader = std::make_unique<InertBenchShader>(device);
        g_ClipShader = Produce<Shader>();
        g_TextShader = Produce<Shader>();
        m_Shader->Answer(g_ClipShader->GetInstanceID());
        m_Shader->Answer(g_TextShader->GetInstanceID());
        SetBuiltinShaderSource(&FindBenchShader);

        font = BakeFont();
        background = Produce<Texture2D>();
        background->Reset();
        background->InitTexture(16, 16, kTexFormatRGBA32, 0);
        style.m_Font.instanceID = font->GetInstanceID();
        style.m_Normal.m_Background.instanceID = background->GetInstanceID();
        style.m_Normal.m_TextColor = ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f);
        style.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
        style.m_Padding = RectOffset{kPadding, kPadding, kPadding, kPadding};
        for (int i = 0; i < kLabels; ++i) {
            GUIContent content;
            const std::string text = "Label " + std::to_string(i);
            content.text.assign(text.begin(), text.end());
            contents.push_back(content);
            rects.emplace_back(float(i % kColumns) * kLabelWidth, float(i / kColumns) * kLabelHeight, kLabelWidth,
                               kLabelHeight);
        }
        visible = Rectf(0.0f, 0.0f, kColumns * kLabelWidth, float(kLabels / kColumns) * kLabelHeight);
        m_State.clipStack.Begin(m_State.GetEvent());
        m_State.clipStack.Push(m_State.GetEvent(), visible, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);

        // What the direct side draws: the materials, the texts the cache keeps and where each goes.
        clipMaterial = GetGUIClipMaterial();
        textMaterial = GetGUITextMaterial();
        const ColorRGBAf textColor =
            MultiplyColors(style.m_Normal.m_TextColor, MultiplyColors(m_State.color, m_State.contentColor));
        for (int i = 0; i < kLabels; ++i) {
            CachedText* text = style.GetCachedText(m_State, rects[i], contents[i], textColor);
            texts.push_back(text);
            Rectf imageRect, textRect;
            Vector2f contentSize;
            const Vector2f size(text ? text->GetTextRect().width : 0.0f, text ? text->GetTextRect().height : 0.0f);
            CalcContentRects(RemoveRectOffset(rects[i], style.m_Padding), Vector2f(0.0f, 0.0f), size, imageRect,
                             textRect, contentSize, style.m_ImagePosition, style.m_Alignment, style.m_ContentOffset);
            textOffsets.push_back(text ? text->GetTextOffset(textRect) : Vector2f(0.0f, 0.0f));
        }
        backgroundColor = GUIColorToBytes(MultiplyColors(m_State.color, m_State.backgroundColor));
    }
    ~LabelScene()
    {
        FlushCachedTexts();
        CleanupTextRenderingModule();
        SetBuiltinShaderSource(nullptr);
        ReleaseGUIMaterials();
        ReleaseGUIClipTexture();
        ObjectModelBenchScope::DeleteAll();
        // Its programs belong to this scene's device.
        m_Shader.reset();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SetGfxDevice(nullptr);
    }

    void BeginFrame()
    {
        device.draws.clear();
        device.placements.clear();
        device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    }

    // The labels through their style; the draws made.
    size_t DrawStyled()
    {
        BeginFrame();
        for (int i = 0; i < kLabels; ++i)
            style.Draw(m_State, rects[i], contents[i], false, false, false, false);
        return device.draws.size();
    }

    // The same clip matrices, textures, text meshes and matrices set and drawn directly.
    size_t DrawDirectly()
    {
        static const FastPropertyName colorName("_Color"), mainTexName("_MainTex");
        BeginFrame();
        ShaderPassContext& context = *GetShaderPassContext();
        const int textureID = font->GetTexture()->GetInstanceID();
        for (int i = 0; i < kLabels; ++i) {
            SetGUIClipTextureMatrix(visible);
            DrawGUITexture(rects[i], background, kBorder, kBorder, kBorder, kBorder, backgroundColor, clipMaterial);
            SetGUIClipTextureMatrix(visible);
            Mesh* mesh = texts[i]->GetMesh();
            textMaterial->SetColor(colorName, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
            textMaterial->SetTexture(mainTexName, textureID);
            const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix();
            Matrix4x4f translation;
            translation.SetTranslate(Vector3f(textOffsets[i].x, textOffsets[i].y, 0.0f));
            device.SetViewMatrix(translation.GetPtr());
            if (const ShaderChannelMap* channels = textMaterial->SetPass(0, context, 0, true))
                DrawUtil::DrawMeshRaw(*channels, *mesh, 0, 1);
            device.SetViewMatrix(view.GetPtr());
            device.SetWorldMatrix(world.GetPtr());
        }
        return device.draws.size();
    }

    // The last frame's vertices and their places, draw by draw.
    uint64_t Checksum() const
    {
        uint64_t sum = 0;
        for (size_t i = 0; i < device.draws.size(); ++i) {
            sum = sum * 1000003 + VertexChecksum(device.draws[i]);
            if (i < device.placements.size())
                sum = sum * 31 + uint64_t(int64_t(device.placements[i].x * 100.0f) * 65536 +
                                          int64_t(device.placements[i].y * 100.0f));
        }
        return sum;
    }

    PlacingDevice device;
    GUIStyle style;
    Font* font = nullptr;
    Texture2D* background = nullptr;
    Material* clipMaterial = nullptr;
    Material* textMaterial = nullptr;
    PackedColor32 backgroundColor;
    Rectf visible;
    std::vector<GUIContent> contents;
    std::vector<Rectf> rects;
    std::vector<CachedText*> texts;
    std::vector<Vector2f> textOffsets;

private:
    ObjectModelBenchScope m_Objects;
    GUISharedControlState m_Shared;
    GUIDisplayState m_State;
    TimeManager* m_Time = nullptr;
    std::unique_ptr<InertBenchShader> m_Shader;
};

using LabelFrame = size_t (LabelScene::*)();

// The vertices of a frame drawn once in a scene of its own: what the other side must draw.
uint64_t ChecksumOf(LabelFrame frame)
{
    LabelScene scene;
    (scene.*frame)();
    return scene.Checksum();
}

// The frames of one side, its last checked against the other side's.
void DrawLabels(benchmark::State& state, LabelFrame frame, LabelFrame other)
{
    const uint64_t expected = ChecksumOf(other);
    LabelScene scene;
    const size_t draws = DrawsOfLastFrame(state, [&] { return (scene.*frame)(); });
    CheckWork(state, scene.clipMaterial && scene.textMaterial, "the GUI materials were made") &&
        CheckWork(state, std::find(scene.texts.begin(), scene.texts.end(), nullptr) == scene.texts.end(),
                  "every label has a cached text") &&
        CheckEqual(state, draws, kDraws, "a background and a text drawn for every label") &&
        CheckEqual(state, scene.Checksum(), expected, "the vertices of the other side's frame");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabels);
}

void BM_StyledLabels(benchmark::State& state)
{
    DrawLabels(state, &LabelScene::DrawStyled, &LabelScene::DrawDirectly);
}

void BM_DirectDraws(benchmark::State& state)
{
    DrawLabels(state, &LabelScene::DrawDirectly, &LabelScene::DrawStyled);
}
} // namespace

BENCHMARK(BM_StyledLabels)->Name("GUIStyle/Draw100Labels")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectDraws)->Name("GUIStyle/DirectDraws100Labels")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The start-up table makes the global pass context the draws apply their passes with.
    RunStartupCreateCallbacks();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio GUIStyle::Draw / direct draws, 100 bordered labels with cached text = %.2f (target at "
                    "most 1.3)\n",
                    reporter.Ratio("GUIStyle/Draw100Labels", "GUIStyle/DirectDraws100Labels"));
    });
}
