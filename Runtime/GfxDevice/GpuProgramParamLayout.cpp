#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
const ShaderPropertyLookup* g_PropertyLookup = nullptr;

constexpr int32_t kGroupEnd = -1;
constexpr size_t kMaxListEntries = std::numeric_limits<int16_t>::max();
constexpr int kMatrixFloats = 16;
constexpr int kVectorFloats = 4;

const BufferParameter kUnusedBufferParam = {-1, 0, -1, -1};

void AppendBytes(dynamic_array<uint8_t>& buffer, const void* bytes, size_t size)
{
    const size_t position = buffer.size();
    buffer.resize_uninitialized(position + size);
    std::memcpy(buffer.data() + position, bytes, size);
}

void AppendWord(dynamic_array<uint8_t>& buffer, int32_t word)
{
    AppendBytes(buffer, &word, sizeof(word));
}

bool IsBuiltinName(int32_t name)
{
    return name != -1 && (static_cast<uint32_t>(name) & kBuiltinParamKindMask) != 0;
}

bool IsWide(const ValueParameter& param)
{
    return param.isMatrix || param.arraySize > 1;
}

ShaderValueKind KindOf(const ValueParameter& param)
{
    if (IsWide(param))
        return kShaderValueMatrix;
    return param.columns == 1 ? kShaderValueFloat : kShaderValueVector;
}

// The value a parameter gets when no sheet has it: zero, or identity for a matrix.
void DefaultValue(ShaderValueKind kind, float* value)
{
    std::fill(value, value + kMatrixFloats, 0.0f);
    if (kind == kShaderValueMatrix)
        value[0] = value[5] = value[10] = value[15] = 1.0f;
}

dynamic_array<DisplayListPatch>& PatchList(DisplayListPatches& patches, ShaderValueKind kind)
{
    switch (kind) {
    case kShaderValueFloat:
        return patches.floats;
    case kShaderValueVector:
        return patches.vectors;
    default:
        return patches.matrices;
    }
}

int32_t PatchSourceWord(const FoundShaderValue& found)
{
    return found.source == kValueNotFound ? -1 : found.sourceWord;
}

bool IsPatchedSource(int source)
{
    return source == kValueFromGlobal || source == kValueFromBuiltin || source == kValueNotFound;
}

int32_t RecordedOffset(int recordingBase, size_t position)
{
    return static_cast<int32_t>(recordingBase + static_cast<int64_t>(position));
}

void WriteValue(int32_t index, const ValueParameter& param, const float* value, dynamic_array<uint8_t>& buffer)
{
    AppendWord(buffer, index);
    if (IsWide(param)) {
        AppendBytes(buffer, value, kMatrixFloats * sizeof(float));
        return;
    }
    float vector[kVectorFloats] = {value[0], 0.0f, 0.0f, 0.0f};
    if (param.columns != 1)
        std::copy(value, value + kVectorFloats, vector);
    AppendBytes(buffer, vector, sizeof(vector));
}

// Sets the count word at the position when any binding followed it.
void FinishTextureCount(dynamic_array<uint8_t>& buffer, size_t countPosition, int32_t count)
{
    if (count != 0)
        std::memcpy(buffer.data() + countPosition, &count, sizeof(count));
}
} // namespace

void SetShaderPropertyLookup(const ShaderPropertyLookup* lookup)
{
    g_PropertyLookup = lookup;
}

const ShaderPropertyLookup* GetShaderPropertyLookup()
{
    return g_PropertyLookup;
}

int GpuProgramParamLayout::NameID(const char* name, ShaderPropertyNameSet* names) const
{
    const int id = g_PropertyLookup && name ? g_PropertyLookup->GetPropertyNameID(name) : -1;
    if (names && !IsBuiltinName(id))
        names->insert(id);
    return id;
}

dynamic_array<ValueParameter>* GpuProgramParamLayout::ValueList(int constantBuffer)
{
    if (constantBuffer == -1)
        return &m_ValueParams;
    if (constantBuffer < 0 || static_cast<size_t>(constantBuffer) >= m_ConstantBuffers.size())
        return nullptr;
    return &m_ConstantBuffers[constantBuffer].values;
}

int GpuProgramParamLayout::AddConstantBuffer(const char* name, int size, int bindSlot)
{
    if (m_ConstantBuffers.size() >= kMaxListEntries)
        return -1;
    ConstantBufferParameters& buffer = m_ConstantBuffers.emplace_back();
    buffer.name = g_PropertyLookup && name ? g_PropertyLookup->GetPropertyNameID(name) : -1;
    buffer.size = size;
    buffer.bindSlot = bindSlot;
    m_State = kChanged;
    return static_cast<int>(m_ConstantBuffers.size() - 1);
}

void GpuProgramParamLayout::AddValueParam(const char* name, const ValueParameter& param, int constantBuffer,
                                          ShaderPropertyNameSet* names)
{
    dynamic_array<ValueParameter>* list = ValueList(constantBuffer);
    if (!list || list->size() >= kMaxListEntries)
        return;
    ValueParameter added = param;
    added.name = NameID(name, names);
    list->push_back(added);
    m_State = kChanged;
}

