#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A recording device that notes each draw as "draw <pass> <canvas>/<first index byte>": the pass by the vertex
// program bound, the canvas by the index buffer drawn from.
class CanvasDrawDevice : public RecordingGfxDevice
{
public:
    std::map<const GpuProgram*, std::string> passNames;
    std::map<const GfxBuffer*, std::string> bufferNames;
    std::vector<std::string> drawn;

    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override
    {
        RecordingGfxDevice::DrawBufferRanges(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                             channels);
        const auto pass = passNames.find(boundPrograms[1]);
        const auto buffer = bufferNames.find(indexBuffer);
        drawn.push_back((pass != passNames.end() ? pass->second : "?") + " " +
                        (buffer != bufferNames.end() ? buffer->second : "?") + "/" +
                        std::to_string(rangeCount > 0 ? ranges[0].firstIndexByte : 0));
    }
};

inline std::map<int, ParsedShader*>& CanvasDrawShaders()
{
    static std::map<int, ParsedShader*> shaders;
    return shaders;
}

inline bool ResolveCanvasDrawShader(int instanceID, ResolvedMaterialShader& out)
{
    const auto found = CanvasDrawShaders().find(instanceID);
    if (found == CanvasDrawShaders().end())
        return false;
    out.parsed = found->second;
    out.instanceID = instanceID;
    return true;
}

