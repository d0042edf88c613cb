#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Material;
class Shader;
class TerrainData;

// Objects the terrain makes for its own use are hidden and never saved.
constexpr int kTerrainOwnObjectHideFlags = 61;

// The shaders a material type draws with, looked up by name when no template or dependency names them.
struct TerrainShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};

// Type 0 the standard table, 2 the specular one, every other value (custom included) the legacy diffuse one.
const TerrainShaderNames& GetTerrainShaderNames(int materialType);

// One terrain's hidden materials: up to eight splat passes of four layers each and one base-map material, made
// from the terrain shaders of its material type or its custom template and kept in step with the terrain data.
class TerrainMaterials
{
public:
    static constexpr int kMaxSplatPasses = 8;

    TerrainMaterials(TerrainData* data, Material* materialTemplate, const TerrainShaderNames& names,
                     const PackedColor32& legacySpecular, float legacyShininess, int contextInstanceID);
    ~TerrainMaterials();
    TerrainMaterials(const TerrainMaterials&) = delete;
    TerrainMaterials& operator=(const TerrainMaterials&) = delete;

    void SetTerrainData(TerrainData* data);
    void SetTemplate(Material* materialTemplate, const TerrainShaderNames& names);
    void SetLegacy(const PackedColor32& specular, float shininess);
    void Update();
    // The pass materials in pass order up to the first missing one; their count.
    int GetSplatPassMaterials(PPtr<Material> out[kMaxSplatPasses]) const;
    Material* GetBaseMapMaterial() const;
    bool UsesMetallic() const;
    void Clear();

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    void FindShaders();
    void DestroyMaterials();
    void SetupSplatPasses(Material* changedTemplate, bool legacy);
    void SetupSplatPass(Material& material, int pass);
    void SetupBaseMap(Material* changedTemplate, bool legacy);
    void ApplyLegacy(Material& material);
    bool AnyPassHas(const char* property) const;

    PPtr<TerrainData> m_TerrainData;
    PPtr<Material> m_Template;
    int64_t m_TemplateHash = -1;
    int32_t m_TemplateShaderID = 0;
    TerrainShaderNames m_Names;
    PackedColor32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    PPtr<Material> m_SplatMaterials[kMaxSplatPasses];
    PPtr<Material> m_BaseMapMaterial;
    int m_ContextInstanceID;
};
