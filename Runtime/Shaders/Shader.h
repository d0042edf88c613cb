#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Shaders/CompiledSubProgram.h"

#include <cstdint>
#include <type_traits>

class ParsedShader;
class ShaderPass;
class ShaderPropertySheet;

// A shader asset (class ID 48): its text, the compiled programs of its variants (LZ4 in the stored form,
// decompressed when read and kept only until the next parse) and the shaders it names. Loading parses the text
// into a ParsedShader; a shader that cannot be parsed or runs nowhere draws with the error shader's parsed form.
// Main thread, except reading, which touches only the shader itself.
class Shader : public TextAsset
{
public:
    static constexpr int kClassID = 48;

    Shader(int label, ObjectCreationMode mode);
    ~Shader() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // The name the text gives.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Replaces the text and parses it; false when it ends on the error shader.
    bool SetScript(const char* text, size_t length);
    const EngineString& GetScript() const { return GetScriptText(); }
    const EngineString& GetParsedName() const { return m_ParsedName; }
    // Setting a shader's text always parses it, and keeps every byte.
    bool SetScriptTextChecked(const EngineString& text, bool skipCheck) override;
    // The name of what the text defines.
    const EngineString& GetScriptClassName() const override { return m_ParsedName; }

    bool IsSupported() const;
    ParsedShader* GetParsedShader() const { return m_ParsedShader; }
    ShaderPass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    int GetActiveSubShaderIndex() const;
    int GetRenderQueue() const;
    // 0 none, 1 "true", 2 "LodFading".
    int GetDisableBatching() const;
    bool IsBatchingDisabled(float lodFade) const;
    // The first sub-shader whose own tag holds exactly that value, or -1.
    int GetSubShaderWithTagValue(int tag, int value) const;
    // The shadow-caster pass a sub-shader draws with (its own, else the shader's), or null when it casts none.
    ShaderPass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    // A copy of the default properties, owned by the caller.
    ShaderPropertySheet* CreateDefaultPropertySheet(int label) const;
    // The shader registered under a dependency name of the text, or null.
    Shader* FindDependency(const char* name);

    // Compiled sub-program `index`; false when there is no compiled data or the index is not below the count.
    bool GetCompiledSubProgram(uint32_t index, const uint8_t*& data, size_t& size) const;
    bool HasCompiledData() const { return !m_CompiledData.empty(); }
    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }

    // What scripts reach as Shader.Find and Shader.FindBuiltin: the script mapper's shader of the name, and
    // the built-in shader of the name; null when there is none.
    static Shader* Find(const char* name);
    static Shader* FindBuiltin(const char* name);

    static int GetGlobalMaximumLOD();
    // A new value recomputes the active sub-shader of every loaded shader.
    static void SetGlobalMaximumLOD(int lod);
    // Draws every variant of every loaded shader once, through the warm-up hook; nothing without one.
    static void WarmupAllShaders();

    // The built-in error and clear shaders, from the built-in shader source; null without one.
    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static ParsedShader* GetErrorParsedShader();
    static void ReleaseErrorParsedShader();

    // Failed GPU programs: re-check or fall back at the next processing.
    static void QueueFallback(Shader* shader);
    static void QueueRecheck(Shader* shader);
    static void ProcessFailedShaders();
    static void ReleaseFailedLists();

    static void RegisterClass();

private:
    friend Shader* FindReferencedShader(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked);
    friend class ShaderTestAccess;

    void Parse();
    void Refresh();
    void DropParsedShader();
    void AfterRead(const uint8_t* blob, size_t blobSize, uint32_t decompressedSize);

    ParsedShader* m_ParsedShader = nullptr;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    EngineString m_ParsedName;
    dynamic_array<uint8_t> m_CompiledData{kMemDynamicArray};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    bool m_ShaderIsBaked = false;
    bool m_ParsePending = false;
};

// Clears every material's pass cache (cached passes may point into a parsed shader that goes away); installed by
// the material module, null for none.
using ClearPassCachesFunc = void (*)();
void SetClearPassCachesHook(ClearPassCachesFunc clear);

// The warm-up of every loaded shader: it draws through meshes' vertex formats, above this area, so the variant
// collections install it; null for none.
using ShaderWarmupFunc = void (*)();
void SetShaderWarmupHook(ShaderWarmupFunc warmup);

// Where the built-in shaders come from (the built-in resources); null answers "none".
using BuiltinShaderSource = Shader* (*)(const char* name);
void SetBuiltinShaderSource(BuiltinShaderSource source);

// The shader the script mapper registers under the name (or under its current name when it is a legacy one),
// or null without a script mapper.
Shader* FindShaderByName(const char* name);

// The shader a shader being parsed references by name: among its dependencies when baked, else by the name map
// (then appended to the dependencies once). A found shader whose parse is pending is parsed first.
Shader* FindReferencedShader(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked);

template <typename TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    TextAsset::Transfer(transfer);
    // The compiled data is gone once parsed, so a written shader carries none and counts as baked.
    constexpr bool kWriting = std::is_same_v<TransferFunction, BinaryStreamWriter>;
    uint32_t decompressedSize = 0;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    transfer.Transfer(decompressedSize, "decompressedSize");
    transfer.Transfer(blob, "m_SubProgramBlob");
    transfer.Align();
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    bool baked = kWriting ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        m_ShaderIsBaked = baked;
        AfterRead(blob.data(), blob.size(), decompressedSize);
    }
}

// Records the class callbacks of the shader asset and the script mapper; call before RegisterAllClasses.
void RegisterShaderClassCallbacks();
