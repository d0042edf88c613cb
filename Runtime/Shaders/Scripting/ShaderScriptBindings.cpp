// Scripts find shaders, set the global shader state, and make and edit materials.
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Shaders/ImmediateModeState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

ImmediateModeState& GetImmediateModeState()
{
    static ImmediateModeState state;
    return state;
}

namespace {
FastPropertyName NameOf(int32_t index)
{
    FastPropertyName name;
    name.SetIndex(index);
    return name;
}

int InstanceIDOf(MonoObject* object)
{
    const Object* native = object ? ScriptingObjectGetCachedPtr(object) : nullptr;
    return native ? native->GetInstanceID() : 0;
}

// ---- Shader ----

MonoObject* Shader_Find(MonoString* name)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return ScriptingWrapperFor(FindShaderByName(text.c_str()));
}

int32_t Shader_get_isSupported(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Shader>(self).IsSupported());
}

int32_t Shader_PropertyToID(MonoString* name)
{
    if (!name)
        return -1;
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return GetFastPropertyIndex(text.c_str());
}

void Shader_EnableKeyword(MonoString* keyword)
{
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    EnableGlobalShaderKeyword(text.c_str());
}

void Shader_DisableKeyword(MonoString* keyword)
{
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    DisableGlobalShaderKeyword(text.c_str());
}

int32_t Shader_IsKeywordEnabled(MonoString* keyword)
{
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    return ScriptingBool(IsGlobalShaderKeywordEnabled(text.c_str()));
}

void Shader_SetGlobalFloat(int32_t name, float value)
{
    if (ShaderPassContext* context = GetShaderPassContext())
        context->globalProperties.SetFloat(NameOf(name), value);
}

void Shader_INTERNAL_CALL_SetGlobalColor(int32_t name, const Vector4f* color)
{
    RaiseNullExceptionIfNull(color);
    if (ShaderPassContext* context = GetShaderPassContext())
        context->globalProperties.SetVector(NameOf(name), *color);
}

// ---- Material ----

