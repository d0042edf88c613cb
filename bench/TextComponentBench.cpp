// The text components: a frame of 100 GUI texts drawn through the camera's GUI layer (their cached texts warm)
// against the same cached meshes drawn with the same matrices and passes directly; and 100 text mesh text changes
// against the cached text fetched through the module's table and copied into each mesh with the same matrix.
// Each side checks its draw count and a vertex checksum.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextComponentFont.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Tests/Support/TextComponentClasses.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "fuzz/BakedFontSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kTexts = 100;
constexpr uint32_t kTextChannels = 13;

std::string CaptionText(int i, int variant = 0)
{
    return (variant ? "Notice " : "Caption ") + std::to_string(i) + " of the courtyard";
}

// The object model, the device, a one-pass material on the baked font, the text module's table, and a camera
// over an 800 x 600 target with a GUI layer.
struct Stage
{
    Stage() : objectModel(&RegisterTextComponentClassCallbacks)
    {
        device.logCalls = false;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        ShaderTag::Initialize();
        Material::InitializeClass();
        InstallMeshDrawFunctions();
        InitializeTextRenderingModule();
        font = BakeFont();
        material = shader.Make(device, {1});
        font->SetDefaultMaterial(material);
        GameObject* cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
        auto* target = static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        target->SetWidth(800);
        target->SetHeight(600);
        camera->SetTargetTexture(target);
        layer = static_cast<GUILayer*>(AddComponentByName(*cameraObject, "GUILayer"));
    }
    ~Stage()
    {
        FlushCachedTexts();
        CleanupTextRenderingModule();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    void StartFrame()
    {
        device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        device.draws.clear();
    }
    // Draws and the vertex counts they drew, weighted, plus their first vertex index.
    int64_t DrawChecksum() const
    {
        int64_t sum = int64_t(device.draws.size()) << 40;
        for (const RecordingGfxDevice::DrawRecord& draw : device.draws)
            for (const DrawBufferRange& range : draw.ranges)
                sum += int64_t(range.vertexCount) * 1024 + range.firstVertex;
        return sum;
    }

    ObjectModelBenchScope objectModel;
    D3D11TestDevice<> device;
    InertShaderMaterial shader;
    Font* font = nullptr;
    Material* material = nullptr;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
};

Vector3f CaptionPlace(int i)
{
    return Vector3f(0.05f + 0.009f * float(i), 0.1f + 0.008f * float(i), 0.0f);
}

std::vector<GUIText*> MakeCaptions(Stage& stage)
{
    std::vector<GUIText*> captions;
    for (int i = 0; i < kTexts; ++i) {
        GameObject* object = CreateGameObjectWithComponents("Caption", "Transform", "GUIText", nullptr);
        object->QueryTransform()->SetPosition(CaptionPlace(i));
        auto* text = static_cast<GUIText*>(object->FindComponentExactClass(GUIText::kClassID));
        text->Reset();
        text->m_Text = CaptionText(i).c_str();
        text->m_Font = stage.font;
        captions.push_back(text);
    }
    return captions;
}

void BM_GUITextsThroughTheLayer(benchmark::State& state)
{
    if (!GetShaderPassContext())
        RunStartupCreateCallbacks();
    Stage stage;
    MakeCaptions(stage);
    stage.StartFrame();
    stage.layer->Render(); // warms the cache and registers the elements
    const int64_t expected = stage.DrawChecksum();
    int64_t checksum = 0;
    for (auto _ : state) {
        stage.StartFrame();
        stage.layer->Render();
        checksum = stage.DrawChecksum();
        KeepInMemory(checksum);
    }
    CheckEqual(state, int(stage.device.draws.size()), kTexts, "one draw per caption") &&
        CheckEqual(state, checksum, expected, "the vertices the captions drew");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

// The same cached meshes with the same pixel matrices and the material's pass, drawn one after another.
void BM_GUITextsDirectly(benchmark::State& state)
{
    if (!GetShaderPassContext())
        RunStartupCreateCallbacks();
    Stage stage;
    std::vector<std::vector<uint16_t>> texts;
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = CaptionText(i);
        texts.emplace_back(text.begin(), text.end());
    }
    std::vector<Matrix4x4f> worlds;
    for (int i = 0; i < kTexts; ++i) {
        const Vector3f p = CaptionPlace(i);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(std::floor(800.0f * p.x + 0.5f), std::floor(600.0f * p.y + 0.5f), 0.0f));
        world.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        worlds.push_back(world);
    }
    TextRenderingInterface* module = GetTextRenderingInterface();
    ShaderPassContext* context = GetShaderPassContext();
    auto frame = [&] {
        for (int i = 0; i < kTexts; ++i) {
            const std::vector<uint16_t>& text = texts[size_t(i)];
            CachedText* cached = module->GetGenerator(text.data(), int(text.size()), stage.font, 0, 0, 0.0f, 4.0f, 1.0f,
                                                      true, true, PackedColor32(255, 255, 255, 255), 1.0f, 0, 0);
            DeviceMatrixScope matrices(stage.device);
            LoadPixelMatrix(0.0f, 800.0f, 0.0f, 600.0f, stage.device);
            stage.device.SetWorldMatrix(worlds[size_t(i)].GetPtr());
            if (const ShaderChannelMap* channels = stage.material->SetPass(0, *context, 0, true))
                DrawMeshWithChannels(*channels, *cached->GetMesh(), kTextChannels);
        }
    };
    stage.StartFrame();
    frame();
    const int64_t expected = stage.DrawChecksum();
    int64_t checksum = 0;
    for (auto _ : state) {
        stage.StartFrame();
        frame();
        checksum = stage.DrawChecksum();
        KeepInMemory(checksum);
    }
    CheckEqual(state, int(stage.device.draws.size()), kTexts, "one draw per caption") &&
        CheckEqual(state, checksum, expected, "the vertices the captions drew");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

// The vertex counts of the meshes, weighted, plus each first vertex's y in whole thousandths.
int64_t MeshChecksum(const std::vector<Mesh*>& meshes)
{
    int64_t sum = 0;
    for (const Mesh* mesh : meshes) {
        sum += int64_t(mesh->GetVertexCount()) << 32;
        if (mesh->GetVertexCount() != 0)
            sum += int64_t(std::lround((*mesh->GetVertexBegin()).y * 1000.0f));
    }
    return sum;
}

void BM_TextMeshChanges(benchmark::State& state)
{
    Stage stage;
    std::vector<TextMesh*> signs;
    std::vector<Mesh*> meshes;
    std::vector<std::string> variants[2];
    for (int i = 0; i < kTexts; ++i) {
        GameObject* object = CreateGameObjectWithComponents("Sign", "Transform", nullptr);
        auto* sign =
            static_cast<TextMesh*>(ProduceObject(TextMesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        sign->Reset();
        object->AddComponentInternal(sign);
        sign->SetFont(stage.font);
        sign->SetCharacterSize(0.05f);
        signs.push_back(sign);
        meshes.push_back(sign->GetMesh());
        variants[0].push_back(CaptionText(i, 0));
        variants[1].push_back(CaptionText(i, 1));
    }
    int variant = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        variant ^= 1;
        for (int i = 0; i < kTexts; ++i)
            signs[size_t(i)]->SetText(variants[variant][size_t(i)]);
        checksum = MeshChecksum(meshes);
        KeepInMemory(checksum);
    }
    int rebuilds = 0;
    for (const TextMesh* sign : signs)
        rebuilds += sign->GetRebuildCount();
    CheckWork(state, rebuilds >= kTexts * int(state.iterations()), "every change rebuilt its mesh") &&
        CheckWork(state, (checksum >> 32) > int64_t(kTexts) * 4 * 20, "every mesh holds its quads");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
    state.counters["checksum"] = double(checksum & 0xFFFFFFFF);
}

// The same texts fetched through the module's table and copied into each mesh with the matrix the component uses.
void BM_TextMeshesDirectly(benchmark::State& state)
{
    Stage stage;
    std::vector<Mesh*> meshes;
    std::vector<std::vector<uint16_t>> variants[2];
    for (int i = 0; i < kTexts; ++i) {
        auto* mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(kMemBaseObject, ObjectCreationMode::Default));
        Object::IssueInstanceID(mesh);
        mesh->Reset();
        mesh->AwakeAfterLoad(4);
        mesh->SetHideFlags(61);
        meshes.push_back(mesh);
        for (int v = 0; v < 2; ++v) {
            const std::string text = CaptionText(i, v);
            variants[v].emplace_back(text.begin(), text.end());
        }
    }
    TextRenderingInterface* module = GetTextRenderingInterface();
    const float s = 0.05f * stage.font->GetPixelScale();
    int variant = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        variant ^= 1;
        for (int i = 0; i < kTexts; ++i) {
            const std::vector<uint16_t>& text = variants[variant][size_t(i)];
            CachedText* cached = module->GetGenerator(text.data(), int(text.size()), stage.font, 0, 0, 0.0f, 4.0f, 1.0f,
                                                      true, false, PackedColor32(255, 255, 255, 255), 1.0f, 0, 0);
            const Rectf& rect = cached->GetTextRect();
            const Vector2f o = cached->GetTextOffset(Rectf(0.0f, 0.0f, -rect.width, 2.0f * rect.height));
            Matrix4x4f matrix;
            matrix.SetTranslate(Vector3f(s * o.x, s * o.y, 0.0f));
            matrix.Scale(Vector3f(s, -s, s));
            Mesh& mesh = *meshes[size_t(i)];
            mesh.CopyTransformed(*cached->GetMesh(), matrix);
            mesh.SetBounds(TransformAABB(cached->GetMesh()->GetBounds(), matrix));
        }
        checksum = MeshChecksum(meshes);
        KeepInMemory(checksum);
    }
    CheckWork(state, (checksum >> 32) > int64_t(kTexts) * 4 * 20, "every mesh holds its quads");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
    state.counters["checksum"] = double(checksum & 0xFFFFFFFF);
}

BENCHMARK(BM_GUITextsThroughTheLayer)->Name("TextComponents/GUITextLayer100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUITextsDirectly)->Name("TextComponents/GUITextDirect100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextMeshChanges)->Name("TextComponents/TextMeshChanges100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextMeshesDirectly)->Name("TextComponents/TextMeshDirect100")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio GUI layer / direct draws, 100 GUI texts = %.2f (target at most 1.3)\n",
                    reporter.Ratio("TextComponents/GUITextLayer100", "TextComponents/GUITextDirect100"));
        std::printf("ratio text mesh changes / direct copies, 100 text meshes = %.2f (target at most 1.3)\n",
                    reporter.Ratio("TextComponents/TextMeshChanges100", "TextComponents/TextMeshDirect100"));
    });
}
