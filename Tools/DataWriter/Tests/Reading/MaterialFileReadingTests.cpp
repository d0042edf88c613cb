#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/NumberedReferences.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The materials fixture ("materials.json": a shader and two materials naming it) written by the data writer as
// the program sets it up, in every byte order with and without type trees, and loaded by the player.
namespace {
constexpr int64_t kShaderPath = 1;
constexpr int64_t kLeavesPath = 2;
constexpr int64_t kBarePath = 3;
constexpr int64_t kTexturePath = 7;
const char* const kTextureFile = "textures.assets";

struct FileMode
{
    const char* file;
    bool bigEndian;
    bool typeTrees;
};
constexpr FileMode kModes[] = {{"binary.assets", false, false},
                               {"swapped.assets", true, false},
                               {"trees.assets", false, true},
                               {"trees-swapped.assets", true, true}};

// The written files by name, or the writer's error.
std::map<std::string, std::vector<uint8_t>> g_MaterialFiles;
std::string g_MaterialWriteError;

// The description with the mode's file options before its own members.
std::string DescriptionFor(const FileMode& mode)
{
    std::ifstream file(ORBEL_DATA_DESCRIPTIONS "/materials.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string description = text.str();
    const size_t brace = description.find('{');
    if (brace == std::string::npos)
        return description;
    const std::string options = std::string(" \"bigEndian\": ") + (mode.bigEndian ? "true" : "false") +
                                ", \"typeTrees\": " + (mode.typeTrees ? "true" : "false") + ",";
    return description.insert(brace + 1, options);
}

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.SetIndex(GetFastPropertyIndex(text));
    return name;
}

// Every saved entry in stored order, values in full precision, for comparisons that show what differs.
std::string Describe(const OrbelPropertySheet& saved)
{
    std::string text;
    char line[160];
    std::vector<std::pair<FastPropertyName, OrbelTexEnv>> textures;
    saved.GetSortedTexEnvs(textures);
    for (const auto& [name, env] : textures) {
        std::snprintf(line, sizeof(line), "%s: texture %d scale (%.9g, %.9g) offset (%.9g, %.9g)\n", name.GetName(),
                      env.m_Texture.instanceID, env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y);
        text += line;
    }
    std::vector<std::pair<FastPropertyName, float>> floats;
    saved.GetSortedFloats(floats);
    for (const auto& [name, value] : floats) {
        std::snprintf(line, sizeof(line), "%s: %.9g\n", name.GetName(), value);
        text += line;
    }
    std::vector<std::pair<FastPropertyName, ColorRGBAf>> colors;
    saved.GetSortedColors(colors);
    for (const auto& [name, color] : colors) {
        std::snprintf(line, sizeof(line), "%s: (%.9g, %.9g, %.9g, %.9g)\n", name.GetName(), color.r, color.g, color.b,
                      color.a);
        text += line;
    }
    return text;
}

// The value the device reads for a vector property (before any conversion back), or zeros without one.
Vector4f StoredVector(const ShaderPropertySheet& sheet, const char* name)
{
    Vector4f value(0, 0, 0, 0);
    const int index = sheet.FindProperty(Name(name), kShaderPropVector);
    if (index >= 0 && sheet.GetOffsetAt(index) >= 0)
        std::memcpy(&value, sheet.GetValueData() + sheet.GetOffsetAt(index), sizeof(value));
    return value;
}

// What the description saves for "Leaves", its texture under the given ID.
OrbelPropertySheet LeavesProperties(int textureID)
{
    OrbelPropertySheet saved;
    OrbelTexEnv mainTex;
    mainTex.m_Texture.instanceID = textureID;
    mainTex.m_Scale = Vector2f(2, 3);
    mainTex.m_Offset = Vector2f(0.25f, 0.5f);
    saved.m_TexEnvs[Name("_MainTex")] = mainTex;
    saved.m_Floats[Name("_Cutoff")] = 0.25f;
    saved.m_Floats[Name("_Undeclared")] = 3.0f;
    saved.m_Colors[Name("_Color")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    saved.m_Colors[Name("_Offsets")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    return saved;
}

// The stored state of "Leaves" apart from its references.
void ExpectLeavesSettings(Material& leaves)
{
    EXPECT_STREQ(leaves.GetName(), "Leaves");
    EXPECT_EQ(std::string(leaves.GetShaderKeywordsText().c_str()), "MAT_FIXTURE _ALPHATEST_ON");
    EXPECT_EQ(leaves.GetCustomRenderQueue(), 3100);
    EXPECT_EQ(leaves.GetTag("RenderType", false, "?"), "Foliage");
    EXPECT_EQ(leaves.GetTag("Blank", false, "default"), "") << "an empty tag value reads back as empty text";
}

} // namespace

class MaterialFileReading : public AssetFileManagerTest
{
protected:
    // The writer runs with the program's own object model, before the player's is set up for the tests.
    static void SetUpTestSuite()
    {
        ObjectModelScope writerModel;
        for (const FileMode& mode : kModes) {
            std::vector<uint8_t> bytes;
            if (!WriteSerializedFileFromJson(DescriptionFor(mode), bytes, g_MaterialWriteError))
                return;
            g_MaterialFiles[mode.file] = std::move(bytes);
        }
    }

    void RecordMoreClassCallbacks() override
    {
        RegisterMonoClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    void SetUp() override
    {
        ASSERT_EQ(g_MaterialWriteError, "");
        m_OwnsPropertyNames = !HasPropertyNameTable();
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        AssetFileManagerTest::SetUp();
        Material::InitializeClass();
        m_SavedCaps = GetGpuCaps();
        m_Device = CreateNullGfxDevice();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        ColorSpaceSources linear;
        linear.getSettingsColorSpace = [] { return int(kLinearColorSpace); };
        linear.supportsLinearColorSpace = [] { return true; };
        SetColorSpaceSources(linear);
    }

    void TearDown() override
    {
        AssetFileManagerTest::TearDown();
        Shader::ReleaseFailedLists();
        SetMaterialShaderResolver(nullptr);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        DeleteWithLabel(m_Device, kMemGfxDevice);
        GetGpuCaps() = m_SavedCaps;
        SetColorSpaceSources(ColorSpaceSources());
        SetShaderNameBeingLoaded(nullptr);
        if (m_OwnsPropertyNames)
            CleanupFastPropertyNames();
    }

    // Writes the mode's file into the folder and loads all of it as the player does.
    bool LoadFile(const FileMode& mode)
    {
        std::string error;
        if (!WriteBytesToFile(g_MaterialFiles[mode.file], (m_Folder / mode.file).c_str(), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return m_Manager->LoadWholeFileAndIntegrate(EngineString(mode.file)) == 0;
    }

    // The stored bytes of the object at the path ID in the mode's file, as the file's object table places them.
    dynamic_array<uint8_t> StoredBytes(const FileMode& mode, int64_t pathID)
    {
        dynamic_array<uint8_t> stored;
        AssetFile* file = m_Manager->FileForPath(EngineString(mode.file));
        const std::vector<uint8_t>& bytes = g_MaterialFiles[mode.file];
        for (size_t index = 0; file && index < file->GetObjects().size(); ++index) {
            const SerializedObjectEntry& entry = file->GetObjects()[index];
            if (entry.pathID == pathID && size_t(entry.byteStart) + entry.byteSize <= bytes.size())
                stored.assign(bytes.data() + entry.byteStart, bytes.data() + entry.byteStart + entry.byteSize);
        }
        EXPECT_FALSE(stored.empty()) << "no object at path ID " << pathID;
        return stored;
    }

    // The material's stored bytes read through the stored tree of its class in the file.
    Material* ReadThroughStoredTree(const FileMode& mode, int64_t pathID)
    {
        AssetFile* file = m_Manager->FileForPath(EngineString(mode.file));
        if (!file || file->GetTypes().count(Material::kClassID) == 0 || !file->GetTypes().at(Material::kClassID).tree) {
            ADD_FAILURE() << "the file stores no tree for materials";
            return nullptr;
        }
        Material* material = Material::CreateMaterialObject(0, kMemBaseObject);
        const FileReferenceMappingScope numbered(&kNumberedReferences);
        const uint32_t flags = kSerializedFileRefs | (mode.bigEndian ? kSwapByteOrder : 0u);
        EXPECT_TRUE(ReadObjectWithTypeTree(*material, *file->GetTypes().at(Material::kClassID).tree,
                                           StoredBytes(mode, pathID), flags));
        return material;
    }

    // Seeds for fuzz/MaterialFuzz when ORBEL_MATERIAL_SEED_DIR names a folder: the byte-order flag (0 0 plain,
    // 0 1 swapped), then the written material.
    void WriteFuzzSeed(const FileMode& mode, int64_t pathID)
    {
        const char* folder = std::getenv("ORBEL_MATERIAL_SEED_DIR");
        if (!folder)
            return;
        const dynamic_array<uint8_t> stored = StoredBytes(mode, pathID);
        const char* name = mode.bigEndian ? "/written-swapped-material" : "/written-plain-material";
        std::ofstream seed(std::string(folder) + name, std::ios::binary);
        const char flag[] = {0, mode.bigEndian ? char(1) : char(0)};
        seed.write(flag, sizeof(flag));
        seed.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    }

    bool m_OwnsPropertyNames = false;
    GpuCaps m_SavedCaps;
    NullGfxDevice* m_Device = nullptr;
};

TEST_F(MaterialFileReading, EveryModeGivesBackTheWrittenMaterialsAndTheirShader)
{
    for (const FileMode& mode : kModes) {
        SCOPED_TRACE(mode.file);
        ASSERT_TRUE(LoadFile(mode));
        Shader* shader = Load<Shader>(mode.file, kShaderPath);
        Material* leaves = Load<Material>(mode.file, kLeavesPath);
        Material* bare = Load<Material>(mode.file, kBarePath);
        ASSERT_TRUE(shader && leaves && bare);
        EXPECT_STREQ(shader->GetName(), "Fixtures/Cutout");
        EXPECT_TRUE(shader->IsSupported());

        for (Material* material : {leaves, bare}) {
            EXPECT_EQ(material->GetShaderInstanceID(), shader->GetInstanceID());
            EXPECT_EQ(material->GetShader().shader, shader);
            EXPECT_EQ(material->GetShader().parsed, shader->GetParsedShader());
        }
        ExpectLeavesSettings(*leaves);
        EXPECT_TRUE(leaves->IsKeywordEnabled("MAT_FIXTURE"));
        EXPECT_EQ(leaves->GetActualRenderQueue(), 3100);
        EXPECT_EQ(Describe(leaves->m_SavedProperties), Describe(LeavesProperties(IDOf(kTextureFile, kTexturePath))));
        EXPECT_EQ(bare->GetCustomRenderQueue(), -1);
        EXPECT_EQ(bare->GetActualRenderQueue(), 2450) << "the shader's \"AlphaTest\" queue";

        // Files with trees are read in binary when the layout matches; the tree reader must read them as well.
        if (!mode.typeTrees) {
            WriteFuzzSeed(mode, kLeavesPath);
        } else {
            Material* viaTree = ReadThroughStoredTree(mode, kLeavesPath);
            ASSERT_NE(viaTree, nullptr);
            ExpectLeavesSettings(*viaTree);
            EXPECT_EQ(viaTree->GetShaderInstanceID(), NumberedInstanceID(0, kShaderPath));
            EXPECT_EQ(Describe(viaTree->m_SavedProperties),
                      Describe(LeavesProperties(NumberedInstanceID(1, kTexturePath))));
        }
    }
}

TEST_F(MaterialFileReading, LoadedMaterialsBuildTheirSheetsFromTheWrittenShader)
{
    ASSERT_TRUE(LoadFile(kModes[0]));
    Material* leaves = Load<Material>(kModes[0].file, kLeavesPath);
    Material* bare = Load<Material>(kModes[0].file, kBarePath);
    ASSERT_TRUE(leaves && bare);

    // In linear space a declared colour is converted for the sheet (and reads back as saved); a declared vector
    // is not converted.
    const Vector4f color = StoredVector(leaves->GetProperties(), "_Color");
    EXPECT_NEAR(color.x, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(color.w, 1.0f);
    EXPECT_NEAR(leaves->GetColor(Name("_Color")).x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(StoredVector(leaves->GetProperties(), "_Offsets").x, 0.5f);
    EXPECT_FLOAT_EQ(leaves->GetFloat(Name("_Cutoff")), 0.25f) << "the saved value, not the shader's 0.5";
    // A saved float the shader does not declare stays saved and never reaches the sheet.
    EXPECT_FALSE(leaves->GetProperties().HasProperty(Name("_Undeclared")));
    EXPECT_EQ(leaves->m_SavedProperties.m_Floats.count(Name("_Undeclared")), 1u);
    // The texture's file is not there: the saved reference stays, the sheet holds no texture but the saved scale
    // and offset.
    EXPECT_EQ(leaves->GetTexture(Name("_MainTex")), IDOf(kTextureFile, kTexturePath));
    const ShaderPropertySheet& sheet = leaves->GetProperties();
    const int mainTex = sheet.FindProperty(Name("_MainTex"), kShaderPropTexture);
    ASSERT_GE(mainTex, 0);
    EXPECT_EQ(sheet.GetTextureAt(mainTex).texture, 0);
    const Vector4f scaleOffset = leaves->GetTextureScaleAndOffset(Name("_MainTex"));
    EXPECT_EQ(scaleOffset, Vector4f(2, 3, 0.25f, 0.5f));

    // A material saved without values gains the shader's declared ones, a texture with scale (1, 1), offset (0, 0).
    bare->EnsurePropertiesBuilt();
    OrbelPropertySheet defaults;
    defaults.m_TexEnvs[Name("_MainTex")] = OrbelTexEnv();
    defaults.m_Floats[Name("_Cutoff")] = 0.5f;
    defaults.m_Colors[Name("_Color")] = ColorRGBAf(1, 1, 1, 1);
    defaults.m_Colors[Name("_Offsets")] = ColorRGBAf(0, 0, 0, 0);
    EXPECT_EQ(Describe(bare->m_SavedProperties), Describe(defaults));
}
