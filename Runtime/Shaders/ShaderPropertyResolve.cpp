#include "Runtime/Shaders/ShaderPropertyResolve.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<const BuiltinShaderParamValues*> g_ResolveBuiltinValues{nullptr};
std::atomic<DefaultTextureQuery> g_DefaultTextureQuery{nullptr};

const BuiltinShaderParamValues* BuiltinValues()
{
    if (const BuiltinShaderParamValues* values = g_ResolveBuiltinValues.load(std::memory_order_acquire))
        return values;
    GfxDevice* device = GetGfxDevice();
    return device ? &device->GetBuiltinParamValues() : nullptr;
}

uint32_t Kind(FastPropertyName name)
{
    return static_cast<uint32_t>(name.GetIndex()) & kBuiltinParamKindMask;
}

int BuiltinIndex(FastPropertyName name)
{
    return static_cast<int>(static_cast<uint32_t>(name.GetIndex()) & ~kBuiltinParamKindMask);
}

// Copies a stored value of a sheet; false when the name has no value of the kind or its bytes are not there.
bool ReadSheetValue(const ShaderPropertySheet* sheet, FastPropertyName name, int kind, void* value, size_t size,
                    int& offset)
{
    if (!sheet)
        return false;
    const int index = sheet->FindProperty(name, kind);
    if (index < 0)
        return false;
    offset = sheet->GetOffsetAt(index);
    if (offset < 0 || static_cast<size_t>(offset) + size > sheet->GetValueSize())
        return false;
    std::memcpy(value, sheet->GetValueData() + offset, size);
    return true;
}

// The sheet, then the global sheet.
template <typename T>
bool ReadSheets(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet, FastPropertyName name,
                int kind, T& value, FoundShaderValue& found)
{
    int offset = -1;
    if (ReadSheetValue(sheet, name, kind, &value, sizeof(T), offset)) {
        found = {kValueFromMaterial, offset};
        return true;
    }
    if (ReadSheetValue(globalSheet, name, kind, &value, sizeof(T), offset)) {
        found = {kValueFromGlobal, offset};
        return true;
    }
    return false;
}

bool DimensionFits(int dimension, int requiredDimension)
{
    return requiredDimension == kTexDimAny || dimension == requiredDimension;
}

// The built-in texture of a table index when it is set and fits.
bool BuiltinTexture(int index, int requiredDimension, ShaderTextureValue& texture)
{
    const BuiltinShaderParamValues* values = BuiltinValues();
    if (!values || index < 0 || index >= kShaderTexCount)
        return false;
    const BuiltinTextureParam& param = values->GetTextureParam(index);
    if (param.textureID == 0 || !DimensionFits(param.dimension, requiredDimension))
        return false;
    texture = {param.textureID, param.dimension};
    return true;
}

// A sheet's texture entry: its own texture when set and fitting, else the built-in default it names.
bool SheetTexture(const ShaderPropertySheet* sheet, FastPropertyName name, int requiredDimension,
                  ShaderTextureValue& texture, int& offset)
{
    if (!sheet)
        return false;
    const int index = sheet->FindProperty(name, kShaderPropTexture);
    if (index < 0)
        return false;
    offset = sheet->GetOffsetAt(index);
    const TexturePropertyValue value = sheet->GetTextureAt(index);
    if (value.texture != 0 && DimensionFits(value.dimension, requiredDimension)) {
        texture = {value.texture, value.dimension};
        return true;
    }
    const FastPropertyName defaultName = FastPropertyName::FromIndex(value.defaultTextureName);
    return Kind(defaultName) == kBuiltinTextureParamFlag &&
           BuiltinTexture(BuiltinIndex(defaultName), requiredDimension, texture);
}

