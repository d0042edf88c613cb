#include "Runtime/Shaders/SavedMaterialProperties.h"

#include "Runtime/Shaders/TexturePropertyInfo.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

bool ComparePropertyNames(FastPropertyName a, FastPropertyName b)
{
    return std::strcmp(a.GetName(), b.GetName()) < 0;
}

bool ReadTextureScaleOffset(const ShaderPropertySheet& sheet, int textureIndex, Vector4f& st)
{
    const int offset = sheet.GetTextureAt(textureIndex).scaleOffsetValue;
    if (offset < 0 || static_cast<size_t>(offset) + sizeof(Vector4f) > sheet.GetValueSize())
        return false;
    std::memcpy(&st, sheet.GetValueData() + offset, sizeof(Vector4f));
    return true;
}

namespace {
bool HoldsName(const ShaderPropertySheet& sheet, FastPropertyName name, int kind)
{
    const int index = sheet.FindProperty(name, kind);
    return index >= 0 && sheet.GetOffsetAt(index) >= 0;
}

template <typename Map, typename Out> void CopySorted(const Map& map, Out& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& entry : map)
        out.emplace_back(entry.first, entry.second);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return ComparePropertyNames(a.first, b.first); });
}
} // namespace

void OrbelPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& [name, value] : m_Floats)
        if (HoldsName(sheet, name, kShaderPropFloat))
            sheet.SetFloat(name, value, false);
    for (const auto& [name, color] : m_Colors)
        if (HoldsName(sheet, name, kShaderPropVector))
            sheet.SetVector(name, color.ToVector(), false);
    for (const auto& [name, env] : m_TexEnvs) {
        if (!HoldsName(sheet, name, kShaderPropTexture))
            continue;
        // The sheet holds the device texture a draw binds; a reference to no texture leaves the property empty.
        ShaderTextureInfo info;
        const bool found = GetShaderTextureInfo(env.m_Texture.instanceID, info);
        sheet.SetTextureWithScaleOffset(name, found ? &info : nullptr, env.m_Scale, env.m_Offset);
    }
}

bool OrbelPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetRangeBegin(kShaderPropFloat); i < sheet.GetRangeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(FastPropertyName::FromIndex(sheet.GetNameAt(i)), sheet.GetFloatAt(i)).second;
    for (int i = sheet.GetRangeBegin(kShaderPropVector); i < sheet.GetRangeEnd(kShaderPropVector); ++i)
        if ((sheet.GetFlagsAt(i) & kShaderPropTextureCompanion) == 0)
            added |= m_Colors.emplace(FastPropertyName::FromIndex(sheet.GetNameAt(i)), ColorRGBAf(sheet.GetVectorAt(i)))
                         .second;
    for (int i = sheet.GetRangeBegin(kShaderPropTexture); i < sheet.GetRangeEnd(kShaderPropTexture); ++i) {
        const FastPropertyName name = FastPropertyName::FromIndex(sheet.GetNameAt(i));
        if (m_TexEnvs.count(name))
            continue;
        OrbelTexEnv env;
        Vector4f st;
        if (ReadTextureScaleOffset(sheet, i, st)) {
            env.m_Scale = Vector2f(st.x, st.y);
            env.m_Offset = Vector2f(st.z, st.w);
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void OrbelPropertySheet::AddMissingFrom(const OrbelPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

void OrbelPropertySheet::GetSortedTexEnvs(std::vector<std::pair<FastPropertyName, OrbelTexEnv>>& out) const
{
    CopySorted(m_TexEnvs, out);
}
void OrbelPropertySheet::GetSortedFloats(std::vector<std::pair<FastPropertyName, float>>& out) const
{
    CopySorted(m_Floats, out);
}
void OrbelPropertySheet::GetSortedColors(std::vector<std::pair<FastPropertyName, ColorRGBAf>>& out) const
{
    CopySorted(m_Colors, out);
}
