#include "Runtime/Terrain/TerrainMaterials.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

#include <set>
#include <vector>

namespace {
const TerrainShaderNames kStandardShaders = {"Nature/Terrain/Standard",
                                             "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const TerrainShaderNames kDiffuseShaders = {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
                                            "Diffuse"};
const TerrainShaderNames kSpecularShaders = {"Nature/Terrain/Specular",
                                             "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                             "Hidden/TerrainEngine/Splatmap/Specular-Base"};

const char* const kSplatNames[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
const char* const kNormalNames[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
const char* const kSpecularNames[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
const char* const kMetallicNames[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
const char* const kSmoothnessNames[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
const char* const kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

bool Has(Material& material, const char* name)
{
    return material.HasProperty(FastPropertyName(name));
}

void SetTextureIfPresent(Material& material, const char* name, int textureID)
{
    if (Has(material, name))
        material.SetTexture(FastPropertyName(name), textureID);
}

int InstanceIDOf(const Object* object)
{
    return object ? object->GetInstanceID() : 0;
}

void DestroyMaterial(PPtr<Material>& slot)
{
    if (Material* material = slot)
        DeleteObject(material);
    slot = PPtr<Material>();
}

PPtr<Material> NewHiddenMaterial(Shader* shader)
{
    Material* material = Material::CreateMaterial(shader ? shader->GetInstanceID() : 0, kTerrainOwnObjectHideFlags);
    return PPtr<Material>(material ? material->GetInstanceID() : 0);
}
} // namespace

const TerrainShaderNames& GetTerrainShaderNames(int materialType)
{
    if (materialType == 0)
        return kStandardShaders;
    if (materialType == 2)
        return kSpecularShaders;
    return kDiffuseShaders;
}

TerrainMaterials::TerrainMaterials(TerrainData* data, Material* materialTemplate, const TerrainShaderNames& names,
                                   const PackedColor32& legacySpecular, float legacyShininess, int contextInstanceID)
    : m_TerrainData(data ? data->GetInstanceID() : 0),
      m_Template(materialTemplate ? materialTemplate->GetInstanceID() : 0), m_Names(names),
      m_LegacySpecular(legacySpecular), m_LegacyShininess(legacyShininess), m_ContextInstanceID(contextInstanceID)
{
    FindShaders();
    Update();
}

TerrainMaterials::~TerrainMaterials()
{
    DestroyMaterials();
}

void TerrainMaterials::SetTerrainData(TerrainData* data)
{
    const int id = data ? data->GetInstanceID() : 0;
    if (id == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData = PPtr<TerrainData>(id);
    Update();
}

void TerrainMaterials::SetTemplate(Material* materialTemplate, const TerrainShaderNames& names)
{
    const int id = materialTemplate ? materialTemplate->GetInstanceID() : 0;
    if (id == m_Template.GetInstanceID() && names.firstPass == m_Names.firstPass)
        return;
    m_Template = PPtr<Material>(id);
    m_Names = names;
    DestroyMaterials();
    FindShaders();
    Update();
}

void TerrainMaterials::SetLegacy(const PackedColor32& specular, float shininess)
{
    if (specular.ToRGBA() == m_LegacySpecular.ToRGBA() && shininess == m_LegacyShininess)
        return;
    m_LegacySpecular = specular;
    m_LegacyShininess = shininess;
    Update();
}

void TerrainMaterials::FindShaders()
{
    m_FirstPassShader = nullptr;
    m_AddPassShader = nullptr;
    m_BaseMapShader = nullptr;
    if (Material* materialTemplate = m_Template) {
        // The template's shader reference; one that names no shader draws with the error shader.
        Shader* shader = PPtr<Shader>(materialTemplate->GetShader().instanceID);
        m_FirstPassShader = shader ? shader : Shader::GetErrorShader();
    } else {
        m_FirstPassShader = FindShaderByName(m_Names.firstPass);
    }
    if (m_FirstPassShader) {
        m_AddPassShader = m_FirstPassShader->FindDependency("AddPassShader");
        m_BaseMapShader = m_FirstPassShader->FindDependency("BaseMapShader");
    }
    if (!m_AddPassShader)
        m_AddPassShader = FindShaderByName(m_Names.addPass);
    if (!m_BaseMapShader)
        m_BaseMapShader = FindShaderByName(m_Names.baseMap);
    bool fellBack = false;
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (!*shader) {
            *shader = FindShaderByName("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        ReportMessage("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                      "shader in Graphics settings.",
                      0, "", __LINE__, kReportError, m_ContextInstanceID);
}

void TerrainMaterials::DestroyMaterials()
{
    for (PPtr<Material>& slot : m_SplatMaterials)
        DestroyMaterial(slot);
    DestroyMaterial(m_BaseMapMaterial);
    m_TemplateHash = -1;
    m_TemplateShaderID = 0;
}

void TerrainMaterials::Clear()
{
    m_FirstPassShader = m_AddPassShader = m_BaseMapShader = nullptr;
    m_TerrainData = PPtr<TerrainData>();
    m_Template = PPtr<Material>();
    DestroyMaterials();
}

void TerrainMaterials::Update()
{
    Material* materialTemplate = m_Template;
    int64_t hash = 0;
    int shaderID = 0;
    if (materialTemplate) {
        hash = int64_t(materialTemplate->ComputeCRC());
        shaderID = materialTemplate->GetShader().instanceID;
    }
    bool changed;
    if (shaderID != m_TemplateShaderID) {
        DestroyMaterials();
        FindShaders();
        changed = true;
    } else {
        changed = hash != m_TemplateHash;
    }
    const bool legacy = materialTemplate == nullptr;
    Material* copyFrom = changed ? materialTemplate : nullptr;
    SetupSplatPasses(copyFrom, legacy);
    SetupBaseMap(copyFrom, legacy);
    if (TerrainData* data = m_TerrainData) {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(AnyPassHas("_Smoothness0"));
        data->GetSplatDatabase().SetMaterialRequiresMetallic(AnyPassHas("_Metallic0"));
    }
    m_TemplateHash = hash;
    m_TemplateShaderID = shaderID;
}

bool TerrainMaterials::AnyPassHas(const char* property) const
{
    for (const PPtr<Material>& slot : m_SplatMaterials)
        if (Material* material = slot)
            if (Has(*material, property))
                return true;
    return false;
}

void TerrainMaterials::ApplyLegacy(Material& material)
{
    if (Has(material, "_SpecColor"))
        material.SetColor(FastPropertyName("_SpecColor"),
                          Vector4f(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f,
                                   m_LegacySpecular.b / 255.0f, m_LegacySpecular.a / 255.0f));
    if (Has(material, "_Shininess"))
        material.SetFloat(FastPropertyName("_Shininess"), m_LegacyShininess);
}

void TerrainMaterials::SetupSplatPasses(Material* changedTemplate, bool legacy)
{
    TerrainData* data = m_TerrainData;
    int passCount = 1;
    if (data)
        passCount = std::max<int>(1, data->GetSplatDatabase().GetAlphaTextureCount());
    for (int pass = 0; pass < kMaxSplatPasses; ++pass) {
        if (pass >= passCount) {
            DestroyMaterial(m_SplatMaterials[pass]);
            continue;
        }
        Material* material = m_SplatMaterials[pass];
        if (!material) {
            m_SplatMaterials[pass] = NewHiddenMaterial(pass == 0 ? m_FirstPassShader : m_AddPassShader);
            material = m_SplatMaterials[pass];
            if (!material)
                continue;
            material->SetCustomRenderQueue(material->GetActualRenderQueue() + pass);
        }
        if (changedTemplate) {
            const int queue = material->GetCustomRenderQueue();
            material->CopyPropertiesFromMaterial(*changedTemplate);
            material->SetCustomRenderQueue(queue);
        }
        SetupSplatPass(*material, pass);
        if (legacy)
            ApplyLegacy(*material);
    }
}

void TerrainMaterials::SetupSplatPass(Material& material, int pass)
{
    TerrainData* data = m_TerrainData;
    if (!data) {
        SetTextureIfPresent(material, "_MainTex", 0);
        SetTextureIfPresent(material, "_Control", 0);
        for (int layer = 0; layer < 4; ++layer) {
            SetTextureIfPresent(material, kSplatNames[layer], 0);
            SetTextureIfPresent(material, kNormalNames[layer], 0);
        }
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    SetTextureIfPresent(material, "_MainTex", InstanceIDOf(splats.GetBasemap()));
    SetTextureIfPresent(material, "_Control", InstanceIDOf(splats.GetAlphaTexture(pass)));
    std::vector<EngineString> keywords;
    material.GetShaderKeywords(keywords);
    const std::set<EngineString> original(keywords.begin(), keywords.end());
    std::set<EngineString> keywordSet = original;
    keywordSet.erase(EngineString(kNormalMapKeyword));
    const Vector3f size = data->GetHeightmap().GetSize();
    for (int layer = 0; layer < 4; ++layer) {
        const size_t splat = size_t(4 * pass + layer);
        if (splat < splats.m_Splats.size()) {
            const SplatPrototype& prototype = splats.m_Splats[splat];
            if (Has(material, kSplatNames[layer])) {
                material.SetTexture(FastPropertyName(kSplatNames[layer]), prototype.texture.GetInstanceID());
                const Vector2f scale(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
                const Vector2f offset(prototype.tileOffset.x / size.x * scale.x,
                                      prototype.tileOffset.y / size.z * scale.y);
                material.SetTextureScaleAndOffset(FastPropertyName(kSplatNames[layer]), scale, offset);
            }
            Texture2D* normalMap = prototype.normalMap;
            SetTextureIfPresent(material, kNormalNames[layer], normalMap ? normalMap->GetInstanceID() : 0);
            if (normalMap)
                keywordSet.insert(EngineString(kNormalMapKeyword));
            if (Has(material, kSpecularNames[layer]))
                material.SetColor(FastPropertyName(kSpecularNames[layer]),
                                  Vector4f(prototype.specularMetallic.x, prototype.specularMetallic.y,
                                           prototype.specularMetallic.z, 0.0f));
            if (Has(material, kMetallicNames[layer]))
                material.SetFloat(FastPropertyName(kMetallicNames[layer]), prototype.specularMetallic.w);
            if (Has(material, kSmoothnessNames[layer])) {
                Texture2D* texture = prototype.texture;
                const bool alpha = texture && IsAlphaTextureFormat(texture->GetTextureFormat());
                material.SetFloat(FastPropertyName(kSmoothnessNames[layer]), alpha ? 1.0f : prototype.smoothness);
            }
        } else {
            SetTextureIfPresent(material, kSplatNames[layer], 0);
            SetTextureIfPresent(material, kNormalNames[layer], 0);
            if (Has(material, kSpecularNames[layer]))
                material.SetColor(FastPropertyName(kSpecularNames[layer]), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            if (Has(material, kMetallicNames[layer]))
                material.SetFloat(FastPropertyName(kMetallicNames[layer]), 0.0f);
        }
    }
    if (keywordSet != original)
        material.SetShaderKeywords(keywordSet);
}

void TerrainMaterials::SetupBaseMap(Material* changedTemplate, bool legacy)
{
    if (!m_TerrainData.GetInstanceID() || !static_cast<TerrainData*>(m_TerrainData) || !m_BaseMapShader) {
        DestroyMaterial(m_BaseMapMaterial);
        return;
    }
    Material* material = m_BaseMapMaterial;
    if (!material) {
        m_BaseMapMaterial = NewHiddenMaterial(m_BaseMapShader);
        material = m_BaseMapMaterial;
        if (!material)
            return;
    }
    if (changedTemplate)
        material->CopyPropertiesFromMaterial(*changedTemplate);
    SplatDatabase& splats = static_cast<TerrainData*>(m_TerrainData)->GetSplatDatabase();
    SetTextureIfPresent(*material, "_MainTex", InstanceIDOf(splats.GetBasemap()));
    SetTextureIfPresent(*material, UsesMetallic() ? "_MetallicTex" : "_SpecularTex",
                        InstanceIDOf(splats.GetMetallicMap()));
    if (legacy)
        ApplyLegacy(*material);
}

int TerrainMaterials::GetSplatPassMaterials(PPtr<Material> out[kMaxSplatPasses]) const
{
    int count = 0;
    for (const PPtr<Material>& slot : m_SplatMaterials) {
        if (!static_cast<Material*>(slot))
            break;
        out[count++] = slot;
    }
    return count;
}

Material* TerrainMaterials::GetBaseMapMaterial() const
{
    return m_BaseMapMaterial;
}

bool TerrainMaterials::UsesMetallic() const
{
    return AnyPassHas("_Metallic0");
}
