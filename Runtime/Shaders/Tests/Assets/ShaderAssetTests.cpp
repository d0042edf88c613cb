#include "../Programs/CompiledRecordWriter.h"
#include "../Programs/ProgramTestSupport.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>
#include <string>
#include <vector>

class ShaderTestAccess
{
public:
    static void Bake(Shader& shader, std::initializer_list<Shader*> dependencies)
    {
        shader.m_ShaderIsBaked = true;
        for (Shader* dependency : dependencies)
            shader.m_Dependencies.push_back(PPtr<Shader>(dependency->GetInstanceID()));
    }
    static void Bake(Shader& shader, int dependencyID)
    {
        shader.m_ShaderIsBaked = true;
        shader.m_Dependencies.push_back(PPtr<Shader>(dependencyID));
    }
    // As a shader just read from a file: its text is set, its parse waits for the awake.
    static void SetPendingText(Shader& shader, const std::string& text)
    {
        shader.TextAsset::SetScriptTextChecked(EngineString(text.data(), text.size()), true);
        shader.AfterRead(nullptr, 0, 0);
        ASSERT_TRUE(shader.m_ParsePending);
    }
};

namespace {

const char* const kPrograms = R"(
        Program "vp" { SubProgram "d3d11" { "v" } }
        Program "fp" { SubProgram "d3d11" { "f" } })";

std::string ShaderText(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" { " + body + " }";
}

std::string SubShaderText(const std::string& commands, const std::string& passCommands = "")
{
    return "SubShader { " + commands + " Pass { " + passCommands + kPrograms + " } }";
}

// Little-endian words and padded texts of a stored shader.
struct StoredWriter
{
    void Word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void Bytes(const std::vector<uint8_t>& data)
    {
        Word(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Text(const std::string& text) { Bytes(std::vector<uint8_t>(text.begin(), text.end())); }

    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), packed.data(),
                                          static_cast<int>(data.size()), static_cast<int>(packed.size()));
    return std::vector<uint8_t>(packed.begin(), packed.begin() + size);
}

// The decompressed block of one record of the type with the code.
std::vector<uint8_t> CompiledBlock(uint32_t type, const std::string& code)
{
    return ::CompiledBlock({MinimalRecord(type, code)});
}

class ShaderAssets : public ObjectModelTest
{
protected:
    ShaderAssets() : m_Device(&Caps()) { m_Device.SetRendererKind(kGfxRendererD3D11); }

    static GpuCaps& Caps()
    {
        static GpuCaps caps;
        caps.d3d11FeatureLevelClass = 3;
        return caps;
    }

