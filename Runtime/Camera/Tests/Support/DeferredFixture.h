#pragma once

// The deferred paths' fixture: a device that notes the states the passes set, the graphics settings with a
// deferred shader, and objects on layers.
#include "Runtime/Camera/DeferredLighting.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Notes the states the deferred passes set, so that they read in order with the draws.
class StateNotingDevice : public RecordingGfxDevice
{
public:
    explicit StateNotingDevice(const GpuCaps& caps) : RecordingGfxDevice(&caps) {}
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        const StencilStateDesc& s = state->sourceState;
        char text[160];
        std::snprintf(text, sizeof text, "Stencil ref %d read %d write %d func %d pass %d zfail %d", reference,
                      s.readMask, s.writeMask, s.stencilFuncFront, s.stencilPassOpFront, s.stencilZFailOpFront);
        Note(s.stencilEnable ? text : "Stencil off");
        RecordingGfxDevice::SetStencilState(state, reference);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Note("Cull " + std::to_string(state->sourceState.cullMode));
        RecordingGfxDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Note("Depth " + std::to_string(state->sourceState.depthFunc));
        RecordingGfxDevice::SetDepthState(state);
    }
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override
    {
        if (noteClearColors && (flags & 1)) {
            char text[128];
            std::snprintf(text, sizeof text, "Clear %u to %g %g %g %g", flags, color[0], color[1], color[2], color[3]);
            Note(text);
        } else {
            Note("Clear " + std::to_string(flags));
        }
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
    }
    void ImmediateEnd() override
    {
        if (noteQuadsOf) {
            int index = -1;
            FindBuiltinVectorParam("orbel_SpecCube0_BoxMax", index);
            char text[96];
            std::snprintf(text, sizeof text, "Reflection quad max %g blend %g %g",
                          GetBuiltinParamValues().GetVectorParam(index).x,
                          noteQuadsOf->GetFloat(FastPropertyName("_SrcBlend")),
                          noteQuadsOf->GetFloat(FastPropertyName("_DstBlend")));
            Note(text);
        }
        if (!quadVector.empty()) {
            int index = -1;
            FindBuiltinVectorParam(quadVector.c_str(), index);
            const Vector4f v = GetBuiltinParamValues().GetVectorParam(index);
            char text[160];
            std::snprintf(text, sizeof text, "Quad %s %g %g %g %g", quadVector.c_str(), v.x, v.y, v.z, v.w);
            Note(text);
        }
        // The shadow keywords in force for each quad the lights and the final pass draw.
        std::string keywords = "Shadow keywords";
        for (int keyword = kFirstShadowKeyword; keyword <= kLastShadowKeyword; ++keyword)
            if (GetShaderPassContext()->globalKeywords.test(static_cast<size_t>(keyword)))
                keywords += " " + ShaderKeywordMap::GetName(keyword);
        Note(keywords);
        RectInt viewport;
        GetViewport(&viewport);
        char target[96];
        std::snprintf(target, sizeof target, "Light target %p viewport %d x %d",
                      static_cast<const void*>(GetActiveRenderColorSurface(0)), viewport.width, viewport.height);
        Note(target);
        if (!quadTexture.empty()) {
            // The colour surface of the render texture the global texture of that name is, when it is one.
            const ShaderPropertySheet& sheet = GetShaderPassContext()->globalProperties;
            const int index = sheet.FindProperty(FastPropertyName(quadTexture.c_str()), kShaderPropTexture);
            const RenderTexture* texture =
                index >= 0 ? RenderTexture::FindByTextureID(sheet.GetTextureAt(index).texture) : nullptr;
            std::snprintf(target, sizeof target, "Quad reads %s from %p", quadTexture.c_str(),
                          texture ? static_cast<const void*>(texture->GetColorSurface()) : nullptr);
            Note(target);
        }
        Note("Quad");
        RecordingGfxDevice::ImmediateEnd();
    }
    // Clears of colour note the colour; quads note this built-in vector, and the target this global texture is,
    // when named.
    bool noteClearColors = false;
    std::string quadVector;
    std::string quadTexture;
    // Quads also note the reflection box they drew with and this material's blend factors.
    Material* noteQuadsOf = nullptr;
    std::vector<std::string> Notes(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> found;
        for (const std::string& call : GetCalls())
            for (const std::string& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    found.push_back(call);
                    break;
                }
        return found;
    }
};