// The material is made before the receiver is bound: a raise afterwards would leave it without its wrapper.
void Material_Internal_CreateWithShader(MonoObject* self, MonoObject* shader)
{
    if (!self || !ScriptingObjectGetCachedPtr(shader))
        RaiseNullException();
    AttachScriptingWrapper(self, Material::CreateMaterial(InstanceIDOf(shader), 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* self, MonoObject* source)
{
    Material* native = static_cast<Material*>(source ? ScriptingObjectGetCachedPtr(source) : nullptr);
    if (!self || !native)
        RaiseNullException();
    AttachScriptingWrapper(self, Material::CreateMaterialCopy(*native, 0));
}

// Without a shader of its own a material reports the error shader.
MonoObject* Material_get_shader(MonoObject* self)
{
    const ResolvedMaterialShader resolved = ScriptingThis<Material>(self).GetShader();
    return ScriptingWrapperFor(resolved.shader ? resolved.shader : Shader::GetErrorShader());
}

void Material_set_shader(MonoObject* self, MonoObject* shader)
{
    ScriptingThis<Material>(self).SetShader(InstanceIDOf(shader));
}

void Material_INTERNAL_CALL_SetColor(MonoObject* self, int32_t name, const Vector4f* color)
{
    Material& material = ScriptingThis<Material>(self);
    RaiseNullExceptionIfNull(color);
    material.SetColor(NameOf(name), *color);
}

void Material_INTERNAL_CALL_GetColor(MonoObject* self, int32_t name, Vector4f* color)
{
    Material& material = ScriptingThis<Material>(self);
    RaiseNullExceptionIfNull(color);
    *color = material.GetColor(NameOf(name));
}

void Material_SetFloat(MonoObject* self, int32_t name, float value)
{
    ScriptingThis<Material>(self).SetFloat(NameOf(name), value);
}

float Material_GetFloat(MonoObject* self, int32_t name)
{
    return ScriptingThis<Material>(self).GetFloat(NameOf(name));
}

int32_t Material_HasProperty(MonoObject* self, int32_t name)
{
    return ScriptingBool(ScriptingThis<Material>(self).HasProperty(NameOf(name)));
}

int32_t Material_get_passCount(MonoObject* self)
{
    return ScriptingThis<Material>(self).GetPassCount();
}

int32_t Material_get_renderQueue(MonoObject* self)
{
    return ScriptingThis<Material>(self).GetActualRenderQueue();
}

void Material_set_renderQueue(MonoObject* self, int32_t queue)
{
    ScriptingThis<Material>(self).SetCustomRenderQueue(queue);
}

// A pass outside the material's is reported and leaves the immediate pass state as it was.
int32_t Material_SetPass(MonoObject* self, int32_t pass)
{
    Material& material = ScriptingThis<Material>(self);
    const int passCount = material.GetPassCount();
    if (pass < 0 || pass >= passCount) {
        const EngineString message =
            FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                         material.GetName(), passCount);
        ORBEL_ERROR(message.c_str());
        return ScriptingBool(false);
    }
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return ScriptingBool(false);
    ImmediateModeState& state = GetImmediateModeState();
    state.shaderInstanceID = material.GetShaderInstanceID();
    state.channels = material.SetPass(pass, *context, 0, true);
    return ScriptingBool(state.channels != nullptr);
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    Material& material = ScriptingThis<Material>(self);
    Material* native = static_cast<Material*>(source ? ScriptingObjectGetCachedPtr(source) : nullptr);
    if (!native) {
        ORBEL_ERROR("Trying to copy properties from null material.");
        return;
    }
    material.CopyPropertiesFromMaterial(*native);
}

void Material_EnableKeyword(MonoObject* self, MonoString* keyword)
{
    Material& material = ScriptingThis<Material>(self);
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    material.EnableKeyword(text.c_str());
}

void Material_DisableKeyword(MonoObject* self, MonoString* keyword)
{
    Material& material = ScriptingThis<Material>(self);
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    material.DisableKeyword(text.c_str());
}

int32_t Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    Material& material = ScriptingThis<Material>(self);
    const EngineString text = ScriptingStringArg(keyword).ToUTF8();
    return ScriptingBool(material.IsKeywordEnabled(text.c_str()));
}

// ---- Shader, further members ----

int32_t Shader_get_maximumLOD(MonoObject* self)
{
    return ScriptingThis<Shader>(self).GetMaximumLOD();
}

void Shader_set_maximumLOD(MonoObject* self, int32_t lod)
{
    ScriptingThis<Shader>(self).SetMaximumLOD(lod);
}

int32_t Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_set_globalMaximumLOD(int32_t lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}

int32_t Shader_get_renderQueue(MonoObject* self)
{
    return ScriptingThis<Shader>(self).GetRenderQueue();
}

int32_t Shader_get_disableBatching(MonoObject* self)
{
    return ScriptingThis<Shader>(self).GetDisableBatching();
}

MonoObject* Shader_FindBuiltin(MonoString* name)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return ScriptingWrapperFor(Shader::FindBuiltin(text.c_str()));
}

void Shader_SetGlobalTexture(int32_t name, MonoObject* texture)
{
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return;
    ShaderTextureInfo info;
    const bool found = GetShaderTextureInfo(InstanceIDOf(texture), info);
    context->globalProperties.SetTexture(NameOf(name), found ? &info : nullptr);
}

void Shader_INTERNAL_CALL_SetGlobalMatrix(int32_t name, const Matrix4x4f* matrix)
{
    RaiseNullExceptionIfNull(matrix);
    if (ShaderPassContext* context = GetShaderPassContext())
        context->globalProperties.SetMatrix(NameOf(name), *matrix);
}

// Texture coordinate generation and texture matrices are fixed-function state this device does not have.
void Shader_DoNothing()
{
}

// ---- Material, further members ----

