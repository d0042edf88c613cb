// Scripts find shaders, set the global shader state, and make and edit materials.
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Shaders/ImmediateModeState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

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
};
static_assert(sizeof(kShaderNames) / sizeof(kShaderNames[0]) ==
                  sizeof(kShaderFunctions) / sizeof(kShaderFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterShaderBindings()
{
    RegisterInternalCallFamily(kShaderNames, kShaderFunctions);
}