    void SetUp() override
    {
        // The object model's start-up with the shader class among the registered ones.
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RecordTestClasses();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        SetObjectPersistence(&m_Persistence);
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        s_Fixture = this;
        SetBuiltinShaderSource(&ShaderAssets::Builtin);
        m_Mapper = Produce<ScriptMapper>();
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, m_Mapper);
        ASSERT_TRUE(Shader::GetErrorShader());
    }
    void TearDown() override
    {
        Shader::ReleaseFailedLists();
        // As at shutdown: the shaders go first, then the error shader's parsed form they shared.
        ObjectModelTest::TearDown();
        Shader::ReleaseErrorParsedShader();
        SetBuiltinShaderSource(nullptr);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        CleanupFastPropertyNames();
    }

    static Shader* Builtin(const char* name)
    {
        if (std::string(name) != "Internal-ErrorShader.shader")
            return nullptr;
        Shader* shader = s_Fixture->Produce<Shader>();
        const std::string text = ShaderText("Hidden/InternalErrorShader", SubShaderText(""));
        shader->SetScript(text.data(), text.size());
        return shader;
    }

    Shader* Make(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScript(text.data(), text.size());
        return shader;
    }

    // A stored shader: name, text, path, the compiled block, no dependencies, not baked.
    static dynamic_array<uint8_t> Stored(const std::string& text, uint32_t decompressedSize,
                                         const std::vector<uint8_t>& blob)
    {
        StoredWriter writer;
        writer.Text("Asset");
        writer.Text(text);
        writer.Text("");
        writer.Word(decompressedSize);
        writer.Bytes(blob);
        writer.Word(0);
        writer.Word(0);
        dynamic_array<uint8_t> bytes;
        bytes.assign(writer.bytes.data(), writer.bytes.data() + writer.bytes.size());
        return bytes;
    }

    inline static ShaderAssets* s_Fixture = nullptr;
    AcceptingDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(ShaderAssets, LoadedShaderMakesItsCompiledVariants)
{
    const std::string text =
        ShaderText("Compiled", "SubShader { Pass { Program \"vp\" { SubProgram \"d3d11\" { GpuProgramIndex 0 } } "
                               "Program \"fp\" { SubProgram \"d3d11\" { \"f\" } } } }");
    const std::vector<uint8_t> block = CompiledBlock(kGpuProgramD3D11Vertex40, "compiled-code");
    Shader* shader = Produce<Shader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, Stored(text, static_cast<uint32_t>(block.size()), Compress(block))));
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(shader->GetCompiledSubProgram(0, data, size));
    EXPECT_FALSE(shader->GetCompiledSubProgram(1, data, size));

    shader->AwakeAfterLoad(0);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Compiled");
    EXPECT_FALSE(shader->HasCompiledData());
    const ShaderProgramVariant* variant =
        shader->GetParsedShader()->GetSubShader(0).GetPass(0)->programs[1]->GetVariant(0);
    EXPECT_EQ(variant->gpuProgramType, kGpuProgramD3D11Vertex40);
    EXPECT_TRUE(variant->gpuProgramValid);
}

TEST_F(ShaderAssets, WrongDecompressedSizeKeepsNoCompiledData)
{
    const std::vector<uint8_t> block = CompiledBlock(kGpuProgramD3D11Vertex40, "code");
    for (const uint32_t size : {static_cast<uint32_t>(block.size() + 1), 0u, 0x7FFFFFFFu}) {
        Shader* shader = Produce<Shader>();
        ASSERT_TRUE(ReadObjectFromBuffer(*shader, Stored("Shader \"S\" {}", size, Compress(block))));
        EXPECT_FALSE(shader->HasCompiledData()) << size;
        const uint8_t* data = nullptr;
        size_t length = 0;
        EXPECT_FALSE(shader->GetCompiledSubProgram(0, data, length));
    }
}

TEST_F(ShaderAssets, WrittenShaderCarriesNoCompiledData)
{
    const std::vector<uint8_t> block = CompiledBlock(kGpuProgramD3D11Vertex40, "code");
    const std::string text = ShaderText("W", SubShaderText(""));
    Shader* shader = Produce<Shader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, Stored(text, static_cast<uint32_t>(block.size()), Compress(block))));
    shader->AwakeAfterLoad(0);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*shader, written));
    const dynamic_array<uint8_t> expected = Stored(text, 0, {});
    ASSERT_EQ(written.size(), expected.size());
    // Everything up to the dependencies matches; the flag after them reads baked.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 4, written.begin()));
    EXPECT_EQ(written[written.size() - 4], 1);
}

TEST_F(ShaderAssets, UnparsableTextDrawsWithTheErrorShader)
{
    ReportCapture capture;
    Shader* shader = Make("Shader \"Broken\" { SubShader { Pass { ZTest Nowhere } }");
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedShader(), Shader::GetErrorParsedShader());
    EXPECT_STREQ(shader->GetName(), "Broken");
    const std::string& log = capture.Finish();
    EXPECT_NE(log.find("WARNING: Shader Unsupported: 'Broken' - Setting to default shader."), std::string::npos) << log;
}

