#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// A device program that binds nothing.
class InertGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

// A shader of one sub-shader per entry, each of that many passes whose programs bind nothing on the device but give
// a channel map, so that draws happen.
inline std::unique_ptr<ParsedShader> MakeInertPassShader(GfxDevice& device, std::initializer_list<int> passCounts)
{
    auto shader = std::make_unique<ParsedShader>();
    for (int passCount : passCounts) {
        SubShader* subShader = new SubShader();
        for (int p = 0; p < passCount; ++p) {
            ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
            for (int stage : {1, 2}) {
                ShaderProgram* program = new ShaderProgram(device, 1, stage);
                ShaderProgramVariant* variant = new ShaderProgramVariant();
                variant->gpuProgram = new InertGpuProgram();
                variant->gpuProgramValid = true;
                if (stage == 1)
                    variant->programInfo.CreateChannelMap();
                program->AddVariant(variant);
                pass->SetStageProgram(stage, program, nullptr);
                program->Release();
            }
            pass->UpdateLightMode();
            subShader->AddPass(pass);
        }
        subShader->UpdateFlags();
        shader->AddSubShader(subShader);
    }
    shader->UpdateActiveSubShader();
    return shader;
}

// Capabilities under which every blend mode and grab passes are supported.
inline GpuCaps FullCaps()
{
    GpuCaps caps;
    caps.hasBlendSrcDstColor = caps.hasSeparateAlphaBlend = caps.hasBlendSub = caps.hasBlendMinMax = true;
    caps.hasBlendLogicOps = caps.hasBlendAdvanced = caps.hasRenderToTexture = true;
    caps.imageEffectLevel = 1;
    return caps;
}

// The property-name and tag tables, and a recording device installed as the current one.
class PassFixture : public testing::Test
{
protected:
    PassFixture() : m_Device(std::make_unique<RecordingGfxDevice>(&m_Caps)) {}

    void SetUp() override
    {
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        SetGfxDevice(m_Device.get());
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        CleanupFastPropertyNames();
    }

    static int Tag(const char* text) { return ShaderTag::GetOrCreateID(text); }

    // A stage program with one variant (keywords none) and a usable device program.
    ShaderProgram* MakeProgram(int stage)
    {
        ShaderProgram* program = new ShaderProgram(*m_Device, 1, stage);
        ShaderProgramVariant* variant = new ShaderProgramVariant();
        variant->gpuProgram = new InertGpuProgram();
        variant->gpuProgramValid = true;
        program->AddVariant(variant);
        return program;
    }

    // A normal pass with the light mode tag (none for null) and, when asked, vertex and fragment programs.
    ShaderPass* MakePass(const char* lightMode, bool withPrograms = true, const char* name = "P")
    {
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        pass->name = name;
        if (lightMode)
            pass->tags[kTagLightMode] = Tag(lightMode);
        if (withPrograms)
            for (int stage : {1, 2}) {
                ShaderProgram* program = MakeProgram(stage);
                pass->SetStageProgram(stage, program, nullptr);
                program->Release();
            }
        pass->UpdateLightMode();
        return pass;
    }

    static SubShader* MakeSubShader(int lod, std::initializer_list<ShaderPass*> passes)
    {
        SubShader* subShader = new SubShader();
        subShader->lod = lod;
        for (ShaderPass* pass : passes)
            subShader->AddPass(pass);
        return subShader;
    }

    GpuCaps m_Caps = FullCaps();
    std::unique_ptr<RecordingGfxDevice> m_Device;
};
