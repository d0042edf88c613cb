#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <set>
#include <vector>

class GfxDevice;
class ShaderPropertySheet;

// What a compiled program reads: loose values, constant buffers with their members, textures and compute
// buffers. Names are property-name IDs; IDs with one of the two top bits set are built-in parameters.

struct ValueParameter
{
    int32_t name = -1;
    int32_t offset = 0;
    int32_t arraySize = 1;
    int32_t type = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint8_t isMatrix = 0;
    uint8_t padding = 0;
};

struct ConstantBufferParameters
{
    int32_t name = -1;
    dynamic_array<ValueParameter> values{kMemShader};
    int32_t size = 0;
    int32_t bindSlot = 0;
};

struct TextureParameter
{
    int32_t name = -1;
    int32_t bindIndex = 0;
    int32_t samplerIndex = 0;
    int32_t dimension = 0;
};

struct BufferParameter
{
    int32_t name = -1;
    int32_t bindIndex = -1;
    int32_t extra0 = 0;
    int32_t extra1 = 0;
};

// A random-write texture uniform of an OpenGL core program and its image unit.
struct ImageParameter
{
    int32_t name = -1;
    int32_t unit = 0;
};

struct ParamLookupEntry
{
    int32_t name;
    int16_t constantBuffer; // -1: the loose list
    int16_t index;
};

// Where a value of a recorded parameter buffer came from, so that a display list can write fresh values.
struct DisplayListPatch
{
    int32_t source;       // global sheet byte offset, built-in index, or -1 (not found)
    int32_t name;         // built-in textures: the built-in index with the top two bits set
    int32_t offset;       // byte offset of the value in the recorded stream
    int32_t bindIndex;    // textures only
    int32_t samplerIndex; // textures only
};

struct DisplayListPatches
{
    dynamic_array<DisplayListPatch> floats;
    dynamic_array<DisplayListPatch> vectors;
    dynamic_array<DisplayListPatch> matrices;
    dynamic_array<DisplayListPatch> textures;
    dynamic_array<DisplayListPatch> buffers;
};

// Where the property code found a value.
enum ShaderValueSource
{
    kValueFromMaterial = 0,
    kValueFromGlobal = 1,
    kValueFromBuiltin = 2,
    kValueNoName = 3,
    kValueNotFound = 4,
};

struct FoundShaderValue
{
    int source = kValueNotFound;
    int sourceWord = -1; // global sheet byte offset, or the built-in index
};

enum ShaderValueKind
{
    kShaderValueFloat = 0,
    kShaderValueVector = 1,
    kShaderValueMatrix = 2,
};

struct ShaderTextureValue
{
    TextureID texture = 0;
    int dimension = 0;
};

// The shader property code as the writers see it: property-name IDs and value lookups in the material sheet,
// then the global sheet, then the built-in values. Installed by the shader module.
class ShaderPropertyLookup
{
public:
    virtual ~ShaderPropertyLookup() = default;

    // -1 when the name cannot be given an ID.
    virtual int GetPropertyNameID(const char* name) const = 0;
    // Writes 1, 4 or 16 floats; leaves the value alone when it is not found.
    virtual FoundShaderValue FindValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int name,
                                       ShaderValueKind kind, float* value) const = 0;
    virtual FoundShaderValue FindTexture(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                         int name, ShaderTextureValue& texture) const = 0;
    virtual FoundShaderValue FindBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                        int name, ComputeBufferID& buffer) const = 0;
    // The one sheet of per-draw values: false when it has no value of the kind under the name.
    virtual bool FindSheetValue(const ShaderPropertySheet& sheet, int name, ShaderValueKind kind,
                                float* value) const = 0;
    virtual bool FindSheetTexture(const ShaderPropertySheet& sheet, int name, ShaderTextureValue& texture) const = 0;
    // What the threaded device carries of a sheet: its flat form (size, then the bytes written), and one more
    // reference on a sheet it passes on by pointer. Without the shader module a sheet has no flat form.
    virtual size_t GetFlatSheetSize(const ShaderPropertySheet&) const { return 0; }
    virtual void WriteFlatSheet(const ShaderPropertySheet&, void*) const {}
    virtual void RetainSheet(const ShaderPropertySheet&) const {}
    // The replaying side of both: a sheet read in place from its flat bytes, handed to the device's
    // SetPerDrawProperties and gone again; and the reference that RetainSheet took, dropped.
    virtual void PassFlatSheet(GfxDevice&, void*, size_t) const {}
    virtual void ReleaseSheet(const ShaderPropertySheet&) const {}
};