TEST_F(ShaderAssets, GlobalMaximumLODRecomputesEveryShader)
{
    const std::string body = SubShaderText("LOD 300") + SubShaderText("LOD 100");
    Shader* first = Make(ShaderText("A", body));
    Shader* second = Make(ShaderText("B", body));
    ASSERT_TRUE(first->IsSupported() && second->IsSupported());
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 0);
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(second->GetActiveSubShaderIndex(), 1);
    Shader::SetGlobalMaximumLOD(std::numeric_limits<int>::max());
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderAssets, BakedShaderFindsLegacyFallbackAmongItsDependencies)
{
    Shader* diffuse = Make(ShaderText("Legacy Shaders/Diffuse", SubShaderText("")));
    const std::string text =
        ShaderText("User", SubShaderText("", "Tags { \"LightMode\" = \"Deferred\" }") + " Fallback \"Diffuse\"");
    Shader* user = Produce<Shader>();
    ShaderTestAccess::Bake(*user, {diffuse});
    ASSERT_TRUE(user->SetScript(text.data(), text.size()));
    EXPECT_EQ(user->GetParsedShader()->GetSubShader(0).GetPass(0),
              diffuse->GetParsedShader()->GetSubShader(0).GetPass(0));
}

// Each shader of a chain falls back to the next, which waits to be parsed, so finding a fallback parses it first.
// A short chain resolves whole; a long one, from a crafted file, stops at the nesting cap instead of exhausting
// the stack.
TEST_F(ShaderAssets, FallbackChainsOfPendingShadersParseUpToTheNestingCap)
{
    const std::string deferredOnly = SubShaderText("", "Tags { \"LightMode\" = \"Deferred\" }");
    for (const int length : {8, 100}) {
        std::vector<Shader*> chain(static_cast<size_t>(length));
        for (Shader*& shader : chain)
            shader = Produce<Shader>();
        for (int i = length - 1; i >= 0; --i) {
            const std::string name = "Chain" + std::to_string(length) + "_" + std::to_string(i);
            const std::string next = "Chain" + std::to_string(length) + "_" + std::to_string(i + 1);
            Shader& shader = *chain[static_cast<size_t>(i)];
            if (i + 1 < length) {
                ShaderTestAccess::Bake(shader, {chain[static_cast<size_t>(i + 1)]});
                ShaderTestAccess::SetPendingText(shader, ShaderText(name, deferredOnly + " Fallback \"" + next + "\""));
            } else {
                ShaderTestAccess::Bake(shader, {});
                ShaderTestAccess::SetPendingText(shader, ShaderText(name, SubShaderText("")));
            }
        }
        ReportCapture capture;
        chain[0]->AwakeAfterLoad(0);
        const std::string& log = capture.Finish();
        if (length == 8) {
            ASSERT_TRUE(chain[0]->IsSupported()) << log;
            EXPECT_EQ(chain[0]->GetParsedShader()->GetSubShader(0).GetPass(0),
                      chain[7]->GetParsedShader()->GetSubShader(0).GetPass(0));
        } else {
            EXPECT_NE(log.find("shader references nest deeper than 32"), std::string::npos) << log;
            EXPECT_EQ(chain[99]->GetParsedShader(), nullptr);
        }
    }
}

// Stored shaders that each fall back to the next and are loaded when first asked for; as the asset files do, a
// load reads the shader and awakes it at once, so its parse looks for the next one while the caller's parse runs.
class FallbackChainFiles : public FakePersistence
{
public:
    FallbackChainFiles(int length, const std::string& deferredOnly) : m_DeferredOnly(deferredOnly)
    {
        for (int i = 0; i < length; ++i)
            m_IDs.push_back(InstanceIDFor("chain", i));
    }
    Object* LoadObjectByInstanceID(int instanceID) override
    {
        const auto found = std::find(m_IDs.begin(), m_IDs.end(), instanceID);
        if (found == m_IDs.end())
            return nullptr;
        ++loads;
        const size_t i = static_cast<size_t>(found - m_IDs.begin());
        auto* shader = static_cast<Shader*>(
            ProduceObject(Shader::kClassID, instanceID, kMemBaseObject, ObjectCreationMode::Default));
        if (i + 1 < m_IDs.size()) {
            ShaderTestAccess::Bake(*shader, m_IDs[i + 1]);
            ShaderTestAccess::SetPendingText(*shader,
                                             ShaderText(Name(i), m_DeferredOnly + " Fallback \"" + Name(i + 1) + "\""));
        } else {
            ShaderTestAccess::Bake(*shader, {});
            ShaderTestAccess::SetPendingText(*shader, ShaderText(Name(i), SubShaderText("")));
        }
        shader->AwakeAfterLoad(0);
        return shader;
    }
    int ID(size_t i) const { return m_IDs[i]; }
    static std::string Name(size_t i) { return "Stored_" + std::to_string(i); }

