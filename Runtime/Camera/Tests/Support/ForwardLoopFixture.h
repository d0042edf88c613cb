#pragma once

#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A renderer that notes its draws in the device's call log: "Draw <name> <pass>" and "Batch <names> <pass>". The pass
// is known by the vertex program the device has bound.
class ForwardTestSource : public RenderNodeSource
{
public:
    ForwardTestSource(RecordingGfxDevice& device, const std::map<const GpuProgram*, std::string>& passNames,
                      std::string name)
        : RenderNodeSource(kRendererMesh), m_Device(device), m_PassNames(passNames), name(std::move(name))
    {
    }

    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    int GetMaterialInstanceID(int index) const override { return materials[size_t(index)]; }
    bool SupportsBatchedRender() const override { return batchable; }
    // Add passes show the red of _LightColor0, "ALWAYS" passes the vertex-light count, lightmapped objects the
    // x of their lightmap scale-offset: the values in force when the draw reached the renderer.
    void Render(int, const ShaderChannelMap*, ShaderPassContext&) override
    {
        const std::string pass = PassName();
        std::string text = "Draw " + name + " " + pass;
        if (pass.rfind("FORWARDADD", 0) == 0)
            text += Value(" light=", "_LightColor0");
        if (pass == "ALWAYS")
            text += Value(" vertexLights=", "orbel_VertexLightParams");
        if (m_LightmapIndex != kLightmapIndexNone)
            text += Value(" st=", "orbel_LightmapST");
        m_Device.Note(text);
    }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext&) override
    {
        std::string text = "Batch";
        for (size_t i = 0; i < batch.count; ++i)
            text += " " + static_cast<ForwardTestSource*>(batch.instances[i].source)->name;
        m_Device.Note(text + " " + PassName());
    }

    std::string Value(const char* label, const char* builtin) const
    {
        int index = -1;
        FindBuiltinVectorParam(builtin, index);
        char text[48];
        std::snprintf(text, sizeof text, "%s%.3g", label, m_Device.GetBuiltinParamValues().GetVectorParam(index).x);
        return text;
    }

    std::string PassName() const
    {
        auto found = m_PassNames.find(m_Device.boundPrograms[1]);
        return found == m_PassNames.end() ? "?" : found->second;
    }

    RecordingGfxDevice& m_Device;
    const std::map<const GpuProgram*, std::string>& m_PassNames;
    std::string name;
    std::vector<int> materials;
    bool batchable = false;
};

// A hook that notes its runs.
class NotingHook : public RenderQueueHook
{
public:
    NotingHook(RecordingGfxDevice& device, std::string name) : m_Device(device), m_Name(std::move(name)) {}
    void Render(const CullResults&, ShaderPassContext&) override { m_Device.Note("Hook " + m_Name); }

private:
    RecordingGfxDevice& m_Device;
    std::string m_Name;
};

struct ReleaseState
{
    void operator()(LightState* state) const { state->Release(); }
};

