#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<int, ParsedShader*> g_TestShaders;

bool ResolveTestShader(int instanceID, ResolvedMaterialShader& out)
{
    auto found = g_TestShaders.find(instanceID);
    if (found == g_TestShaders.end())
        return false;
    out.parsed = found->second;
    out.instanceID = instanceID;
    return true;
}

// A list that replays the call log it recorded.
struct ReplayList : DisplayList
{
    explicit ReplayList(std::vector<std::string> c) : calls(std::move(c)) {}
    void Call(const ShaderPropertySheet*) override { ++replays; }
    std::vector<std::string> calls;
    static inline int replays = 0;
};

// The recording device, able to record display lists when asked to.
class ListRecordingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    bool BeginDisplayListRecording() override
    {
        if (!canRecord)
            return false;
        ++recordings;
        m_Start = GetCalls().size();
        return true;
    }
    bool EndDisplayListRecording(DisplayList** list, bool) override
    {
        *list = new ReplayList(std::vector<std::string>(GetCalls().begin() + long(m_Start), GetCalls().end()));
        return true;
    }
    bool canRecord = true;
    int recordings = 0;

private:
    size_t m_Start = 0;
};

FastPropertyName N(const char* text)
{
    FastPropertyName name;
    name.SetIndex(GetFastPropertyIndex(text));
    return name;
}
} // namespace

class MaterialTest : public PassFixture
{
protected:
    MaterialTest()
    {
        // The fixture's device goes first: each device restores the capabilities it found.
        m_Device.reset();
        m_Device = std::make_unique<ListRecordingDevice>(&m_Caps);
        m_Lists = static_cast<ListRecordingDevice*>(m_Device.get());
    }

    void SetUp() override
    {
        PassFixture::SetUp();
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterAllClasses();
        Material::InitializeClass();
        SetMaterialShaderResolver(&ResolveTestShader);
        m_Shader.GetDefaultProperties().SetFloat(N("_Cutoff"), 0.5f);
        m_Shader.GetDefaultProperties().SetVector(N("_Color"), Vector4f(1, 1, 1, 1), true);
        m_Shader.GetDefaultProperties().SetVector(N("_Offsets"), Vector4f(0.5f, 0.5f, 0.5f, 1), false);
        m_Shader.GetDefaultProperties().AddTextureProperty(N("_MainTex"), nullptr);
        m_Pass = MakePass("Always");
        m_Grab = new ShaderPass(ShaderPass::kGrabPass);
        m_Shader.AddSubShader(MakeSubShader(0, {m_Pass, MakePass("Always"), m_Grab}));
        m_Shader.ResolveDependencies(ReferencedShaderLookup());
        m_Shader.UpdateActiveSubShader();
        g_TestShaders[kShaderID] = &m_Shader;
    }

    void TearDown() override
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
        CleanupAllClasses();
        CleanupObjectRegistry();
        g_TestShaders.clear();
        SetMaterialShaderResolver(nullptr);
        SetColorSpaceSources(ColorSpaceSources());
        PassFixture::TearDown();
    }

    Material* NewMaterial(int shaderID = kShaderID) { return Material::CreateMaterial(shaderID, 0); }

    static void UseLinear()
    {
        ColorSpaceSources sources;
        sources.getSettingsColorSpace = [] { return 1; };
        sources.supportsLinearColorSpace = [] { return true; };
        SetColorSpaceSources(sources);
    }

    static constexpr int kShaderID = 1000;
    ParsedShader m_Shader;
    ShaderPass* m_Pass = nullptr;
    ShaderPass* m_Grab = nullptr;
    ListRecordingDevice* m_Lists = nullptr;
    ShaderPassContext m_Context;
};

// --- Saved properties ---------------------------------------------------------------------------------------