void GpuProgramParamLayout::AddVectorParam(const char* name, int offset, int type, int columns, int constantBuffer,
                                           ShaderPropertyNameSet* names)
{
    ValueParameter param;
    param.offset = offset;
    param.type = type;
    param.columns = static_cast<uint8_t>(columns);
    AddValueParam(name, param, constantBuffer, names);
}

void GpuProgramParamLayout::AddMatrixParam(const char* name, int offset, int type, int rows, int columns,
                                           int constantBuffer, ShaderPropertyNameSet* names)
{
    int builtin = -1;
    if (name && FindPerDrawMatrixParam(name, builtin)) {
        BuiltinMatrixParam& param = m_BuiltinMatrixParams.params[builtin];
        param.offset = offset;
        param.rows = static_cast<int16_t>(rows);
        param.columns = static_cast<int16_t>(columns);
        param.constantBuffer = constantBuffer;
        m_State = kChanged;
        return;
    }
    ValueParameter param;
    param.offset = offset;
    param.type = type;
    param.rows = static_cast<uint8_t>(rows);
    param.columns = static_cast<uint8_t>(columns);
    param.isMatrix = 1;
    AddValueParam(name, param, constantBuffer, names);
}

void GpuProgramParamLayout::AddTextureParam(int bindIndex, int samplerIndex, const char* name, int dimension,
                                            ShaderPropertyNameSet* names)
{
    if (m_TextureParams.size() >= kMaxListEntries)
        return;
    m_TextureParams.push_back({NameID(name, names), bindIndex, samplerIndex, dimension});
    m_State = kChanged;
}

void GpuProgramParamLayout::AddBufferParam(int bindIndex, const char* name, ShaderPropertyNameSet* names, int extra0,
                                           int extra1)
{
    const BufferParameter param = {NameID(name, names), bindIndex, extra0, extra1};
    GfxDevice* device = GetRealGfxDevice();
    if (device && IsGLCoreOrESDeviceType(device->GetRenderer())) {
        // Bind indices come from the linked program; the list is indexed by them.
        if (bindIndex < 0 || bindIndex > kMaxBufferBindIndex)
            return;
        if (static_cast<size_t>(bindIndex) >= m_BufferParams.size())
            m_BufferParams.resize_initialized(bindIndex + 1, kUnusedBufferParam);
        m_BufferParams[bindIndex] = param;
    } else {
        if (m_BufferParams.size() >= kMaxListEntries)
            return;
        m_BufferParams.push_back(param);
    }
    m_State = kChanged;
}

void GpuProgramParamLayout::AddImageParam(int name, int unit)
{
    if (m_ImageParams.size() < kMaxListEntries)
        m_ImageParams.push_back({name, unit});
}

void GpuProgramParamLayout::AddCounterBuffer(uint32_t binding)
{
    if (m_CounterBuffers.size() < kMaxListEntries)
        m_CounterBuffers.push_back(binding);
}

void GpuProgramParamLayout::BuildLookup()
{
    if (m_State != kChanged) {
        m_State = kBuilt;
        return;
    }
    m_Lookup.clear();
    const auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.name < b.name; };
    const auto addList = [&](dynamic_array<ValueParameter>& list, int constantBuffer) {
        std::stable_sort(list.begin(), list.end(), byName);
        for (size_t index = 0; index < list.size(); ++index)
            m_Lookup.push_back({list[index].name, static_cast<int16_t>(constantBuffer), static_cast<int16_t>(index)});
    };
    addList(m_ValueParams, -1);
    for (size_t index = 0; index < m_ConstantBuffers.size(); ++index)
        addList(m_ConstantBuffers[index].values, static_cast<int>(index));
    std::stable_sort(m_Lookup.begin(), m_Lookup.end(),
                     [](const ParamLookupEntry& a, const ParamLookupEntry& b) { return a.name < b.name; });
    m_State = kBuilt;
}

void GpuProgramParamLayout::EnsureBuilt()
{
    if (m_State == kChanged)
        BuildLookup();
}

const ParamLookupEntry* GpuProgramParamLayout::FindParam(int name)
{
    EnsureBuilt();
    const auto found = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), name,
                                        [](const ParamLookupEntry& entry, int key) { return entry.name < key; });
    return found != m_Lookup.end() && found->name == name ? found : nullptr;
}