void Material_Internal_CreateWithString(MonoObject* self, MonoString* contents)
{
    if (!self)
        RaiseNullException();
    Material* material = nullptr;
    {
        const EngineString text = ScriptingStringArg(contents).ToUTF8();
        material = Material::CreateMaterialWithShaderText(text.c_str(), 0);
    }
    AttachScriptingWrapper(self, material);
}

void Material_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* matrix)
{
    RaiseNullExceptionIfNull(matrix);
    ScriptingThis<Material>(self).SetMatrix(NameOf(name), *matrix);
}

void Material_INTERNAL_CALL_GetMatrix(MonoObject* self, int32_t name, Matrix4x4f* matrix)
{
    RaiseNullExceptionIfNull(matrix);
    *matrix = ScriptingThis<Material>(self).GetMatrix(NameOf(name));
}

void Material_SetTexture(MonoObject* self, int32_t name, MonoObject* texture)
{
    ScriptingThis<Material>(self).SetTexture(NameOf(name), InstanceIDOf(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, int32_t name)
{
    return ScriptingWrapperForInstanceID(ScriptingThis<Material>(self).GetTexture(NameOf(name)));
}

FastPropertyName NameOfString(MonoString* name)
{
    return NameOf(Shader_PropertyToID(name));
}

void Material_Internal_GetTextureScaleAndOffset(MonoObject* self, MonoString* name, Vector4f* output)
{
    RaiseNullExceptionIfNull(output);
    const FastPropertyName property = NameOfString(name);
    *output = ScriptingThis<Material>(self).GetTextureScaleAndOffset(property);
}

// Replaces one pair of the texture's scale and offset and keeps the other.
void SetTextureScaleOrOffset(MonoObject* self, MonoString* name, const Vector2f* value, bool offset)
{
    RaiseNullExceptionIfNull(value);
    const FastPropertyName property = NameOfString(name);
    const Vector4f current = ScriptingThis<Material>(self).GetTextureScaleAndOffset(property);
    Vector2f scale(current.x, current.y);
    Vector2f translation(current.z, current.w);
    (offset ? translation : scale) = *value;
    ScriptingThis<Material>(self).SetTextureScaleAndOffset(property, scale, translation);
}

void Material_INTERNAL_CALL_SetTextureOffset(MonoObject* self, MonoString* name, const Vector2f* offset)
{
    SetTextureScaleOrOffset(self, name, offset, true);
}

void Material_INTERNAL_CALL_SetTextureScale(MonoObject* self, MonoString* name, const Vector2f* scale)
{
    SetTextureScaleOrOffset(self, name, scale, false);
}

MonoString* Material_GetTag(MonoObject* self, MonoString* tag, int32_t searchFallbacks, MonoString* defaultValue)
{
    Material& material = ScriptingThis<Material>(self);
    const EngineString tagText = ScriptingStringArg(tag).ToUTF8();
    const EngineString defaultText = ScriptingStringArg(defaultValue).ToUTF8();
    const std::string value = material.GetTag(tagText.c_str(), !ScriptingBoolArg(searchFallbacks), defaultText.c_str());
    return ScriptingStringFromUTF8(value.c_str());
}

void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    Material& material = ScriptingThis<Material>(self);
    const EngineString tagText = ScriptingStringArg(tag).ToUTF8();
    const EngineString valueText = ScriptingStringArg(value).ToUTF8();
    material.SetOverrideTag(tagText.c_str(), valueText.c_str());
}

// The start and then the end material must live; t is clamped, so 3 acts as 1.
void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    Material& from = ScriptingThis<Material>(start);
    Material& to = ScriptingThis<Material>(end);
    const float amount = std::clamp(t, 0.0f, 1.0f);
    Material& material = ScriptingThis<Material>(self);
    ShaderPropertySheet& properties = material.UnshareProperties();
    properties.Lerp(from.GetProperties(), to.GetProperties(), amount);
    material.UpdateHashes();
}

MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    std::vector<EngineString> names;
    ScriptingThis<Material>(self).GetShaderKeywords(names);
    ScriptStringVector texts(names.begin(), names.end());
    ScriptingArraySlot slot;
    VectorToScriptingArray(texts, slot, Mono().mono_get_string_class());
    return slot.array;
}

void Material_set_shaderKeywords(MonoObject* self, MonoArray* keywords)
{
    Material& material = ScriptingThis<Material>(self);
    ScriptStringVector texts;
    ScriptingArraySlot slot;
    slot.array = keywords;
    slot.count = static_cast<int32_t>(ScriptingArrayLength(keywords));
    ScriptingArrayToVector(slot, texts);
    material.SetShaderKeywords(std::set<EngineString>(texts.begin(), texts.end()));
}

int32_t Material_get_globalIlluminationFlags(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<Material>(self).GetLightmapFlags());
}

void Material_set_globalIlluminationFlags(MonoObject* self, int32_t flags)
{
    ScriptingThis<Material>(self).SetLightmapFlags(static_cast<uint32_t>(flags));
}

const char* const kShaderNames[] = {
    "OrbelEngine.Shader::Find",
    "OrbelEngine.Shader::get_isSupported",
    "OrbelEngine.Shader::PropertyToID",
    "OrbelEngine.Shader::EnableKeyword",
    "OrbelEngine.Shader::DisableKeyword",
    "OrbelEngine.Shader::IsKeywordEnabled",
    "OrbelEngine.Shader::SetGlobalFloat",
    "OrbelEngine.Shader::INTERNAL_CALL_SetGlobalColor",
    "OrbelEngine.Material::Internal_CreateWithShader",
    "OrbelEngine.Material::Internal_CreateWithMaterial",
    "OrbelEngine.Material::get_shader",
    "OrbelEngine.Material::set_shader",
    "OrbelEngine.Material::INTERNAL_CALL_SetColor",
    "OrbelEngine.Material::INTERNAL_CALL_GetColor",
    "OrbelEngine.Material::SetFloat",
    "OrbelEngine.Material::GetFloat",
    "OrbelEngine.Material::HasProperty",
    "OrbelEngine.Material::get_passCount",
    "OrbelEngine.Material::get_renderQueue",
    "OrbelEngine.Material::set_renderQueue",
    "OrbelEngine.Material::SetPass",
    "OrbelEngine.Material::CopyPropertiesFromMaterial",
    "OrbelEngine.Material::EnableKeyword",
    "OrbelEngine.Material::DisableKeyword",
    "OrbelEngine.Material::IsKeywordEnabled",
    "OrbelEngine.Shader::get_maximumLOD",
    "OrbelEngine.Shader::set_maximumLOD",
    "OrbelEngine.Shader::get_globalMaximumLOD",
    "OrbelEngine.Shader::set_globalMaximumLOD",
    "OrbelEngine.Shader::get_renderQueue",
    "OrbelEngine.Shader::get_disableBatching",
    "OrbelEngine.Shader::FindBuiltin",
    "OrbelEngine.Shader::SetGlobalTexture",
    "OrbelEngine.Shader::INTERNAL_CALL_SetGlobalMatrix",
    "OrbelEngine.Shader::SetGlobalTexGenMode",
    "OrbelEngine.Shader::SetGlobalTextureMatrixName",
    "OrbelEngine.Shader::WarmupAllShaders",
    "OrbelEngine.Material::Internal_CreateWithString",
    "OrbelEngine.Material::INTERNAL_CALL_SetMatrix",
    "OrbelEngine.Material::INTERNAL_CALL_GetMatrix",
    "OrbelEngine.Material::SetTexture",
    "OrbelEngine.Material::GetTexture",
    "OrbelEngine.Material::Internal_GetTextureScaleAndOffset",
    "OrbelEngine.Material::INTERNAL_CALL_SetTextureOffset",
    "OrbelEngine.Material::INTERNAL_CALL_SetTextureScale",
    "OrbelEngine.Material::GetTag",
    "OrbelEngine.Material::SetOverrideTag",
    "OrbelEngine.Material::Lerp",
    "OrbelEngine.Material::get_shaderKeywords",
    "OrbelEngine.Material::set_shaderKeywords",
    "OrbelEngine.Material::get_globalIlluminationFlags",
    "OrbelEngine.Material::set_globalIlluminationFlags",
    nullptr,
};