TEST_F(MaterialTest, SavedValuesReachOnlyDeclaredNamesAndColoursConvertBothWays)
{
    UseLinear();
    OrbelPropertySheet saved;
    saved.m_Floats[N("_Undeclared")] = 3.0f;
    saved.m_Floats[N("_Cutoff")] = 0.25f;
    saved.m_Colors[N("_Color")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    saved.m_Colors[N("_Offsets")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.CopyFrom(m_Shader.GetDefaultProperties());
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_FALSE(sheet.HasProperty(N("_Undeclared")));
    EXPECT_EQ(saved.m_Floats.count(N("_Undeclared")), 1u);
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(sheet.FindProperty(N("_Cutoff"), kShaderPropFloat)), 0.25f);

    const int color = sheet.FindProperty(N("_Color"), kShaderPropVector);
    Vector4f stored;
    std::memcpy(&stored, sheet.GetValueData() + sheet.GetOffsetAt(color), sizeof(stored));
    EXPECT_NEAR(stored.x, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(stored.w, 1.0f);
    const int vector = sheet.FindProperty(N("_Offsets"), kShaderPropVector);
    std::memcpy(&stored, sheet.GetValueData() + sheet.GetOffsetAt(vector), sizeof(stored));
    EXPECT_FLOAT_EQ(stored.x, 0.5f);

    OrbelPropertySheet fresh;
    EXPECT_TRUE(fresh.AddNewShaderProperties(sheet));
    EXPECT_NEAR(fresh.m_Colors[N("_Color")].r, 0.5f, 1e-5f);
    const OrbelTexEnv& env = fresh.m_TexEnvs.at(N("_MainTex"));
    EXPECT_EQ(env, OrbelTexEnv()) << "scale (1, 1), offset (0, 0), no texture";
    for (const auto& entry : fresh.m_Colors) {
        const std::string name = entry.first.GetName();
        EXPECT_EQ(name.find("_ST"), std::string::npos) << name;
        EXPECT_EQ(name.find("_TexelSize"), std::string::npos) << name;
        EXPECT_EQ(name.find("_HDR"), std::string::npos) << name;
    }
    const OrbelPropertySheet before = fresh;
    EXPECT_FALSE(fresh.AddNewShaderProperties(sheet));
    EXPECT_TRUE(fresh == before);
}

TEST_F(MaterialTest, SortedMapsFollowTheTextOrderWhateverTheIndices)
{
    for (bool mainFirst : {true, false}) {
        OrbelPropertySheet saved;
        const char* first = mainFirst ? "_MainTexZ" : "_CutoffZ";
        const char* second = mainFirst ? "_CutoffZ" : "_MainTexZ";
        saved.m_Floats[N(first)] = 1;
        saved.m_Floats[N(second)] = 2;
        std::vector<std::pair<FastPropertyName, float>> sorted;
        saved.GetSortedFloats(sorted);
        ASSERT_EQ(sorted.size(), 2u);
        EXPECT_STREQ(sorted[0].first.GetName(), "_CutoffZ");
    }
}

// --- Material -----------------------------------------------------------------------------------------------

TEST_F(MaterialTest, UndeclaredFloatLivesInTheSheetUntilTheNextRebuild)
{
    Material* material = NewMaterial();
    material->SetFloat(N("_Extra"), 7.0f);
    EXPECT_FLOAT_EQ(material->GetFloat(N("_Extra")), 7.0f);
    EXPECT_EQ(material->m_SavedProperties.m_Floats.count(N("_Extra")), 0u);
    material->SetShader(kShaderID);
    EXPECT_FALSE(material->HasProperty(N("_Extra")));
    material->SetFloat(N("_Extra"), 7.0f);
    material->AwakeAfterLoad(0);
    EXPECT_FALSE(material->HasProperty(N("_Extra")));
    material->SetFloat(N("_Extra"), 7.0f);
    material->Reset();
    EXPECT_FALSE(material->HasProperty(N("_Extra")));

    material->SetCustomRenderQueue(3000);
    EXPECT_EQ(material->GetActualRenderQueue(), 3000);
    material->SetShader(kShaderID);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetActualRenderQueue(), m_Shader.GetShaderRenderQueue());
}

TEST_F(MaterialTest, KeywordsCopyASharedStateAndRegisterNewNames)
{
    Material* material = NewMaterial();
    material->EnableKeyword("MAT_ON");
    const std::string text = material->GetShaderKeywordsText().c_str();
    MaterialSharedState* held = material->AcquireSharedProperties();
    const KeywordMask mask = held->keywords;
    material->EnableKeyword("MAT_ON");
    EXPECT_NE(material->GetState(), held) << "a shared state is copied before the write";
    EXPECT_EQ(material->GetState()->keywords, mask);
    EXPECT_EQ(std::string(material->GetShaderKeywordsText().c_str()), text);
    held->Release();

    const int before = ShaderKeywordMap::GetOrCreate("MAT_PROBE_OTHER");
    EXPECT_FALSE(material->IsKeywordEnabled("MAT_NEVER_SEEN"));
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("MAT_NEVER_SEEN"), before + 1) << "the query interned the name";
}

