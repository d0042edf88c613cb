#pragma once

// Drawing set-ups of the tests above the shader area: a recording device that builds "d3d11" programs, and
// materials of a shader whose passes bind nothing but give a channel map, so that draws happen.
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <initializer_list>
#include <memory>

// A recording device (or a kind of it) standing for a Direct3D 11 back-end at feature level class 3, where
// "d3d11" programs build.
template <typename Device = RecordingGfxDevice> class D3D11TestDevice : public Device
{
public:
    D3D11TestDevice() : Device(&Caps()) { this->SetRendererKind(kGfxRendererD3D11); }

private:
    static GpuCaps& Caps()
    {
        static GpuCaps caps = [] {
            GpuCaps made;
            made.d3d11FeatureLevelClass = 3;
            // As the back-end reports that class: textures of any size are held at their own size.
            made.npot = made.npotRT = 2;
            return made;
        }();
        return caps;
    }
};

// Materials of an inert-pass shader, resolved through the material shader resolver while this lives (one at a
// time). Declare it after the device its programs are built on, so that it goes first.
class InertShaderMaterial
{
public:
    static constexpr int kShaderID = 300000;

    InertShaderMaterial() = default;
    ~InertShaderMaterial()
    {
        SetMaterialShaderResolver(nullptr);
        Shader().reset();
    }
    InertShaderMaterial(const InertShaderMaterial&) = delete;
    InertShaderMaterial& operator=(const InertShaderMaterial&) = delete;

    // A new shader of sub-shaders of these pass counts on the device (earlier materials resolve to it too) and a
    // new material of it.
    Material* Make(GfxDevice& device, std::initializer_list<int> passCounts)
    {
        SetMaterialShaderResolver(&Resolve);
        Shader() = MakeInertPassShader(device, passCounts);
        auto* material =
            static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        material->SetShader(kShaderID);
        return material;
    }

    ParsedShader* GetShader() const { return Shader().get(); }

private:
    static std::unique_ptr<ParsedShader>& Shader()
    {
        static std::unique_ptr<ParsedShader> shader;
        return shader;
    }
    static bool Resolve(int instanceID, ResolvedMaterialShader& out)
    {
        if (instanceID != kShaderID || !Shader())
            return false;
        out.parsed = Shader().get();
        out.instanceID = instanceID;
        return true;
    }
};