// The canvas fixture with cameras, materials whose passes bind known programs, the global pass context and a
// device that names draws. Batches are laid into a canvas by hand, as batching would leave them.
class CanvasDrawTest : public UITest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        UITest::RegisterMoreClassCallbacks();
        RegisterCameraClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    void SetUp() override
    {
        UITest::SetUp();
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        RunStartupCreateCallbacks();
        SetGfxDevice(&m_Device);
        Material::InitializeClass();
        SetMaterialShaderResolver(&ResolveCanvasDrawShader);
        GetCameraRenderList().Clear();
    }

    void TearDown() override
    {
        for (int id : m_Filled)
            if (Canvas* canvas = PPtr<Canvas>(id))
                TakeBatchesBack(*canvas);
        m_Filled.clear();
        GetCameraRenderList().Clear();
        if (RendererNodeScene* scene = GetRendererNodeScene())
            scene->ClearIntermediateRenderers();
        DeleteAllObjects();
        SetMaterialShaderResolver(nullptr);
        CanvasDrawShaders().clear();
        m_Shaders.clear();
        SetGfxDevice(nullptr);
        UITest::TearDown();
        CleanupFastPropertyNames();
    }

    // A material whose shader has one pass per name; each pass binds programs of its own.
    Material& MakeMaterial(const std::vector<std::string>& passes)
    {
        auto shader = std::make_unique<ParsedShader>();
        SubShader* subShader = new SubShader();
        for (const std::string& name : passes) {
            ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
            pass->name = name;
            for (int stage : {1, 2}) {
                ShaderProgram* program = new ShaderProgram(m_Device, 1, stage);
                ShaderProgramVariant* variant = new ShaderProgramVariant();
                variant->gpuProgram = new InertGpuProgram();
                variant->gpuProgramValid = true;
                if (stage == 1) {
                    variant->programInfo.CreateChannelMap();
                    m_Device.passNames[variant->gpuProgram] = name;
                }
                program->AddVariant(variant);
                pass->SetStageProgram(stage, program, nullptr);
                program->Release();
            }
            pass->UpdateLightMode();
            subShader->AddPass(pass);
        }
        subShader->UpdateFlags();
        shader->AddSubShader(subShader);
        shader->UpdateActiveSubShader();
        const int id = 200000 + static_cast<int>(m_Shaders.size());
        CanvasDrawShaders()[id] = shader.get();
        m_Shaders.push_back(std::move(shader));
        Material* material = Produce<Material>();
        material->SetShader(id);
        return *material;
    }

    // A root canvas in the mode, on its own game object.
    Canvas& MakeCanvas(const char* name, int mode, GameObject* parent = nullptr)
    {
        GameObject& gameObject = MakeUI(name, parent, "Canvas");
        Canvas& canvas = CanvasOf(gameObject);
        if (!parent)
            canvas.SetRenderMode(mode);
        return canvas;
    }

    struct BatchLayout
    {
        Material* material = nullptr; // null: a nested-canvas marker
        int subBatches = 1;
    };

    // Lays batches into the canvas as batching leaves them: buffers named after the canvas, sub-batches whose
    // ranges start at 0, 6, 12, ... bytes, each with a property sheet; bounds of a unit box unless empty.
    void FillBatches(Canvas& canvas, const std::string& name, const std::vector<BatchLayout>& batches,
                     bool emptyBounds = false)
    {
        CanvasBatchData& data = canvas.GetBatchData();
        data.vertexBuffer = m_Device.CreateVertexBuffer();
        data.indexBuffer = m_Device.CreateIndexBuffer();
        data.vertexStride = kCanvasVertexStride;
        m_Device.bufferNames[data.indexBuffer] = name;
        int range = 0;
        for (const BatchLayout& layout : batches) {
            CanvasBatch batch;
            batch.isNestedCanvas = layout.material == nullptr;
            batch.material = layout.material ? layout.material->GetInstanceID() : 0;
            batch.firstSubBatch = static_cast<int>(data.subBatches.size());
            batch.subBatchCount = layout.material ? layout.subBatches : 0;
            for (int i = 0; i < batch.subBatchCount; ++i) {
                CanvasSubBatch subBatch;
                subBatch.properties = ShaderPropertySheet::Create(kMemShader);
                subBatch.properties->SetFloat(FastPropertyName("_Range"), static_cast<float>(range));
                subBatch.range = DrawBufferRange{0, static_cast<uint32_t>(range * 6), 6, 0, 0, 4, 0};
                data.subBatches.push_back(subBatch);
                ++range;
            }
            data.batches.push_back(batch);
        }
        data.usedSubBatches = static_cast<int>(data.subBatches.size());
        data.bounds = emptyBounds ? MinMaxBounds() : MinMaxBounds(Vector3f(-1, -1, 0), Vector3f(1, 1, 0));
        canvas.MarkBoundsDirty();
        // Where the content bounds are not derived from the batch bounds, the canvas's cached ones stand in.
        const_cast<MinMaxBounds&>(canvas.GetContentBounds()) = data.bounds;
        m_Filled.push_back(canvas.GetInstanceID());
    }

    // Buffers and sheets go back to the test before the canvases go.
    void TakeBatchesBack(Canvas& canvas)
    {
        CanvasBatchData& data = canvas.GetBatchData();
        for (CanvasSubBatch& subBatch : data.subBatches)
            if (subBatch.properties) {
                subBatch.properties->Release();
                subBatch.properties = nullptr;
            }
        data.subBatches.clear();
        data.batches.clear();
        data.usedSubBatches = 0;
        if (data.vertexBuffer)
            m_Device.DeleteBuffer(data.vertexBuffer);
        if (data.indexBuffer)
            m_Device.DeleteBuffer(data.indexBuffer);
        data.vertexBuffer = data.indexBuffer = nullptr;
    }

    Camera& MakeCamera(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Camera", nullptr);
        return *FindComponentOf<Camera>(*gameObject);
    }

    // The canvas renderers in the camera's list, in the order they were added.
    static std::vector<CanvasBatchIntermediateRenderer*> Emitted(Camera& camera)
    {
        std::vector<CanvasBatchIntermediateRenderer*> renderers;
        for (const CullingNode& node : camera.GetIntermediateRenderers().nodes)
            renderers.push_back(static_cast<CanvasBatchIntermediateRenderer*>(node.source));
        return renderers;
    }

    static float GUIZTestMode()
    {
        const ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
        const int index = globals.FindProperty(FastPropertyName("orbel_GUIZTestMode"), kShaderPropFloat);
        return index >= 0 ? globals.GetFloatAt(index) : -1;
    }

    CanvasDrawDevice m_Device;
    std::vector<std::unique_ptr<ParsedShader>> m_Shaders;
    std::vector<int> m_Filled;
};