TEST_F(MaterialTest, SharedStateAccessCreatesOneCountedStateAndBuildsOnlyWhenTheBitIsClear)
{
    // Produced but not yet reset or awoken: no state until one is needed.
    auto* bare = static_cast<Material*>(ProduceInstance<Material>(kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(bare);
    ASSERT_EQ(bare->GetState(), nullptr);
    MaterialSharedState& created = bare->GetWritableSharedState();
    EXPECT_EQ(created.GetRefCount(), 1);
    EXPECT_EQ(created.sheet.GetPropertyCount(), 0);
    EXPECT_EQ(created.sheet.GetValueSize(), 0u);
    EXPECT_EQ(&bare->GetWritableSharedState(), &created);

    // Built: a value written after the build survives; a shared state is not unshared.
    Material* material = NewMaterial();
    material->SetFloat(N("_Extra"), 7.0f);
    MaterialSharedState* held = material->AcquireSharedProperties();
    material->EnsurePropertiesBuilt();
    EXPECT_EQ(material->GetState(), held);
    EXPECT_FLOAT_EQ(material->GetFloat(N("_Extra")), 7.0f);
    held->Release();
    // With the bit clear the sheet is built again from the shader and the saved values.
    material->GetWritableSharedState().flags &= ~MaterialSharedState::kBuilt;
    material->EnsurePropertiesBuilt();
    EXPECT_FALSE(material->HasProperty(N("_Extra")));
    EXPECT_NE(material->GetState()->flags & MaterialSharedState::kBuilt, 0u);
}

TEST_F(MaterialTest, WithoutAShaderTheErrorShaderDefaultsBuildWithZeroKeys)
{
    // An error shader whose keys would not be 0 for a material that names it.
    static ParsedShader* s_Error = nullptr;
    ParsedShader error;
    error.GetDefaultProperties().SetFloat(N("_ZWriteErr"), 1.0f);
    ShaderPass* pass = MakePass("Always");
    pass->depthWrite.name = N("_ZWriteErr");
    error.AddSubShader(MakeSubShader(0, {pass, MakePass("ShadowCaster")}));
    error.ResolveDependencies(ReferencedShaderLookup());
    error.UpdateActiveSubShader();
    s_Error = &error;
    ShaderFallbackHooks hooks;
    hooks.getErrorShader = [] { return s_Error; };
    SetShaderFallbackHooks(hooks);
    g_TestShaders[kShaderID + 2] = &error;

    Material* named = NewMaterial(kShaderID + 2);
    EXPECT_NE(named->GetState()->stateKey, 0u);
    EXPECT_NE(named->GetState()->shadowCasterHash, 0u);
    Material* material = NewMaterial(0);
    EXPECT_TRUE(material->HasProperty(N("_ZWriteErr")));
    EXPECT_EQ(material->GetState()->stateKey, 0u);
    EXPECT_EQ(material->GetState()->shadowCasterHash, 0u);
    named->SetShader(kShaderID);
    DeleteObject(material);
    g_TestShaders.erase(kShaderID + 2);
    SetShaderFallbackHooks(ShaderFallbackHooks());
}

TEST_F(MaterialTest, TagsOverridesReadBackIncludingAnEmptyValue)
{
    Material* material = NewMaterial();
    material->SetOverrideTag("RenderType", "Opaque");
    EXPECT_EQ(material->GetTag("RenderType", false, "x"), "Opaque");
    material->SetOverrideTag("RenderType", "");
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "none");
}

TEST_F(MaterialTest, AStoredEmptyTagValueReadsBackAsEmptyText)
{
    ShaderTag::Initialize();
    Material* material = NewMaterial();
    material->SetOverrideTag("Blank", "Q");
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*material, bytes));
    // The value "Q" (length, byte, padding) becomes an empty text (length 0).
    const uint8_t value[] = {1, 0, 0, 0, 'Q', 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(value), std::end(value));
    ASSERT_NE(at, bytes.end());
    std::vector<uint8_t> edited(bytes.begin(), at);
    edited.insert(edited.end(), {0, 0, 0, 0});
    edited.insert(edited.end(), at + 8, bytes.end());
    dynamic_array<uint8_t> stored;
    stored.assign(edited.data(), edited.data() + edited.size());
    Material* read = Material::CreateMaterialObject(0, kMemBaseObject);
    ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
    EXPECT_EQ(read->GetOverrideTagValue(ShaderTag::GetOrCreateID("Blank")), ShaderTag::GetOrCreateID(""));
    EXPECT_EQ(read->GetTag("Blank", false, "default"), "");
}