const void* const kShaderFunctions[] = {
    InternalCallEntry(&Shader_Find),
    InternalCallEntry(&Shader_get_isSupported),
    InternalCallEntry(&Shader_PropertyToID),
    InternalCallEntry(&Shader_EnableKeyword),
    InternalCallEntry(&Shader_DisableKeyword),
    InternalCallEntry(&Shader_IsKeywordEnabled),
    InternalCallEntry(&Shader_SetGlobalFloat),
    InternalCallEntry(&Shader_INTERNAL_CALL_SetGlobalColor),
    InternalCallEntry(&Material_Internal_CreateWithShader),
    InternalCallEntry(&Material_Internal_CreateWithMaterial),
    InternalCallEntry(&Material_get_shader),
    InternalCallEntry(&Material_set_shader),
    InternalCallEntry(&Material_INTERNAL_CALL_SetColor),
    InternalCallEntry(&Material_INTERNAL_CALL_GetColor),
    InternalCallEntry(&Material_SetFloat),
    InternalCallEntry(&Material_GetFloat),
    InternalCallEntry(&Material_HasProperty),
    InternalCallEntry(&Material_get_passCount),
    InternalCallEntry(&Material_get_renderQueue),
    InternalCallEntry(&Material_set_renderQueue),
    InternalCallEntry(&Material_SetPass),
    InternalCallEntry(&Material_CopyPropertiesFromMaterial),
    InternalCallEntry(&Material_EnableKeyword),
    InternalCallEntry(&Material_DisableKeyword),
    InternalCallEntry(&Material_IsKeywordEnabled),
    InternalCallEntry(&Shader_get_maximumLOD),
    InternalCallEntry(&Shader_set_maximumLOD),
    InternalCallEntry(&Shader_get_globalMaximumLOD),
    InternalCallEntry(&Shader_set_globalMaximumLOD),
    InternalCallEntry(&Shader_get_renderQueue),
    InternalCallEntry(&Shader_get_disableBatching),
    InternalCallEntry(&Shader_FindBuiltin),
    InternalCallEntry(&Shader_SetGlobalTexture),
    InternalCallEntry(&Shader_INTERNAL_CALL_SetGlobalMatrix),
    InternalCallEntry(&Shader_DoNothing),
    InternalCallEntry(&Shader_DoNothing),
    InternalCallEntry(&Shader::WarmupAllShaders),
    InternalCallEntry(&Material_Internal_CreateWithString),
    InternalCallEntry(&Material_INTERNAL_CALL_SetMatrix),
    InternalCallEntry(&Material_INTERNAL_CALL_GetMatrix),
    InternalCallEntry(&Material_SetTexture),
    InternalCallEntry(&Material_GetTexture),
    InternalCallEntry(&Material_Internal_GetTextureScaleAndOffset),
    InternalCallEntry(&Material_INTERNAL_CALL_SetTextureOffset),
    InternalCallEntry(&Material_INTERNAL_CALL_SetTextureScale),
    InternalCallEntry(&Material_GetTag),
    InternalCallEntry(&Material_SetOverrideTag),
    InternalCallEntry(&Material_Lerp),
    InternalCallEntry(&Material_get_shaderKeywords),
    InternalCallEntry(&Material_set_shaderKeywords),
    InternalCallEntry(&Material_get_globalIlluminationFlags),
    InternalCallEntry(&Material_set_globalIlluminationFlags),
};
static_assert(sizeof(kShaderNames) / sizeof(kShaderNames[0]) ==
                  sizeof(kShaderFunctions) / sizeof(kShaderFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterShaderBindings()
{
    RegisterInternalCallFamily(kShaderNames, kShaderFunctions);
}