void SetShaderPropertyLookup(const ShaderPropertyLookup* lookup);
const ShaderPropertyLookup* GetShaderPropertyLookup();

using ConstantBufferList = std::vector<ConstantBufferParameters, stl_allocator<ConstantBufferParameters, kMemShader>>;
using CounterBufferList = std::vector<uint32_t, stl_allocator<uint32_t, kMemShader>>;
using ShaderPropertyNameSet = std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemShader>>;

// One sub-program's parameter description, and the writer of the flat parameter buffer a back-end reads:
// 1. one value group per list (loose list, then each constant buffer): entries (parameter index, value of 64
//    bytes for matrix and array parameters, else 16) closed by -1;
// 2. a texture count n and n GfxTextureBindings;
// 3. entries (buffer parameter index, ComputeBufferID) closed by -1.
// Fill on the loading thread; build (EnsureBuilt) before two threads may write from it. Copies are deep (every
// list, also each constant buffer's, is the copy's own and owned), so a copy may go to another thread.
class GpuProgramParamLayout
{
public:
    enum State
    {
        kEmpty = 0,
        kChanged = 1,
        kBuilt = 2,
    };

    // Returns the new buffer's index, or -1 when the layout already holds the most it can index.
    int AddConstantBuffer(const char* name, int size, int bindSlot);
    // Parameters whose constant-buffer index names no buffer are dropped (it comes from compiled data).
    void AddVectorParam(const char* name, int offset, int type, int columns, int constantBuffer,
                        ShaderPropertyNameSet* names);
    // A built-in per-draw matrix only records where the program wants it.
    void AddMatrixParam(const char* name, int offset, int type, int rows, int columns, int constantBuffer,
                        ShaderPropertyNameSet* names);
    void AddTextureParam(int bindIndex, int samplerIndex, const char* name, int dimension,
                         ShaderPropertyNameSet* names);
    // On the OpenGL core/ES kinds the entry goes to its bind index (0 to kMaxBufferBindIndex), the list padded
    // with unused entries; elsewhere it is appended.
    void AddBufferParam(int bindIndex, const char* name, ShaderPropertyNameSet* names, int extra0, int extra1);

    // Image uniforms and atomic-counter buffer bindings; only the OpenGL core programs have them.
    void AddImageParam(int name, int unit);
    void AddCounterBuffer(uint32_t binding);

    void BuildLookup();
    void EnsureBuilt();

    // Returns the unpatchable flag: a texture was found nowhere, so a recorded list cannot be replayed.
    bool WriteParameterBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                              dynamic_array<uint8_t>& buffer, DisplayListPatches* patches, int recordingBase);
    void WritePerDrawParameterBuffer(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

    // The lookup entry of a name, or null (builds the lookup when needed).
    const ParamLookupEntry* FindParam(int name);

    State GetState() const { return m_State; }
    const dynamic_array<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const ConstantBufferList& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const BuiltinMatrixParams& GetBuiltinMatrixParams() const { return m_BuiltinMatrixParams; }
    const dynamic_array<ImageParameter>& GetImageParams() const { return m_ImageParams; }
    const CounterBufferList& GetCounterBuffers() const { return m_CounterBuffers; }

    static constexpr int kMaxBufferBindIndex = 1023;

private:
    // The list a constant-buffer index names, or null.
    dynamic_array<ValueParameter>* ValueList(int constantBuffer);
    void AddValueParam(const char* name, const ValueParameter& param, int constantBuffer, ShaderPropertyNameSet* names);
    int NameID(const char* name, ShaderPropertyNameSet* names) const;
    template <typename List>
    void WriteValueGroup(const List& params, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                         dynamic_array<uint8_t>& buffer, DisplayListPatches* patches, int recordingBase);
    template <typename List>
    void WritePerDrawValueGroup(const List& params, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

    dynamic_array<ValueParameter> m_ValueParams{kMemShader};
    ConstantBufferList m_ConstantBuffers;
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<BufferParameter> m_BufferParams{kMemShader};
    dynamic_array<ImageParameter> m_ImageParams{kMemShader};
    CounterBufferList m_CounterBuffers;
    BuiltinMatrixParams m_BuiltinMatrixParams;
    dynamic_array<ParamLookupEntry> m_Lookup{kMemShader};
    State m_State = kEmpty;
};
