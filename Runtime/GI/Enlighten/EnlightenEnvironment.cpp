#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/SkyboxFaces.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Lights/RenderSettings.h"

#include <algorithm>
#include <cstring>

namespace {
void FillEnvironmentFace(float* texels, int resolution, int face, const float rgb[3])
{
    float* out = texels + size_t(face) * size_t(resolution) * size_t(resolution) * 4;
    for (int i = 0; i < resolution * resolution; ++i) {
        out[i * 4 + 0] = rgb[0];
        out[i * 4 + 1] = rgb[1];
        out[i * 4 + 2] = rgb[2];
        out[i * 4 + 3] = 1.0f;
    }
}

uint8_t QuantizeEnvironmentChannel(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

struct EnvironmentTarget
{
    float* texels;
    float intensity;
};

void ConvertRenderedFace(const ImageBuffer& image, int face, void* userData)
{
    const auto& target = *static_cast<const EnvironmentTarget*>(userData);
    ConvertEnvironmentFace(image, face, target.texels, target.intensity);
}
} // namespace

bool RenderSkyboxEnvironment(Material& material, int resolution, float* texels, float intensity, bool* floatReadback)
{
    EnvironmentTarget target{texels, intensity};
    return texels && RenderSkyboxFaces(material, resolution, &ConvertRenderedFace, &target, floatReadback);
}

bool FlatEnvironment(int resolution, float* texels)
{
    const RenderSettings* settings = RenderSettings::Instance();
    const ColorRGBAf sky = settings ? GetLinearAmbientSkyColor(*settings) : ColorRGBAf(0, 0, 0, 1);
    const float rgb[3] = {sky.r, sky.g, sky.b};
    for (int face = 0; face < 6; ++face)
        FillEnvironmentFace(texels, resolution, face, rgb);
    return true;
}

bool TrilightEnvironment(int resolution, float* texels)
{
    const RenderSettings* settings = RenderSettings::Instance();
    if (!settings)
        return FlatEnvironment(resolution, texels);
    const ColorRGBAf sky = GetAmbientSkyColor(*settings);
    const ColorRGBAf equator = GetAmbientEquatorColor(*settings);
    const ColorRGBAf ground = GetAmbientGroundColor(*settings);
    const ColorRGBAf faces[6] = {equator, equator, sky, ground, equator, equator};
    Image image(resolution, resolution, kTexFormatARGB32);
    for (int face = 0; face < 6; ++face) {
        const ColorRGBAf& c = faces[face];
        image.ClearImage(PackedColor32(QuantizeEnvironmentChannel(c.r), QuantizeEnvironmentChannel(c.g),
                                       QuantizeEnvironmentChannel(c.b), 255));
        ConvertEnvironmentFace(image, face, texels, 1.0f);
    }
    return true;
}

void ConvertEnvironmentFace(const ImageBuffer& image, int face, float* texels, float intensity)
{
    const int format = image.GetFormat();
    const int r = image.GetWidth();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || !image.IsValid() || r != image.GetHeight() ||
        face < 0 || face > 5)
        return;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (int y = 0; y < r; ++y) {
        const uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < r; ++x) {
            float rgb[3];
            if (format == kTexFormatARGB32) {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = GammaToLinearSpace(float(row[x * 4 + 1 + c]) * intensity / 255.0f);
            } else {
                float argb[4];
                std::memcpy(argb, row + size_t(x) * 16, sizeof(argb));
                for (int c = 0; c < 3; ++c)
                    rgb[c] = linear ? GammaToLinearSpace(LinearToGammaSpace(argb[1 + c]) * intensity)
                                    : GammaToLinearSpace(argb[1 + c] * intensity);
            }
            float* out = texels + (size_t(face) * size_t(r) * size_t(r) + size_t(y) * size_t(r) + size_t(x)) * 4;
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
            out[3] = 1.0f;
        }
    }
}

bool RenderEnvironmentInput(int resolution, float* texels)
{
    const RenderSettings* settings = RenderSettings::Instance();
    if (!texels || resolution <= 0)
        return false;
    if (settings && settings->GetAmbientMode() == 0)
        if (Material* skybox = settings->GetSkybox())
            return RenderSkyboxEnvironment(*skybox, resolution, texels, settings->GetAmbientIntensity(), nullptr);
    if (settings && settings->GetAmbientMode() == 1)
        return TrilightEnvironment(resolution, texels);
    return FlatEnvironment(resolution, texels);
}