// A built-in name of the kind reads the built-in table (builtinKind 0: never); other names read the sheet, then
// the global sheet. Not found (or no name) gives notFound.
template <typename T, typename ReadBuiltin>
T ResolveValue(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet, FastPropertyName name,
               int kind, uint32_t builtinKind, int builtinCount, ReadBuiltin readBuiltin, const T& notFound,
               FoundShaderValue* found)
{
    FoundShaderValue where = {kValueNotFound, -1};
    T value = notFound;
    const BuiltinShaderParamValues* builtins = builtinKind != 0 ? BuiltinValues() : nullptr;
    if (!name.IsValid()) {
        where = {kValueNoName, -1};
    } else if (builtins && Kind(name) == builtinKind && BuiltinIndex(name) < builtinCount) {
        value = readBuiltin(*builtins, BuiltinIndex(name));
        where = {kValueFromBuiltin, BuiltinIndex(name)};
    } else if (!ReadSheets(sheet, globalSheet, name, kind, value, where)) {
        value = notFound;
    }
    if (found)
        *found = where;
    return value;
}

class SheetPropertyLookup : public ShaderPropertyLookup
{
public:
    int GetPropertyNameID(const char* name) const override { return GetFastPropertyIndex(name); }

    FoundShaderValue FindValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int name,
                               ShaderValueKind kind, float* value) const override
    {
        const FastPropertyName property = FastPropertyName::FromIndex(name);
        FoundShaderValue found;
        if (kind == kShaderValueMatrix) {
            const Matrix4x4f matrix = ResolvePropertyMatrix(material, global, property, &found);
            if (found.source != kValueNotFound && found.source != kValueNoName)
                std::memcpy(value, matrix.GetPtr(), sizeof(float) * 16);
            return found;
        }
        if (kind == kShaderValueVector) {
            const Vector4f vector = ResolvePropertyVector(material, global, property, &found);
            if (found.source != kValueNotFound && found.source != kValueNoName)
                std::memcpy(value, &vector.x, sizeof(float) * 4);
            return found;
        }
        const float single = ResolveStateValue(material, global, property, &found);
        if (found.source != kValueNotFound && found.source != kValueNoName)
            *value = single;
        return found;
    }

    FoundShaderValue FindTexture(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int name,
                                 ShaderTextureValue& texture) const override
    {
        const FastPropertyName property = FastPropertyName::FromIndex(name);
        FoundShaderValue found;
        texture = ResolvePropertyTexture(material, global, property, kTexDimAny, &found);
        return found;
    }

    FoundShaderValue FindBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int name,
                                ComputeBufferID& buffer) const override
    {
        const FastPropertyName property = FastPropertyName::FromIndex(name);
        FoundShaderValue found;
        const ComputeBufferID resolved = ResolvePropertyBuffer(material, global, property, &found);
        if (found.source == kValueFromMaterial || found.source == kValueFromGlobal)
            buffer = resolved;
        return found;
    }

    bool FindSheetValue(const ShaderPropertySheet& sheet, int name, ShaderValueKind kind, float* value) const override
    {
        const FastPropertyName property = FastPropertyName::FromIndex(name);
        int offset = -1;
        switch (kind) {
        case kShaderValueMatrix:
            return ReadSheetValue(&sheet, property, kShaderPropMatrix, value, sizeof(float) * 16, offset);
        case kShaderValueVector:
            return ReadSheetValue(&sheet, property, kShaderPropVector, value, sizeof(float) * 4, offset);
        default:
            return ReadSheetValue(&sheet, property, kShaderPropFloat, value, sizeof(float), offset);
        }
    }

    bool FindSheetTexture(const ShaderPropertySheet& sheet, int name, ShaderTextureValue& texture) const override
    {
        const FastPropertyName property = FastPropertyName::FromIndex(name);
        int offset = -1;
        return SheetTexture(&sheet, property, kTexDimAny, texture, offset);
    }

    size_t GetFlatSheetSize(const ShaderPropertySheet& sheet) const override { return sheet.GetFlattenedSize(); }
    void WriteFlatSheet(const ShaderPropertySheet& sheet, void* destination) const override
    {
        sheet.Flatten(destination);
    }
    // The count is the sheet's shared state, not its values: a holder may keep a sheet it was handed as const.
    void RetainSheet(const ShaderPropertySheet& sheet) const override
    {
        const_cast<ShaderPropertySheet&>(sheet).AddRef();
    }
    void PassFlatSheet(GfxDevice& device, void* bytes, size_t size) const override
    {
        ShaderPropertySheet sheet(kMemShader);
        // Bytes the client flattened itself; a block that does not read back passes an empty sheet.
        sheet.AttachFlattened(bytes, size);
        device.SetPerDrawProperties(sheet);
    }
    void ReleaseSheet(const ShaderPropertySheet& sheet) const override
    {
        const_cast<ShaderPropertySheet&>(sheet).Release();
    }
};