    int loads = 0;

private:
    std::string m_DeferredOnly;
    std::vector<int> m_IDs;
};

TEST_F(ShaderAssets, FallbackChainsLoadedOnDemandStopAtTheNestingCap)
{
    const std::string deferredOnly = SubShaderText("", "Tags { \"LightMode\" = \"Deferred\" }");
    FallbackChainFiles files(100, deferredOnly);
    SetObjectPersistence(&files);
    Shader* first = Produce<Shader>();
    ShaderTestAccess::Bake(*first, files.ID(0));
    ReportCapture capture;
    const std::string text = ShaderText("Top", deferredOnly + " Fallback \"" + FallbackChainFiles::Name(0) + "\"");
    first->SetScript(text.data(), text.size());
    const std::string& log = capture.Finish();
    SetObjectPersistence(&m_Persistence);
    EXPECT_NE(log.find("shader references nest deeper than 32"), std::string::npos) << log;
    EXPECT_LE(files.loads, 33);
    EXPECT_EQ(FindObjectInInstanceIDMap(files.ID(99)), nullptr);
}

TEST_F(ShaderAssets, NameMapFallbackIsRecordedOnce)
{
    Shader* base = Make(ShaderText("Base", SubShaderText("")));
    m_Mapper->GetShaders().Add(base->GetInstanceID(), "Base");
    m_Mapper->GetShaders().RebuildNameIndex();
    Shader* user =
        Make(ShaderText("User", SubShaderText("", "Tags { \"LightMode\" = \"Deferred\" }") + " Fallback \"Base\""));
    ASSERT_TRUE(user->IsSupported());
    ASSERT_EQ(user->GetDependencies().size(), 1u);
    EXPECT_EQ(user->GetDependencies()[0].GetInstanceID(), base->GetInstanceID());
    FindReferencedShader("Base", const_cast<dynamic_array<PPtr<Shader>>&>(user->GetDependencies()), false);
    EXPECT_EQ(user->GetDependencies().size(), 1u);
}

int g_PassCacheClears = 0;

TEST_F(ShaderAssets, RecheckWithoutSupportedSubShadersFallsBack)
{
    Shader* shader = Make(ShaderText("R", SubShaderText("")));
    ASSERT_TRUE(shader->IsSupported());
    g_PassCacheClears = 0;
    SetClearPassCachesHook([] { ++g_PassCacheClears; });
    shader->GetParsedShader()->GetSubShader(0).GetPass(0)->broken = true;
    // Passes queue through the hooks the shader class installs.
    const ShaderFallbackHooks& hooks = GetShaderFallbackHooks();
    EXPECT_EQ(hooks.getErrorShader(), Shader::GetErrorParsedShader());
    hooks.queueRecheck(shader);
    Shader::ProcessFailedShaders();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedShader(), Shader::GetErrorParsedShader());
    EXPECT_EQ(g_PassCacheClears, 1);
    // Nothing queued: nothing happens.
    Shader::ProcessFailedShaders();
    EXPECT_EQ(g_PassCacheClears, 1);
    SetClearPassCachesHook(nullptr);
}

