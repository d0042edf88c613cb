#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"

#include <cstddef>

class Light;
class Material;
class MeshRenderer;
class Object;
class RenderSettings;
class ShaderPass;
class Matrix4x4f;
struct Vector3f;

// Engine state turned into GI inputs. Change hashes are SpookyHash128 chains: each step seeds with the previous
// result, from zero; the zero hash stands for no input.

// One more step of a chain.
void HashBytes(Hash128& hash, const void* bytes, size_t length);
template <typename T> void HashValue(Hash128& hash, const T& value)
{
    HashBytes(hash, &value, sizeof(value));
}

// The render settings' ambient colours times the intensity (all four channels); the linear sky colour has red,
// green and blue converted from gamma space.
ColorRGBAf GetLinearAmbientSkyColor(const RenderSettings& settings);
ColorRGBAf GetAmbientSkyColor(const RenderSettings& settings);
ColorRGBAf GetAmbientEquatorColor(const RenderSettings& settings);
ColorRGBAf GetAmbientGroundColor(const RenderSettings& settings);

// Each float as the 32-bit truncation of value x 1000 + 0.5 (saturating, NaN as 0), hashed from zero seeds.
Hash128 HashVector3Quantized(const Vector3f& value);
Hash128 HashMatrixQuantized(const Matrix4x4f& value);

// The saved properties (sorted per-property hashes: a texture's name, scale and offset, not the texture; a float's
// or colour's name and value), then the lightmap flags and the keyword text. Zero for null.
Hash128 HashMaterial(const Material* material);
// The quantized direction towards the sun (0, 0, -1 without one), seeded with HashMaterial.
Hash128 HashSkyboxMaterial(const RenderSettings& settings, const Material* material);
Hash128 HashFlatAmbient(const RenderSettings& settings);
Hash128 HashTrilightAmbient(const RenderSettings& settings);
Hash128 HashSkyboxAmbient(const RenderSettings& settings);
// Zero while the intensity is not positive; else the mode's hash (skybox only with a skybox material, trilight for
// mode 1, flat otherwise, the last two followed by the intensity) and the constant 201507210.
Hash128 HashEnvironment(const RenderSettings& settings);
constexpr int32_t kEnvironmentHashConstant = 201507210;

// Type, the quantized world matrix (a directional light's without translation), range, spot angle, colour,
// intensity, bounce intensity, shadow type and 16 zero bytes.
Hash128 HashLight(const Light& light);

// The registry's enabled lights on active game objects that are no persistent assets and, unless all are taken,
// whose lightmapping value b (2 for area lights) satisfies (mask & b) == b; answers how many were appended.
int CollectGILights(dynamic_array<Light*>& out, int lightmappingMask, bool takeAll = false);

// Look-ups in the instance-ID map only (nothing loads); null when absent or of another class than exactly this.
MeshRenderer* FindMeshRendererByID(int instanceID);
Object* FindTerrainByID(int instanceID);
Light* FindLightByID(int instanceID);

// The last pass of light mode 11 in the active sub-shader of the material's shader: its index, or -1 and null.
int FindMetaPass(const Material* material, ShaderPass*& pass);