TEST_F(MaterialTest, RenderStatePropertiesDriveTheKeyAndSharedStatesStayIntact)
{
    ParsedShader driven;
    driven.GetDefaultProperties().SetFloat(N("_ZWriteMat"), 1.0f);
    ShaderPass* pass = MakePass("Always");
    pass->depthWrite.name = N("_ZWriteMat");
    driven.AddSubShader(MakeSubShader(0, {pass}));
    driven.ResolveDependencies(ReferencedShaderLookup());
    driven.UpdateActiveSubShader();
    g_TestShaders[kShaderID + 1] = &driven;

    Material* material = NewMaterial(kShaderID + 1);
    const uint32_t keyOn = material->GetState()->stateKey;
    EXPECT_NE(keyOn, 0u);
    MaterialSharedState* held = material->AcquireSharedProperties();
    material->SetFloat(N("_ZWriteMat"), 0.0f);
    EXPECT_NE(material->GetState(), held) << "the writer took a private copy";
    EXPECT_TRUE(material->GetState()->flags & MaterialSharedState::kKeysStale);
    material->SetPass(0, m_Context, 0, true);
    EXPECT_NE(material->GetState()->stateKey, keyOn);
    EXPECT_EQ(held->stateKey, keyOn) << "the render node's snapshot is unchanged";
    EXPECT_FLOAT_EQ(held->sheet.GetFloatAt(held->sheet.FindProperty(N("_ZWriteMat"), kShaderPropFloat)), 1.0f);
    held->Release();
    material->SetShader(kShaderID);
}

