#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/PropertyNameSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ShaderPropertySheet;

// A stored reference to an object of a class that may not be registered in this program: the instance ID in
// memory, (m_FileID, m_PathID) when stored, typed "PPtr<Shader>" or "PPtr<Texture>" whatever is registered.
template <int kReferencedClassID> struct ClassReference
{
    int instanceID = 0;
    bool operator==(const ClassReference& other) const { return instanceID == other.instanceID; }
};
constexpr int kShaderClassID = 48;
constexpr int kTextureClassID = 28;
using ShaderReference = ClassReference<kShaderClassID>;
// Not "TextureReference": the player settings' stored texture reference has that name.
using MaterialTextureReference = ClassReference<kTextureClassID>;

template <int kReferencedClassID> struct SerializeTraits<ClassReference<kReferencedClassID>>
{
    static const char* GetTypeString()
    {
        return kReferencedClassID == kShaderClassID ? "PPtr<Shader>" : "PPtr<Texture>";
    }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction>
    static void Transfer(ClassReference<kReferencedClassID>& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

// A saved texture environment; a fresh one has scale (1, 1), offset (0, 0) and no texture.
struct OrbelTexEnv
{
    Vector2f m_Scale{1, 1};
    Vector2f m_Offset{0, 0};
    MaterialTextureReference m_Texture;

    bool operator==(const OrbelTexEnv& o) const
    {
        return m_Scale.x == o.m_Scale.x && m_Scale.y == o.m_Scale.y && m_Offset.x == o.m_Offset.x &&
               m_Offset.y == o.m_Offset.y && m_Texture == o.m_Texture;
    }

    static const char* GetTypeString() { return "OrbelTexEnv"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// Orders names by their interned index (the in-memory map order).
struct PropertyNameIndexLess
{
    bool operator()(FastPropertyName a, FastPropertyName b) const { return a.GetIndex() < b.GetIndex(); }
};
// True when the text of a sorts before the text of b byte by byte (the stored order).
bool ComparePropertyNames(FastPropertyName a, FastPropertyName b);

// The texture's "_ST" companion as (scale x, scale y, offset x, offset y); false, st unchanged, when it has none.
bool ReadTextureScaleOffset(const ShaderPropertySheet& sheet, int textureIndex, Vector4f& st);

// One stored map element: a "pair" of "first" (the name) and "second".
template <typename T> struct SavedPropertyEntry
{
    FastPropertyName first;
    T second{};

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
template <typename T> struct SavedPropertyMap
{
    std::vector<SavedPropertyEntry<T>> entries;
};
template <typename T> struct SerializeTraits<SavedPropertyMap<T>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = SerializeTraits<T>::kMayHoldReferences;
    template <typename TransferFunction> static void Transfer(SavedPropertyMap<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// The saved form of a material's property values (gamma space), beside the run-time sheet the device reads.
class OrbelPropertySheet
{
public:
    using TexEnvMap = std::map<FastPropertyName, OrbelTexEnv, PropertyNameIndexLess>;
    using FloatMap = std::map<FastPropertyName, float, PropertyNameIndexLess>;
    using ColorMap = std::map<FastPropertyName, ColorRGBAf, PropertyNameIndexLess>;

    // Saved values into the sheet, only for names the sheet already holds under the same kind.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Records every float, non-companion vector and texture of the sheet the saved maps lack; true when any.
    bool AddNewShaderProperties(const ShaderPropertySheet& sheet);
    void AddMissingFrom(const OrbelPropertySheet& other);

    void GetSortedTexEnvs(std::vector<std::pair<FastPropertyName, OrbelTexEnv>>& out) const;
    void GetSortedFloats(std::vector<std::pair<FastPropertyName, float>>& out) const;
    void GetSortedColors(std::vector<std::pair<FastPropertyName, ColorRGBAf>>& out) const;

    bool operator==(const OrbelPropertySheet& o) const
    {
        return m_TexEnvs == o.m_TexEnvs && m_Floats == o.m_Floats && m_Colors == o.m_Colors;
    }
    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    static const char* GetTypeString() { return "OrbelPropertySheet"; }
    // Maps are written in the byte order of their names; a read name that cannot be interned is dropped.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

private:
    template <typename Map, typename TransferFunction>
    static void TransferMap(Map& map, const char* name, TransferFunction& transfer);
};

template <typename Map, typename TransferFunction>
void OrbelPropertySheet::TransferMap(Map& map, const char* name, TransferFunction& transfer)
{
    SavedPropertyMap<typename Map::mapped_type> stored;
    if constexpr (!TransferFunction::kIsReading) {
        stored.entries.reserve(map.size());
        for (const auto& [key, value] : map)
            stored.entries.push_back({key, value});
        std::sort(stored.entries.begin(), stored.entries.end(),
                  [](const auto& a, const auto& b) { return ComparePropertyNames(a.first, b.first); });
    }
    transfer.Transfer(stored, name);
    // Readers fill the map; the remapping mode may have rewritten references.
    if constexpr (TransferFunction::kIsReading)
        map.clear();
    for (auto& entry : stored.entries)
        if (entry.first.IsValid())
            map[entry.first] = entry.second;
}

template <typename TransferFunction> void OrbelPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferMap(m_TexEnvs, "m_TexEnvs", transfer);
    TransferMap(m_Floats, "m_Floats", transfer);
    TransferMap(m_Colors, "m_Colors", transfer);
}