class LayeredSource : public ForwardTestSource
{
public:
    using ForwardTestSource::ForwardTestSource;
    int GetLayer() const override { return layer; }
    int layer = 0;
};

class DeferredShadingTest : public ForwardSceneTest
{
protected:
    void SetUp() override
    {
        ForwardSceneTest::SetUp();
        GetGpuCaps().hasRenderToTexture = true;
        GetGpuCaps().npotRT = 2;
        m_States = std::make_unique<StateNotingDevice>(GetGpuCaps());
        SetGfxDevice(m_States.get());
        ClearReportedMessagesOnce();
        m_Settings = Produce<GraphicsSettings>();
        ManagerContext::Get().SetManager(ManagerContext::kGraphicsSettings, m_Settings);
        m_Settings->m_Deferred = {1, {MakeTextShader(2)->GetInstanceID()}};
        m_Deferred = MakeMaterial(MakeLitShader({{"DEFERRED"}}));
        m_ForwardOnly = MakeMaterial(MakeLitShader({{"FORWARDBASE"}}));
        Level().shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        ReleaseDeferredShadingResources();
        ManagerContext::Get().SetManager(ManagerContext::kGraphicsSettings, nullptr);
        m_Loop->ReleaseBuiltinTextures();
        RenderTexture::SetActive(nullptr);
        RenderTexture::ReleaseAll();
        SetGfxDevice(&m_Device);
        m_States.reset();
        ForwardSceneTest::TearDown();
    }

    Shader* MakeTextShader(int passes)
    {
        // Made on the fixture's device, which outlives the shader objects.
        GfxDevice* current = GetGfxDevice();
        SetGfxDevice(&m_Device);
        Shader* shader = MakeShaderWithPasses(passes);
        SetGfxDevice(current);
        return shader;
    }

    // Whether the notes hold the expected ones in this order (others may lie between).
    static bool InOrder(const std::vector<std::string>& notes, const std::vector<std::string>& expected)
    {
        size_t next = 0;
        for (const std::string& note : notes)
            if (next < expected.size() && note == expected[next])
                ++next;
        return next == expected.size();
    }

    template <typename Source = LayeredSource>
    Source& Add(const std::string& name, Material* material, const Vector3f& center, int layer = 0)
    {
        auto owned = std::make_unique<Source>(*m_States, m_PassNames, name);
        Source& source = *owned;
        source.layer = layer;
        source.materials.push_back(material->GetInstanceID());
        m_Sources.push_back(std::move(owned));
        VisibleObject visible;
        visible.worldMatrix.SetIdentity();
        visible.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        visible.source = &source;
        m_Results->visibleObjects.push_back(visible);
        return source;
    }

    // The deferred part of the camera's render; what it leaves comes back.
    std::vector<std::string> RenderDeferred(dynamic_array<RenderObjectData>& leftovers)
    {
        m_Loop->BuildRenderObjectLists(*m_Results);
        m_States->ClearCalls();
        RenderTexture* first = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = false;
        RenderDeferredShading(*m_Loop, m_Loop->GetOpaqueObjects(), leftovers, first, depthNormals,
                              m_Results->activeLights, copied);
        return m_States->Notes({"Stencil", "Draw ", "Batch ", "Clear", "Cull", "Depth", "Quad"});
    }

    static std::vector<std::string> Only(const std::vector<std::string>& notes, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& note : notes)
            if (note.rfind(prefix, 0) == 0)
                found.push_back(note);
        return found;
    }

    // The reference of the stencil state set just before each G-buffer draw.
    static std::vector<std::string> DrawReferences(const std::vector<std::string>& notes)
    {
        std::vector<std::string> found;
        std::string stencil;
        for (const std::string& note : notes) {
            if (note.rfind("Stencil", 0) == 0)
                stencil = note;
            else if (note.rfind("Draw ", 0) == 0)
                found.push_back(note.substr(5, note.find(' ', 5) - 5) + ": " + stencil);
        }
        return found;
    }

    std::unique_ptr<StateNotingDevice> m_States;
    GraphicsSettings* m_Settings = nullptr;
    Material* m_Deferred = nullptr;
    Material* m_ForwardOnly = nullptr;
};