TEST_F(MaterialTest, TexturesReadFromTheSavedFormAndComponentsReachBoth)
{
    Material* material = NewMaterial();
    material->SetTexture(N("_Undeclared2D"), 77);
    EXPECT_EQ(material->GetTexture(N("_Undeclared2D")), 0) << "read from the saved form";
    EXPECT_TRUE(material->HasProperty(N("_Undeclared2D")));
    material->SetTexture(N("_MainTex"), 78);
    EXPECT_EQ(material->GetTexture(N("_MainTex")), 78);

    material->SetTextureScaleOffsetComponent(N("_MainTex"), 3, 0.5f);
    EXPECT_FLOAT_EQ(material->m_SavedProperties.m_TexEnvs.at(N("_MainTex")).m_Offset.y, 0.5f);
    EXPECT_FLOAT_EQ(material->GetTextureScaleAndOffset(N("_MainTex")).w, 0.5f);
    const Vector4f missing = material->GetTextureScaleAndOffset(N("_NoSuchTex"));
    EXPECT_EQ(missing.x, 1.0f);
    EXPECT_EQ(missing.z, 0.0f);
    EXPECT_TRUE(material->GetMatrix(N("_NoMatrix")).IsIdentity(0.0f));

    material->SetShaderKeywords({EngineString("MAT_B"), EngineString("MAT_A")});
    EXPECT_EQ(std::string(material->GetShaderKeywordsText().c_str()), "MAT_A MAT_B");
    std::vector<EngineString> names;
    material->GetShaderKeywords(names);
    EXPECT_EQ(names.size(), 2u);

    Material* copy = NewMaterial();
    copy->CopyPropertiesFromMaterial(*material);
    EXPECT_TRUE(copy->m_SavedProperties == material->m_SavedProperties);
    EXPECT_TRUE(copy->HasProperty(N("_Undeclared2D"))) << "the copied sheet waits for the next rebuild";
    EXPECT_TRUE(copy->IsKeywordEnabled("MAT_A"));
}

TEST_F(MaterialTest, ATextureReferenceGivesTheSheetItsDeviceTextureAndCompanions)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_TRUE(texture->InitTexture(8, 2, kTexFormatRGBA32));
    texture->SetUsageMode(2);
    Material* material = NewMaterial();
    material->SetTexture(N("_MainTex"), texture->GetInstanceID());
    EXPECT_EQ(material->GetTexture(N("_MainTex")), texture->GetInstanceID()) << "the saved form keeps the object";
    const ShaderPropertySheet& sheet = material->GetProperties();
    const int index = sheet.FindProperty(N("_MainTex"), kShaderPropTexture);
    ASSERT_GE(index, 0);
    const TexturePropertyValue value = sheet.GetTextureAt(index);
    EXPECT_EQ(value.texture, texture->GetDeviceTextureId());
    EXPECT_EQ(value.dimension, kTexDim2D);
    EXPECT_EQ(sheet.GetVectorAt(sheet.FindProperty(N("_MainTex_TexelSize"), kShaderPropVector)),
              Vector4f(0.125f, 0.5f, 8, 2));
    EXPECT_EQ(sheet.GetVectorAt(sheet.FindProperty(N("_MainTex_HDR"), kShaderPropVector)),
              ComputeTextureHDRDecodeValues(2, false));

    // Saved references build the sheet the same way; one to no texture leaves the property empty.
    Material* saved = NewMaterial();
    saved->m_SavedProperties.m_TexEnvs[N("_MainTex")].m_Texture.instanceID = texture->GetInstanceID();
    saved->m_SavedProperties.AssignDefinedPropertiesTo(saved->UnshareProperties());
    EXPECT_EQ(saved->GetProperties().GetTextureAt(index).texture, texture->GetDeviceTextureId());
    material->SetTexture(N("_MainTex"), texture->GetInstanceID() + 1000);
    EXPECT_EQ(material->GetProperties().GetTextureAt(index).texture, 0);
}

TEST_F(MaterialTest, InstancesBelongToOneRenderer)
{
    Material* material = NewMaterial();
    material->SetName("Base");
    Material* rendererA = NewMaterial();
    Material* rendererB = NewMaterial();
    Material* instance = Material::GetInstantiatedMaterial(material, rendererA);
    EXPECT_STREQ(instance->GetName(), "Base (Instance)");
    EXPECT_EQ(Material::GetInstantiatedMaterial(instance, rendererA), instance);
    Material* again = Material::GetInstantiatedMaterial(instance, rendererB);
    EXPECT_STREQ(again->GetName(), "Base (Instance) (Instance)");
    EXPECT_NE(again->GetState(), instance->GetState());
}

