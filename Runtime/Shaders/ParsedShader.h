#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GfxDevice;
class ParsedShader;
class Shader;
class ShaderProgram;
class ShaderPropertySheet;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct ShaderChannelMap;
struct ShaderPassContext;
struct ShaderProgramVariant;

// Tags with fixed IDs in the tag table (ShaderTag::Initialize enters them in this order).
enum ShaderTagID
{
    kTagLightMode = 0,
    kTagShadowCaster = 1,
    kTagShadowCollector = 2,
    kTagVertex = 3,
    kTagVertexLM = 4,
    kTagVertexLMRGBM = 5,
    kTagTrue = 6,
    kTagQueue = 7,
    kTagRequireOptions = 8,
    kTagForceNoShadowCasting = 9,
    kTagIgnoreProjector = 10,
    kTagShadowSupport = 11,
};

// A pass's type, from its "LightMode" tag.
enum ShaderLightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeDeferred = 10,
    kLightModeMeta = 11,
    kLightModeCount = 12,
};

// Render paths 0..4 a sub-shader can serve; passes of the other light modes belong to the group "none".
constexpr int kRenderPathCount = 5;
constexpr int kRenderPathNone = 5;

// The light mode's name ("ALWAYS" ...), or null outside 0..11.
const char* GetLightModeName(int lightMode);
// The render path (0..4) of a light mode, kRenderPathNone for the others.
int GetLightModeRenderPath(int lightMode);
// A "QUEUE" tag's text as a queue: a queue name, optionally followed by a signed decimal offset
// ("Geometry+1" 2001). False when no name matches.
bool ParseRenderQueue(const char* text, int& queue);

// The maximum LOD of every shader whose own maximum is -1; starts at the largest int.
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);

// The name of the shader being loaded on this thread: the unsupported-pass and fallback reports name it. The
// shader asset sets it around building its parsed form.
void SetShaderNameBeingLoaded(const char* name);
const char* GetShaderNameBeingLoaded();

// The shader asset's services a pass needs when its programs fail: the error shader's parsed form (null while
// there is none) and the queues of shaders to check again or to draw with their fallback. Installed by the
// shader asset; unset entries do nothing.
struct ShaderFallbackHooks
{
    ParsedShader* (*getErrorShader)() = nullptr;
    void (*queueRecheck)(Shader* shader) = nullptr;
    void (*queueFallback)(Shader* shader) = nullptr;
};
void SetShaderFallbackHooks(const ShaderFallbackHooks& hooks);
const ShaderFallbackHooks& GetShaderFallbackHooks();

// The render-state values of a pass that may be driven by properties.
struct ShaderBlendValues
{
    StateValue srcColor, dstColor, srcAlpha, dstAlpha;
    StateValue colorOp, alphaOp;
    StateValue colorWriteMask, alphaToMask;
};

struct ShaderStencilFaceValues
{
    StateValue compare, passOp, failOp, zFailOp;
};

struct ShaderStencilValues
{
    StateValue readMask, writeMask;
    // Both faces, front, back.
    ShaderStencilFaceValues faces[3];
};

// One set of device state objects of a pass, for one state key.
struct ShaderStateObjects
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// One pass of a sub-shader. Shared by the sub-shaders of fallbacks and use-pass references: its count is atomic
// because a shader may be released on the loading thread while another shader still holds the pass.
class ShaderPass
{
public:
    enum Kind
    {
        kNormal = 0,
        kUsePass = 1,
        kGrabPass = 2,
    };

    // A pass whose values read no property: stencil masks 255, compares always, everything else 0.
    explicit ShaderPass(int passKind);
    ~ShaderPass();
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the pass with the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    bool HasTag(int tag) const { return tags.find(tag) != tags.end(); }
    // The tag's value ID, -1 when absent.
    int GetTag(int tag) const;

    void UpdateLightMode();
    bool IsSupported() const;
    bool IsBlendStateSupported() const;

    // Takes a reference to a program with variants; a program without any breaks the pass instead.
    void SetStageProgram(int stage, ShaderProgram* program, Shader* shader);
    void RemoveFailedVariants(Shader* shader);

    // Binds the pass to the current device; the vertex variant's channel map of a normal pass, else null.
    const ShaderChannelMap* Apply(int stateKey, const ShaderPropertySheet& sheet, ShaderPassContext& context,
                                  Shader* shader, int passIndex);
    const ShaderChannelMap* ApplyNormal(GfxDevice& device, int stateKey, const ShaderPropertySheet& sheet,
                                        ShaderPassContext& context, Shader* shader);
    // The chosen variant per stage (null where none) for the keywords; may fall back to the error shader.
    void SelectPrograms(const KeywordMask& keywords, Shader* shader, ShaderProgramVariant* variants[kShaderStageCount]);

    // Makes sure an entry of the key exists, resolving the values with the sheets.
    void CreateStateObjects(GfxDevice& device, int key, const ShaderPropertySheet* sheet,
                            const ShaderPropertySheet* globalSheet);
    // The entry of the key, or the first entry; null when there is none.
    const ShaderStateObjects* FindStateObjects(int key) const;
    void CollectStateProperties(const ShaderPropertySheet* defaultProperties, dynamic_array<int>& shaderUnion);
    uint32_t ComputeShadowCasterHash(const KeywordMask& keywords, const ShaderPropertySheet* sheet,
                                     const ShaderPropertySheet* globalSheet, Shader* shader);

    // Calls fn(value) for the 27 values render state may read, in the order state keys hash them.
    template <typename Fn> void ForEachStateValue(Fn&& fn) const;