template <typename List>
void GpuProgramParamLayout::WriteValueGroup(const List& params, const ShaderPropertySheet* material,
                                            const ShaderPropertySheet* global, dynamic_array<uint8_t>& buffer,
                                            DisplayListPatches* patches, int recordingBase)
{
    for (size_t index = 0; index < params.size(); ++index) {
        const ValueParameter& param = params[index];
        const ShaderValueKind kind = KindOf(param);
        float value[kMatrixFloats];
        DefaultValue(kind, value);
        FoundShaderValue found;
        if (g_PropertyLookup)
            found = g_PropertyLookup->FindValue(material, global, param.name, kind, value);
        if (found.source == kValueNotFound)
            DefaultValue(kind, value);
        WriteValue(static_cast<int32_t>(index), param, value, buffer);
        if (patches && IsPatchedSource(found.source)) {
            const size_t valuePosition =
                buffer.size() - (IsWide(param) ? kMatrixFloats : kVectorFloats) * sizeof(float);
            PatchList(*patches, kind)
                .push_back({PatchSourceWord(found), param.name, RecordedOffset(recordingBase, valuePosition), 0, 0});
        }
    }
    AppendWord(buffer, kGroupEnd);
}

bool GpuProgramParamLayout::WriteParameterBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                 dynamic_array<uint8_t>& buffer, DisplayListPatches* patches,
                                                 int recordingBase)
{
    EnsureBuilt();
    WriteValueGroup(m_ValueParams, material, global, buffer, patches, recordingBase);
    for (const ConstantBufferParameters& constantBuffer : m_ConstantBuffers)
        WriteValueGroup(constantBuffer.values, material, global, buffer, patches, recordingBase);

    bool unpatchable = false;
    const size_t countPosition = buffer.size();
    AppendWord(buffer, 0);
    int32_t count = 0;
    for (const TextureParameter& param : m_TextureParams) {
        ShaderTextureValue texture;
        FoundShaderValue found;
        if (g_PropertyLookup)
            found = g_PropertyLookup->FindTexture(material, global, param.name, texture);
        if (found.source == kValueNotFound)
            texture = ShaderTextureValue();
        const GfxTextureBinding binding = {param.bindIndex, param.samplerIndex, texture.texture};
        const size_t bindingPosition = buffer.size();
        AppendBytes(buffer, &binding, sizeof(binding));
        ++count;
        if (found.source == kValueNotFound)
            unpatchable = true;
        if (patches && (found.source == kValueFromGlobal || found.source == kValueFromBuiltin)) {
            const int32_t name =
                found.source == kValueFromBuiltin
                    ? static_cast<int32_t>(static_cast<uint32_t>(found.sourceWord) | kBuiltinTextureParamFlag)
                    : param.name;
            patches->textures.push_back({found.sourceWord, name, RecordedOffset(recordingBase, bindingPosition),
                                         param.bindIndex, param.samplerIndex});
        }
    }
    FinishTextureCount(buffer, countPosition, count);

    for (size_t index = 0; index < m_BufferParams.size(); ++index) {
        ComputeBufferID id = 0;
        FoundShaderValue found;
        if (g_PropertyLookup)
            found = g_PropertyLookup->FindBuffer(material, global, m_BufferParams[index].name, id);
        if (found.source == kValueNotFound)
            id = 0;
        AppendWord(buffer, static_cast<int32_t>(index));
        const size_t idPosition = buffer.size();
        AppendWord(buffer, id);
        if (patches && IsPatchedSource(found.source))
            patches->buffers.push_back(
                {PatchSourceWord(found), m_BufferParams[index].name, RecordedOffset(recordingBase, idPosition), 0, 0});
    }
    AppendWord(buffer, kGroupEnd);
    return unpatchable;
}

template <typename List>
void GpuProgramParamLayout::WritePerDrawValueGroup(const List& params, const ShaderPropertySheet& sheet,
                                                   dynamic_array<uint8_t>& buffer)
{
    for (size_t index = 0; index < params.size(); ++index) {
        const ValueParameter& param = params[index];
        float value[kMatrixFloats];
        DefaultValue(KindOf(param), value);
        if (g_PropertyLookup && g_PropertyLookup->FindSheetValue(sheet, param.name, KindOf(param), value))
            WriteValue(static_cast<int32_t>(index), param, value, buffer);
    }
    AppendWord(buffer, kGroupEnd);
}

void GpuProgramParamLayout::WritePerDrawParameterBuffer(const ShaderPropertySheet& sheet,
                                                        dynamic_array<uint8_t>& buffer)
{
    EnsureBuilt();
    WritePerDrawValueGroup(m_ValueParams, sheet, buffer);
    for (const ConstantBufferParameters& constantBuffer : m_ConstantBuffers)
        WritePerDrawValueGroup(constantBuffer.values, sheet, buffer);

    const size_t countPosition = buffer.size();
    AppendWord(buffer, 0);
    int32_t count = 0;
    for (const TextureParameter& param : m_TextureParams) {
        ShaderTextureValue texture;
        if (!g_PropertyLookup || !g_PropertyLookup->FindSheetTexture(sheet, param.name, texture))
            continue;
        if (param.dimension != kTexDimAny && texture.dimension != param.dimension)
            continue;
        const GfxTextureBinding binding = {param.bindIndex, param.samplerIndex, texture.texture};
        AppendBytes(buffer, &binding, sizeof(binding));
        ++count;
    }
    FinishTextureCount(buffer, countPosition, count);
    AppendWord(buffer, kGroupEnd);
}