const SheetPropertyLookup g_SheetPropertyLookup;
} // namespace

float ResolveStateValue(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet, FastPropertyName name,
                        FoundShaderValue* found)
{
    return ResolveValue<float>(
        sheet, globalSheet, name, kShaderPropFloat, kBuiltinVectorParamFlag, kShaderVecCount,
        [](const BuiltinShaderParamValues& values, int index) { return values.GetVectorParam(index).x; }, 0.0f, found);
}

Vector4f ResolvePropertyVector(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                               FastPropertyName name, FoundShaderValue* found)
{
    return ResolveValue<Vector4f>(
        sheet, globalSheet, name, kShaderPropVector, kBuiltinVectorParamFlag, kShaderVecCount,
        [](const BuiltinShaderParamValues& values, int index) { return values.GetVectorParam(index); },
        Vector4f(0.0f, 0.0f, 0.0f, 0.0f), found);
}

Matrix4x4f ResolvePropertyMatrix(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                 FastPropertyName name, FoundShaderValue* found)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return ResolveValue<Matrix4x4f>(
        sheet, globalSheet, name, kShaderPropMatrix, kBuiltinMatrixParamFlag, kShaderMatCount,
        [](const BuiltinShaderParamValues& values, int index) { return values.GetMatrixParam(index); }, identity,
        found);
}

ShaderTextureValue ResolvePropertyTexture(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                          FastPropertyName name, int requiredDimension, FoundShaderValue* found)
{
    ShaderTextureValue texture;
    FoundShaderValue where = {kValueNotFound, -1};
    int offset = -1;
    if (!name.IsValid()) {
        // No name takes the not-found path too.
    } else if (Kind(name) == kBuiltinTextureParamFlag &&
               BuiltinTexture(BuiltinIndex(name), requiredDimension, texture)) {
        where = {kValueFromBuiltin, BuiltinIndex(name)};
    } else if (SheetTexture(sheet, name, requiredDimension, texture, offset)) {
        where = {kValueFromMaterial, offset};
    } else if (SheetTexture(globalSheet, name, requiredDimension, texture, offset)) {
        where = {kValueFromGlobal, offset};
    }
    if (where.source == kValueNotFound)
        texture = GetDefaultTextureForDimension(requiredDimension);
    if (found)
        *found = where;
    return texture;
}

ComputeBufferID ResolvePropertyBuffer(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                      FastPropertyName name, FoundShaderValue* found)
{
    // Built-in names are not consulted for buffers.
    return ResolveValue<ComputeBufferID>(
        sheet, globalSheet, name, kShaderPropBuffer, 0, 0,
        [](const BuiltinShaderParamValues&, int) { return ComputeBufferID(0); }, 0, found);
}

void SetResolveBuiltinValues(const BuiltinShaderParamValues* values)
{
    g_ResolveBuiltinValues.store(values, std::memory_order_release);
}

void SetDefaultTextureForDimensionQuery(DefaultTextureQuery query)
{
    g_DefaultTextureQuery.store(query, std::memory_order_release);
}

ShaderTextureValue GetDefaultTextureForDimension(int dimension)
{
    if (DefaultTextureQuery query = g_DefaultTextureQuery.load(std::memory_order_acquire))
        return query(dimension);
    ShaderTextureValue texture;
    texture.dimension = dimension;
    return texture;
}

void InstallShaderPropertyLookup()
{
    SetShaderPropertyLookup(&g_SheetPropertyLookup);
}