TEST_F(ShaderAssets, QueriesReadTheParsedShader)
{
    Shader* shader = Make(ShaderText("Q", "SubShader { Tags { \"Queue\" = \"Transparent\" \"DisableBatching\" = "
                                          "\"LodFading\" \"RenderType\" = \"Opaque\" } Pass { Tags { \"LightMode\" = "
                                          "\"ShadowCaster\" } " +
                                              std::string(kPrograms) + " } } Dependency \"Base\" = \"Q\""));
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetRenderQueue(), 3000);
    EXPECT_EQ(shader->GetDisableBatching(), 2);
    EXPECT_FALSE(shader->IsBatchingDisabled(0.0f));
    EXPECT_TRUE(shader->IsBatchingDisabled(0.5f));
    EXPECT_EQ(
        shader->GetSubShaderWithTagValue(ShaderTag::GetOrCreateID("RenderType"), ShaderTag::GetOrCreateID("Opaque")),
        0);
    EXPECT_EQ(
        shader->GetSubShaderWithTagValue(ShaderTag::GetOrCreateID("RenderType"), ShaderTag::GetOrCreateID("Other")),
        -1);
    int passIndex = -1;
    EXPECT_EQ(shader->GetShadowCasterPass(0, passIndex), shader->GetParsedShader()->GetSubShader(0).GetPass(0));
    EXPECT_EQ(passIndex, 0);
    EXPECT_EQ(shader->FindDependency("Base"), shader) << "naming itself, listed nowhere";
    m_Mapper->GetShaders().Add(shader->GetInstanceID(), "Q");
    m_Mapper->GetShaders().RebuildNameIndex();
    EXPECT_EQ(shader->FindDependency("Base"), shader);
    EXPECT_EQ(shader->FindDependency("Missing"), nullptr);
    EXPECT_EQ(Shader::Find("Q"), shader);
    EXPECT_EQ(Shader::Find("R"), nullptr);
    EXPECT_EQ(Shader::FindBuiltin("Internal-ErrorShader.shader")->GetParsedName(), "Hidden/InternalErrorShader");
    EXPECT_EQ(Shader::FindBuiltin("Nothing.shader"), nullptr);
}

TEST_F(ShaderAssets, ScriptMapperKeepsItsMapThroughItsStoredForm)
{
    Shader* specular = Make(ShaderText("Legacy Shaders/Specular", SubShaderText("")));
    m_Mapper->GetShaders().Add(specular->GetInstanceID(), "Legacy Shaders/Specular");
    dynamic_array<uint8_t> stored;
    ASSERT_TRUE(WriteObjectToBuffer(*m_Mapper, stored));

    ScriptMapper* loaded = Produce<ScriptMapper>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, stored));
    EXPECT_EQ(loaded->FindShader("Legacy Shaders/Specular"), specular);
    EXPECT_EQ(loaded->FindShader(" Glossy"), specular);
    EXPECT_EQ(loaded->FindShader("Glossy"), nullptr);

    // Left out under the option unless the shaders are preloaded: only the flag is stored.
    dynamic_array<uint8_t> bare;
    ASSERT_TRUE(WriteObjectToBuffer(*m_Mapper, bare, ScriptMapper::kLeaveOutUnlessPreloaded));
    EXPECT_EQ(bare.size(), 1u);
}

TEST_F(ShaderAssets, ShaderIsATextAssetWhoseTextParses)
{
    Shader* shader = Produce<Shader>();
    ASSERT_TRUE(IsDerivedFrom(*shader, TextAsset::kClassID));
    TextAsset& asset = *shader;
    // Bytes above 127 stay: a shader's text is never stripped.
    const std::string text = ShaderText("T\xC3\xA9", SubShaderText(""));
    asset.SetScriptText(EngineString(text.c_str()));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(asset.GetScriptText(), text.c_str());
    EXPECT_EQ(asset.GetScriptClassName(), "T\xC3\xA9");
    EXPECT_STREQ(shader->GetName(), "T\xC3\xA9");
}