    dynamic_array<ShaderStateObjects> stateObjects{kMemShader};
    StateValue stencilRef;
    ShaderProgram* programs[kShaderStageCount] = {};
    std::vector<KeywordMask> failedKeywords;
    bool broken = false;
    // Properties the render state reads, and whether one of them is not declared by the shader (then the key
    // is computed at every application).
    dynamic_array<int> stateProperties{kMemShader};
    bool stateReadsUndeclaredProperties = false;
    ShaderBlendValues blend;
    StateValue depthWrite, depthCompare;
    StateValue cull, offsetUnits, offsetFactor;
    ShaderStencilValues stencil;
    int lightMode = kLightModeAlways;
    int compiledProgram = -1;
    std::string name;
    int kind;
    int requiresSoftVegetation = 0;
    std::map<int, int> tags;
    FastPropertyName grabTextureName;
    // Sorted property names the programs read.
    dynamic_array<int> usedProperties{kMemShader};

private:
    std::atomic<int> m_RefCount{1};
};

// A list of passes with tags and a level of detail.
class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Takes over the caller's reference.
    void AddPass(ShaderPass* pass) { passes.push_back(pass); }
    int GetPassCount() const { return static_cast<int>(passes.size()); }
    ShaderPass* GetPass(int index) const { return passes[static_cast<size_t>(index)]; }
    bool HasTag(int tag) const { return tags.find(tag) != tags.end(); }
    int GetTag(int tag) const;

    void UpdateFlags();
    // False when the sub-shader cannot be used on this device.
    bool RemoveUnsupportedPasses();
    int FindPassByLightMode(int lightMode) const;
    // Shares the passes; derived flags wait for the next UpdateFlags.
    SubShader* Clone() const;

    std::vector<ShaderPass*> passes;
    std::map<int, int> tags;
    int lod = 0;
    int renderPathMask = 0;
    bool hasForwardAdd = false;
    bool forwardAddShadows = false;
    bool litPath = false;
    bool castsShadows = true;
    int shadowCasterPass = -1;
    int renderQueue = -1;
};

// What a lookup of a shader by name found: nothing, a shader without a parsed form, or its parsed form.
struct ReferencedShader
{
    bool found = false;
    ParsedShader* parsed = nullptr;
};
// The shader asset's lookup by name; the builder passes it to ResolveDependencies and AppendFallback.
struct ReferencedShaderLookup
{
    ReferencedShader (*find)(const char* name, void* userData) = nullptr;
    void* userData = nullptr;

    ReferencedShader Find(const char* name) const { return find ? find(name, userData) : ReferencedShader(); }
};

// The run-time form of a shader: sub-shaders of passes, default properties, dependencies and fallback.
class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.emplace_back(subShader); }
    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[static_cast<size_t>(index)]; }
    SubShader& GetActiveSubShader() const { return GetSubShader(m_ActiveSubShader); }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int GetPathSubShader(int path) const { return m_PathSubShaders[path]; }
    int GetShaderRenderQueue() const { return m_RenderQueue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int GetDisableBatching() const { return m_DisableBatching; }
    bool HasLitPath() const { return m_LitPath; }
    const dynamic_array<int>& GetStateProperties() const { return m_StateProperties; }

    void UpdateActiveSubShader();
    void SetMaximumLOD(int lod);
    int GetTag(int tag, bool activeOnly) const;
    int GetRenderQueue(int subShader) const;
    // The shader name of the first dependency of that name, or null.
    const char* FindDependency(const char* dependencyName) const;

    void ResolveDependencies(const ReferencedShaderLookup& lookup);
    void AppendFallback(const ReferencedShaderLookup& lookup);
    void RemoveUnsupportedSubShaders();
    ShaderPropertySheet* CopyDefaultProperties(int label) const;
    ShaderPropertySheet& GetDefaultProperties() { return *m_DefaultProperties; }
    // The first pass of the light mode in a sub-shader within the global LOD (its index in subShader), or null.
    ShaderPass* FindPassByType(int lightMode, int& subShader) const;

    void CreateStateObjectsForKey(GfxDevice& device, int key, const ShaderPropertySheet* sheet,
                                  const ShaderPropertySheet* globalSheet);
    // The state key of the values of the names (0 for none).
    static int32_t ComputeStateKey(const dynamic_array<int>& names, const ShaderPropertySheet* sheet,
                                   const ShaderPropertySheet* globalSheet);

    std::string customEditorName;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;

private:
    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    int m_PathSubShaders[kRenderPathCount] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_RenderQueue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int m_DisableBatching = 0;
    bool m_LitPath = false;
    dynamic_array<int> m_StateProperties{kMemDynamicArray};
    ShaderPropertySheet* m_DefaultProperties;
};

template <typename Fn> void ShaderPass::ForEachStateValue(Fn&& fn) const
{
    fn(blend.srcColor);
    fn(blend.dstColor);
    fn(blend.srcAlpha);
    fn(blend.dstAlpha);
    fn(blend.colorWriteMask);
    fn(blend.alphaToMask);
    fn(blend.colorOp);
    fn(blend.alphaOp);
    fn(depthWrite);
    fn(depthCompare);
    fn(cull);
    fn(offsetUnits);
    fn(offsetFactor);
    fn(stencil.readMask);
    fn(stencil.writeMask);
    for (const ShaderStencilFaceValues& face : stencil.faces) {
        fn(face.compare);
        fn(face.passOp);
        fn(face.failOp);
        fn(face.zFailOp);
    }
}

namespace GraphicsHelper {
// Binds the chosen variant of each stage (null where none) with parameter values from the sheet, the global
// sheet and the built-in values: the threaded client records the binding, any other device gets the parameter
// buffers written here.
void SetShaders(GfxDevice& device, ShaderProgramVariant* const variants[kShaderStageCount],
                const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet);
} // namespace GraphicsHelper