TEST_F(MaterialTest, EveryStoredModeRestoresTheMaterial)
{
    ShaderTag::Initialize();
    Material* material = NewMaterial();
    material->SetName("Stored");
    material->m_SavedProperties.m_Floats[N("_OnlySaved")] = 4.0f;
    material->SetTextureScaleAndOffset(N("_MainTex"), Vector2f(2, 3), Vector2f(0.25f, 0.5f));
    material->EnableKeyword("MAT_STORED");
    material->SetCustomRenderQueue(2450);
    material->SetOverrideTag("Blank", "");
    material->SetOverrideTag("RenderType", "Cutout");

    auto expectSame = [&](Material& read) {
        EXPECT_TRUE(read.m_SavedProperties == material->m_SavedProperties);
        EXPECT_EQ(std::string(read.GetShaderKeywordsText().c_str()), "MAT_STORED");
        EXPECT_EQ(read.GetCustomRenderQueue(), 2450);
        EXPECT_EQ(read.GetTag("RenderType", false, "?"), "Cutout");
        EXPECT_EQ(read.GetShaderInstanceID(), kShaderID);
    };
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*material, bytes));
    Material* plain = Material::CreateMaterialObject(0, kMemBaseObject);
    ASSERT_TRUE(ReadObjectFromBuffer(*plain, bytes));
    expectSame(*plain);

    dynamic_array<uint8_t> swappedBytes;
    ASSERT_TRUE(WriteObjectToBuffer(*material, swappedBytes, kSwapByteOrder));
    Material* swapped = Material::CreateMaterialObject(0, kMemBaseObject);
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*swapped, swappedBytes));
    expectSame(*swapped);

    TypeTree tree;
    GenerateTypeTree(*material, tree);
    Material* viaTree = Material::CreateMaterialObject(0, kMemBaseObject);
    ASSERT_TRUE(ReadObjectWithTypeTree(*viaTree, tree, bytes));
    expectSame(*viaTree);

    // A written-out undeclared saved entry survives the reader's rebuild.
    viaTree->AwakeAfterLoad(0);
    EXPECT_EQ(viaTree->m_SavedProperties.m_Floats.count(N("_OnlySaved")), 1u);

    if (const char* seeds = std::getenv("ORBEL_MATERIAL_SEED_DIR")) {
        std::ofstream(std::string(seeds) + "/plain", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        std::ofstream(std::string(seeds) + "/swapped", std::ios::binary)
            .write(reinterpret_cast<const char*>(swappedBytes.data()), long(swappedBytes.size()));
    }
}

TEST_F(MaterialTest, CrcFollowsSavedValuesOnly)
{
    Material* material = NewMaterial();
    const uint32_t crc = material->ComputeCRC();
    material->SetFloat(N("_SheetOnly"), 1.0f);
    EXPECT_EQ(material->ComputeCRC(), crc);
    material->SetTextureScaleAndOffset(N("_MainTex"), Vector2f(2, 2), Vector2f(0, 0));
    EXPECT_NE(material->ComputeCRC(), crc);

    // Reading the keywords for the sum leaves a state shared with render nodes shared.
    MaterialSharedState* held = material->AcquireSharedProperties();
    material->ComputeCRC();
    EXPECT_EQ(material->GetState(), held);
    held->Release();
}

// --- Pass binding -------------------------------------------------------------------------------------------