TEST_F(ShaderAssets, CGProgramIsStoredExactlyAsATextAsset)
{
    EXPECT_EQ(ClassNameToClassID("CGProgram"), CGProgram::kClassID);
    EXPECT_EQ(GetSuperClassID(CGProgram::kClassID), TextAsset::kClassID);

    TextAsset* text = Produce<TextAsset>();
    CGProgram* program = Produce<CGProgram>();
    for (TextAsset* asset : {text, static_cast<TextAsset*>(program)}) {
        asset->SetName("Program");
        asset->SetScriptTextChecked(EngineString("float4 main() { return 0; }\0tail", 32), true);
        asset->SetPathName("Assets/P.cginc");
    }
    dynamic_array<uint8_t> textBytes, programBytes;
    ASSERT_TRUE(WriteObjectToBuffer(*text, textBytes));
    ASSERT_TRUE(WriteObjectToBuffer(*program, programBytes));
    EXPECT_EQ(std::vector<uint8_t>(programBytes.begin(), programBytes.end()),
              std::vector<uint8_t>(textBytes.begin(), textBytes.end()));

    CGProgram* loaded = Produce<CGProgram>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, programBytes));
    EXPECT_EQ(loaded->GetScriptText(), program->GetScriptText());
    EXPECT_EQ(loaded->GetPathName(), "Assets/P.cginc");
    EXPECT_EQ(loaded->GetScriptClassName(), "");
}

TEST_F(ShaderAssets, MaterialDrawsWithTheShaderItNames)
{
    Material::InitializeClass();
    Shader* shader = Make(ShaderText("M", SubShaderText("")));
    Shader* broken = Make("Shader \"Broken\" { SubShader { Pass { ZTest Nowhere } }");
    struct Case
    {
        int shaderID;
        Shader* shader;
        ParsedShader* parsed;
        const char* name; // a new material is named after its shader
    } const cases[] = {
        {shader->GetInstanceID(), shader, shader->GetParsedShader(), "M"},
        {broken->GetInstanceID(), broken, Shader::GetErrorParsedShader(), "Broken"},
        // An ID naming another class or nothing resolves to no shader; the error shader stands in.
        {m_Mapper->GetInstanceID(), nullptr, Shader::GetErrorParsedShader(), ""},
        {0, nullptr, Shader::GetErrorParsedShader(), ""},
    };
    for (const Case& entry : cases) {
        Material* material = Material::CreateMaterial(entry.shaderID, 0);
        const ResolvedMaterialShader resolved = material->GetShader();
        EXPECT_EQ(resolved.shader, entry.shader) << entry.shaderID;
        EXPECT_EQ(resolved.parsed, entry.parsed) << entry.shaderID;
        EXPECT_STREQ(material->GetName(), entry.name) << entry.shaderID;
        DeleteObject(material);
    }
}

TEST_F(ShaderAssets, DefaultStandardMaterialUsesTheStandardShaderElseTheErrorShader)
{
    Material::InitializeClass();
    Material* fallback = Material::GetDefaultStandardMaterial();
    EXPECT_EQ(fallback->GetShader().shader, Shader::GetErrorShader());
    EXPECT_EQ(Material::GetDefaultStandardMaterial(), fallback) << "kept for the rest of the run";
    EXPECT_EQ(Material::GetInstantiatedMaterial(nullptr, nullptr), fallback);

    // A run that has a "Standard" shader draws with it.
    Material::CleanupClass();
    Material::InitializeClass();
    Shader* standard = Make(ShaderText("Standard", SubShaderText("")));
    m_Mapper->GetShaders().Add(standard->GetInstanceID(), "Standard");
    m_Mapper->GetShaders().RebuildNameIndex();
    EXPECT_EQ(Material::GetDefaultStandardMaterial()->GetShader().shader, standard);
}

TEST_F(ShaderAssets, MaterialFromShaderTextDrawsWithTheParsedText)
{
    Material::InitializeClass();
    const std::string text = ShaderText("FromText", SubShaderText("Tags { \"Queue\" = \"Overlay\" }"));
    Material* material = Material::CreateMaterialWithShaderText(text.c_str(), 52);
    const ResolvedMaterialShader resolved = material->GetShader();
    ASSERT_NE(resolved.shader, nullptr);
    EXPECT_STREQ(resolved.shader->GetName(), "FromText");
    EXPECT_TRUE(resolved.shader->IsSupported());
    EXPECT_EQ(resolved.shader->GetHideFlags(), 52);
    EXPECT_EQ(resolved.shader->GetRenderQueue(), 4000);
    EXPECT_EQ(resolved.parsed, resolved.shader->GetParsedShader());
    EXPECT_EQ(material->GetHideFlags(), 52);
}

} // namespace