// The render loop fixture with a camera at the origin looking down -z, a quality level (two pixel lights, no
// shadows), the global pass context, and shaders whose passes bind programs the draws are known by.
class ForwardLoopTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        RunStartupCreateCallbacks();
        GetShaderPassContext()->globalKeywords.reset();
        m_Quality = Produce<QualitySettings>();
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, m_Quality);
        Level().pixelLightCount = 2;
        Level().shadows = 0;
        m_Camera = MakeCamera();
        m_Loop = std::make_unique<RenderLoop>(*m_Camera);
        m_Results = std::make_unique<CullResults>();
    }
    void TearDown() override
    {
        m_Results.reset();
        m_Loop.reset();
        GetCameraRenderList().Clear();
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
        RenderLoopTest::TearDown();
    }

    QualitySetting& Level() { return m_Quality->m_QualitySettings.at(size_t(m_Quality->GetCurrentIndex())); }

    // One sub-shader per entry, each a list of pass light modes; the shader's queue text is optional.
    int MakeLitShader(const std::vector<std::vector<std::string>>& subShaders, const char* queue = nullptr)
    {
        auto shader = std::make_unique<ParsedShader>();
        for (const std::vector<std::string>& modes : subShaders) {
            SubShader* subShader = new SubShader();
            if (queue)
                subShader->tags[kTagQueue] = ShaderTag::GetOrCreateID(queue);
            for (const std::string& mode : modes)
                subShader->AddPass(MakePass(mode));
            subShader->UpdateFlags();
            shader->AddSubShader(subShader);
        }
        shader->UpdateActiveSubShader();
        return AddTestShader(std::move(shader));
    }

    // A shader of one "Always" pass that the player finds by this name, as a script mapper of its own lists it.
    Shader* MakeNamedShader(const char* name)
    {
        ScriptMapper* mapper = Produce<ScriptMapper>();
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, mapper);
        Shader* shader = Produce<Shader>();
        RenderLoopTestShaders()[shader->GetInstanceID()] = GetShader(MakeLitShader({{"ALWAYS"}}));
        mapper->GetShaders().Add(shader->GetInstanceID(), name);
        mapper->GetShaders().RebuildNameIndex();
        return shader;
    }

    ShaderPass* MakePass(const std::string& lightMode)
    {
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        pass->name = lightMode;
        pass->tags[kTagLightMode] = ShaderTag::GetOrCreateID(lightMode.c_str());
        // Base passes also have a variant for screen-space shadow receivers, known as "<mode> shadowed".
        const bool receiverVariant = lightMode == "FORWARDBASE";
        for (int stage : {1, 2}) {
            ShaderProgram* program = new ShaderProgram(m_Device, 1, stage);
            for (int shadowed = 0; shadowed <= (receiverVariant ? 1 : 0); ++shadowed) {
                ShaderProgramVariant* variant = new ShaderProgramVariant();
                variant->gpuProgram = new InertGpuProgram();
                variant->gpuProgramValid = true;
                if (shadowed)
                    variant->keywords.set(kKeywordShadowsScreen);
                if (stage == 1) {
                    // Passes without a channel map are not drawn.
                    variant->programInfo.CreateChannelMap();
                    m_PassNames[variant->gpuProgram] = shadowed ? lightMode + " shadowed" : lightMode;
                }
                program->AddVariant(variant);
            }
            pass->SetStageProgram(stage, program, nullptr);
            program->Release();
        }
        pass->UpdateLightMode();
        return pass;
    }

    // A visible object of the given source kind (a ForwardTestSource or one derived from it).
    template <typename Source = ForwardTestSource>
    Source& MakeObject(const std::string& name, Material* material, const Vector3f& center)
    {
        auto owned = std::make_unique<Source>(m_Device, m_PassNames, name);
        Source& source = *owned;
        m_Sources.push_back(std::move(owned));
        source.materials.push_back(material->GetInstanceID());
        VisibleObject visible;
        visible.worldMatrix.SetIdentity();
        visible.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        visible.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        visible.source = &source;
        m_Results->visibleObjects.push_back(visible);
        return source;
    }

    // An active light; directional lights must be added first (the first one is the main light).
    ActiveLight& AddLight(int type, const Vector3f& position, float red = 1.0f, int shadowType = 0)
    {
        LightState* state = LightState::Create();
        state->m_Type = type;
        state->m_Range = 10.0f;
        state->m_Color = ColorRGBAf(red, 1.0f, 1.0f, 1.0f);
        state->linearColor = state->m_Color;
        state->m_Shadows.m_Type = shadowType;
        state->localToWorld.SetTranslate(position);
        state->worldToLocal.SetIdentity();
        SetupLightShaderData(*state);
        ActiveLights& lights = m_Results->activeLights;
        ActiveLight& light = lights.lights.emplace_back();
        light.state = state;
        light.type = type;
        light.worldPosition = position;
        light.range = state->m_Range;
        light.importance = red;
        light.castsShadows = shadowType != 0;
        if (type == kLightDirectional) {
            lights.hasMainLight = lights.hasMainLight || lights.lights.size() == 1;
            ++lights.directionalCount;
        } else {
            light.lightIndex = lights.onScreenPointCount++;
        }
        return light;
    }

    // Every visible object is lit by the given lights (indices into the active lights, most important first).
    void LightEveryObject(const std::vector<int>& lights)
    {
        PerObjectLightLists& lists = m_Results->perObjectLights;
        lists.pairs.clear();
        lists.offsets.assign(1, 0);
        for (size_t k = 0; k < m_Results->visibleObjects.size(); ++k) {
            for (int light : lights)
                lists.pairs.push_back(
                    LightImportancePair{light, m_Results->activeLights.lights[size_t(light)].importance});
            lists.offsets.push_back(static_cast<int32_t>(lists.pairs.size()));
        }
    }

    // Builds the lists and draws the opaque one, then the transparent one; returns the noted draws and hooks.
    std::vector<std::string> RenderBothLists()
    {
        m_Loop->BuildRenderObjectLists(*m_Results);
        m_Device.ClearCalls();
        const ActiveLights& lights = m_Results->activeLights;
        m_Loop->m_QueueRangeStart = 0;
        m_Loop->m_QueueRangeEnd = kLastOpaqueRenderQueue + 1;
        RenderForwardList(*m_Loop, m_Loop->GetOpaqueObjects(), true, false, lights, false, 0);
        m_Loop->m_QueueRangeStart = kLastOpaqueRenderQueue + 1;
        m_Loop->m_QueueRangeEnd = 5000;
        RenderForwardList(*m_Loop, m_Loop->GetTransparentObjects(), false, false, lights, false, 0);
        return DrawNotes();
    }

    std::vector<std::string> DrawNotes() const
    {
        std::vector<std::string> notes;
        for (const std::string& call : m_Device.GetCalls())
            if (call.rfind("Draw ", 0) == 0 || call.rfind("Batch ", 0) == 0 || call.rfind("Hook ", 0) == 0)
                notes.push_back(call);
        return notes;
    }

    QualitySettings* m_Quality = nullptr;
    Camera* m_Camera = nullptr;
    std::unique_ptr<RenderLoop> m_Loop;
    std::unique_ptr<CullResults> m_Results;
    std::map<const GpuProgram*, std::string> m_PassNames;
    std::vector<std::unique_ptr<ForwardTestSource>> m_Sources;
};

// The forward fixture with the process scene, scene lights and the temporary pool.
class ForwardSceneTest : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        ForwardLoopTest::SetUp();
        CreateProcessRendererNodeScene();
        if (!GetLightRegistry()) {
            CreateLightRegistry();
            m_MadeRegistry = true;
        }
        CreateTemporaryRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyTemporaryRenderTexturePool();
        DestroyProcessRendererNodeScene();
        if (m_MadeRegistry)
            DestroyLightRegistry();
        ForwardLoopTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        ForwardLoopTest::RegisterExtraClasses();
        RegisterLightClassCallbacks();
    }

    Light* AddSceneLight(int type, const Vector3f& position, int shadows)
    {
        return MakeSceneLight(type, position, shadows);
    }

    bool m_MadeRegistry = false;
};