TEST_F(MaterialTest, PassBindingCountsEveryCallAndCachesPerKeywordSet)
{
    Material* material = NewMaterial();
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    const int start = stats.setPassCalls;
    EXPECT_EQ(material->GetPassCount(), 3);

    // Indices outside the shader bind nothing.
    EXPECT_EQ(material->SetPass(3, m_Context, 0, true), nullptr);
    EXPECT_EQ(material->SetPass(0, m_Context, 1, true), nullptr);
    EXPECT_EQ(stats.setPassCalls, start);

    material->SetPass(0, m_Context, 0, false);
    EXPECT_EQ(stats.setPassCalls, start + 1);
    EXPECT_EQ(material->GetPassCacheEntryCount(), 0) << "no entry without the cache";

    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(m_Lists->recordings, 1);
    EXPECT_TRUE(material->IsInPassCacheList());
    const KeywordMask before = m_Context.globalKeywords;
    const int replays = ReplayList::replays;
    const int countBefore = stats.setPassCalls;
    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(ReplayList::replays, replays + 1) << "a hit replays";
    EXPECT_EQ(m_Lists->recordings, 1);
    EXPECT_EQ(stats.setPassCalls, countBefore + 1);
    EXPECT_EQ(m_Context.globalKeywords, before);

    // Five sets: the first is pushed out.
    for (int set = 0; set < 5; ++set) {
        m_Context.globalKeywords = KeywordMask().set(size_t(40 + set));
        material->SetPass(0, m_Context, 0, true);
    }
    const int recorded = m_Lists->recordings;
    m_Context.globalKeywords = KeywordMask().set(44);
    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(m_Lists->recordings, recorded) << "the last set hits";
    m_Context.globalKeywords = KeywordMask().set(40);
    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(m_Lists->recordings, recorded + 1) << "the first set misses";

    // A property change empties the cache.
    material->SetFloat(N("_Cutoff"), 0.75f);
    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(m_Lists->recordings, recorded + 2);

    // A grab pass never records.
    const int grabRecordings = m_Lists->recordings;
    material->SetPass(2, m_Context, 0, true);
    material->SetPass(2, m_Context, 0, true);
    EXPECT_EQ(m_Lists->recordings, grabRecordings);

    Material::ClearAllPassCaches();
    EXPECT_EQ(Material::GetPassCacheListSize(), 0);
    m_Lists->canRecord = false;
    material->SetPass(0, m_Context, 0, true);
    EXPECT_FALSE(material->IsInPassCacheList()) << "rejoins only when a slot fills";
    m_Lists->canRecord = true;
    material->SetPass(0, m_Context, 0, true);
    EXPECT_EQ(Material::GetPassCacheListSize(), 1);

    // A deleted material leaves the list; its recorded lists are released.
    DeleteObject(material);
    EXPECT_EQ(Material::GetPassCacheListSize(), 0);
}

TEST_F(MaterialTest, ApplyPassRestoresTheCallersKeywordsOnEveryPath)
{
    Material* material = NewMaterial();
    material->EnableKeyword("MAT_PASS");
    m_Context.globalKeywords = KeywordMask().set(3);
    const KeywordMask callers = m_Context.globalKeywords;
    for (int pass : {0, 0, 2})
        material->SetPass(pass, m_Context, 0, true);
    EXPECT_EQ(m_Context.globalKeywords, callers);
}

TEST_F(MaterialTest, PassCacheEntryOrderBytes)
{
    MaterialPassCacheEntry entry;
    EXPECT_EQ(entry.order[0], 3);
    EXPECT_EQ(entry.order[3], 0);
    entry.Insert(nullptr, nullptr, KeywordMask().set(1));
    EXPECT_EQ(entry.order[0], 0x80);
    entry.Insert(nullptr, nullptr, KeywordMask().set(2));
    EXPECT_EQ(entry.order[0], 0x81);
    EXPECT_EQ(entry.order[1], 0x80);
    ASSERT_NE(entry.Find(KeywordMask().set(1)), nullptr);
    EXPECT_EQ(entry.order[0], 0x80) << "a found slot moves to the front";
    EXPECT_EQ(entry.order[1], 0x81);
    EXPECT_EQ(entry.Find(KeywordMask().set(9)), nullptr);
    entry.Clear();
    EXPECT_EQ(entry.order[0], 3);
}
