#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A small renderer kind: its material slots, sorting fudge and batch keys are set by the test, and it records the
// draws it is asked for ("Render <subset>", "RenderBatch <count> <dynamic>").
class TestRenderSource : public RenderNodeSource
{
public:
    explicit TestRenderSource(uint8_t type = kRendererSprite) : RenderNodeSource(type) {}

    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    int GetMaterialInstanceID(int index) const override { return materials[size_t(index)]; }
    void Render(int subsetIndex, const ShaderChannelMap*, ShaderPassContext&) override
    {
        draws.push_back("Render " + std::to_string(subsetIndex));
    }
    bool SupportsBatchedRender() const override { return batchable; }
    float GetSortingFudge() const override { return fudge; }
    int GetBatchKeyA() const override { return batchKeyA; }
    int GetBatchKeyC() const override { return batchKeyC; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext&) override
    {
        draws.push_back("RenderBatch " + std::to_string(batch.count) +
                        (batch.dynamicBatching ? " dynamic" : " static"));
        for (size_t i = 0; i < batch.count; ++i)
            batchedSources.push_back(batch.instances[i].source);
    }

    std::vector<int> materials;
    bool batchable = false;
    float fudge = 0.0f;
    int batchKeyA = 0;
    int batchKeyC = 0;
    std::vector<std::string> draws;
    std::vector<RenderNodeSource*> batchedSources;
};

// A light on its own game object pointing along +z, like the camera; range 10.
inline Light* MakeSceneLight(int type, const Vector3f& position, int shadows)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
    Light* light = static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID));
    Transform* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
    transform->SetPosition(position);
    light->SetType(type);
    light->SetRange(10.0f);
    light->SetShadows(shadows);
    light->GetWritableState().UpdateTransform(*transform);
    light->Precalc();
    return light;
}

inline std::map<int, ParsedShader*>& RenderLoopTestShaders()
{
    static std::map<int, ParsedShader*> shaders;
    return shaders;
}

inline bool ResolveRenderLoopTestShader(int instanceID, ResolvedMaterialShader& out)
{
    auto found = RenderLoopTestShaders().find(instanceID);
    if (found == RenderLoopTestShaders().end()) {
        // Shaders made from text (the built-in ones a loop looks up) resolve as the player resolves them.
        Shader* shader = PPtr<Shader>(instanceID).Resolve();
        if (!shader || !shader->GetParsedShader())
            return false;
        out.shader = shader;
        out.parsed = shader->GetParsedShader();
        out.instanceID = instanceID;
        return true;
    }
    out.parsed = found->second;
    out.instanceID = instanceID;
    return true;
}

// The camera fixture with materials: shaders are parsed forms made from queue and tag values, resolved by ID.
class RenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        Material::InitializeClass();
        SetMaterialShaderResolver(&ResolveRenderLoopTestShader);
    }
    void TearDown() override
    {
        SetMaterialShaderResolver(nullptr);
        RenderLoopTestShaders().clear();
        m_Shaders.clear();
        CameraTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        CameraTest::RegisterExtraClasses();
        RegisterMaterialClassCallbacks();
        RegisterShaderClassCallbacks();
        // The build settings, which decide dynamic batching.
        RegisterPlayerClassCallbacks();
    }

    // A shader of one sub-shader per entry: each its queue text (empty: none) and its value of the tag (empty:
    // none). Returns the ID materials refer to it by.
    int MakeShader(std::vector<std::pair<std::string, std::string>> subShaders, const char* tag = "RenderType")
    {
        auto shader = std::make_unique<ParsedShader>();
        for (const auto& [queue, tagValue] : subShaders) {
            SubShader* subShader = new SubShader();
            if (!queue.empty())
                subShader->tags[kTagQueue] = ShaderTag::GetOrCreateID(queue.c_str());
            if (!tagValue.empty())
                subShader->tags[ShaderTag::GetOrCreateID(tag)] = ShaderTag::GetOrCreateID(tagValue.c_str());
            subShader->UpdateFlags();
            shader->AddSubShader(subShader);
        }
        shader->UpdateActiveSubShader();
        return AddTestShader(std::move(shader));
    }
    // Keeps the shader for the test and returns the ID materials refer to it by.
    int AddTestShader(std::unique_ptr<ParsedShader> shader)
    {
        const int id = 100000 + static_cast<int>(m_Shaders.size());
        RenderLoopTestShaders()[id] = shader.get();
        m_Shaders.push_back(std::move(shader));
        return id;
    }
    ParsedShader* GetShader(int id) { return RenderLoopTestShaders()[id]; }

    // A shader object made from text with one sub-shader of that many passes (the device makes no programs of it).
    Shader* MakeShaderWithPasses(int passes)
    {
        std::string text = "Shader \"Hidden/Passes\" { SubShader {\n";
        for (int pass = 0; pass < passes; ++pass)
            text +=
                R"(Pass { Program "vp" { SubProgram "d3d11" { "v" } } Program "fp" { SubProgram "d3d11" { "f" } } })"
                "\n";
        text += "} }\n";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Shader* shader = Produce<Shader>();
        shader->SetScript(text.c_str(), text.size());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return shader;
    }

    Material* MakeMaterial(int shaderID, int customQueue = -1)
    {
        Material* material = Produce<Material>();
        material->SetShader(shaderID);
        material->SetCustomRenderQueue(customQueue);
        return material;
    }

    // A visible record of the source with its bounds centred at the point.
    void AddVisible(CullResults& results, TestRenderSource& source, const Vector3f& center, int transformType = 0)
    {
        VisibleObject visible;
        visible.worldMatrix.SetIdentity();
        visible.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        visible.transformType = transformType;
        visible.source = &source;
        results.visibleObjects.push_back(visible);
    }

    std::vector<std::unique_ptr<ParsedShader>> m_Shaders;
};
