// The internal calls of OrbelEngine.ShaderVariantCollection.
#include "Runtime/ShaderVariants/Scripting/ShaderVariantScriptBindings.h"

#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/Shader.h"

#include <vector>

namespace {
std::vector<EngineString> StringsOf(MonoArray* array)
{
    std::vector<EngineString> strings;
    if (!array || ScriptingArrayElementSize(array) != sizeof(MonoString*))
        return strings;
    const size_t count = ScriptingArrayLength(array);
    MonoString* const* elements = reinterpret_cast<MonoString* const*>(ScriptingArrayElements(array));
    strings.reserve(count);
    for (size_t i = 0; i < count; ++i)
        strings.push_back(ScriptingStringArg(elements[i]).ToUTF8());
    return strings;
}

// The shader argument by pointer: none for null, destroyed or not a shader.
const Shader* ShaderOf(MonoObject* shader)
{
    Object* native = shader ? ScriptingObjectGetCachedPtr(shader) : nullptr;
    return native && IsDerivedFrom(*native, Shader::kClassID) ? static_cast<Shader*>(native) : nullptr;
}

void ShaderVariantCollection_Internal_Create(MonoObject* self)
{
    Object* object = ProduceInstance<ShaderVariantCollection>(kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        return;
    Object::IssueInstanceID(object);
    object->AwakeAfterLoad(4);
    if (self)
        AttachScriptingWrapper(self, object);
}

int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self)
{
    return ScriptingThis<ShaderVariantCollection>(self).GetShaderCount();
}

int32_t ShaderVariantCollection_get_variantCount(MonoObject* self)
{
    return ScriptingThis<ShaderVariantCollection>(self).GetVariantCount();
}

int32_t ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    ShaderVariantCollection& collection = ScriptingThis<ShaderVariantCollection>(self);
    return ScriptingBool(
        collection.AddVariant(ShaderOf(shader), passType, KeywordMaskFromStrings(StringsOf(keywords))));
}

int32_t ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType,
                                               MonoArray* keywords)
{
    ShaderVariantCollection& collection = ScriptingThis<ShaderVariantCollection>(self);
    return ScriptingBool(
        collection.RemoveVariant(ShaderOf(shader), passType, KeywordMaskFromStrings(StringsOf(keywords))));
}

int32_t ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType,
                                                 MonoArray* keywords)
{
    ShaderVariantCollection& collection = ScriptingThis<ShaderVariantCollection>(self);
    return ScriptingBool(
        collection.ContainsVariant(ShaderOf(shader), passType, KeywordMaskFromStrings(StringsOf(keywords))));
}

void ShaderVariantCollection_Clear(MonoObject* self)
{
    ScriptingThis<ShaderVariantCollection>(self).Clear();
}

int32_t ShaderVariantCollection_get_isWarmedUp(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<ShaderVariantCollection>(self).IsWarmedUp());
}

void ShaderVariantCollection_WarmUp(MonoObject* self)
{
    ScriptingThis<ShaderVariantCollection>(self).WarmUp();
}

void DoNothing()
{
}

const char* const kShaderVariantNames[] = {
    "OrbelEngine.ShaderVariantCollection::Internal_Create",
    "OrbelEngine.ShaderVariantCollection::get_shaderCount",
    "OrbelEngine.ShaderVariantCollection::get_variantCount",
    "OrbelEngine.ShaderVariantCollection::AddInternal",
    "OrbelEngine.ShaderVariantCollection::RemoveInternal",
    "OrbelEngine.ShaderVariantCollection::ContainsInternal",
    "OrbelEngine.ShaderVariantCollection::Clear",
    "OrbelEngine.ShaderVariantCollection::get_isWarmedUp",
    "OrbelEngine.ShaderVariantCollection::WarmUp",
    "OrbelEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
    nullptr,
};

const void* const kShaderVariantFunctions[] = {
    InternalCallEntry(&ShaderVariantCollection_Internal_Create),
    InternalCallEntry(&ShaderVariantCollection_get_shaderCount),
    InternalCallEntry(&ShaderVariantCollection_get_variantCount),
    InternalCallEntry(&ShaderVariantCollection_AddInternal),
    InternalCallEntry(&ShaderVariantCollection_RemoveInternal),
    InternalCallEntry(&ShaderVariantCollection_ContainsInternal),
    InternalCallEntry(&ShaderVariantCollection_Clear),
    InternalCallEntry(&ShaderVariantCollection_get_isWarmedUp),
    InternalCallEntry(&ShaderVariantCollection_WarmUp),
    InternalCallEntry(&DoNothing),
};
static_assert(sizeof(kShaderVariantNames) / sizeof(kShaderVariantNames[0]) ==
                  sizeof(kShaderVariantFunctions) / sizeof(kShaderVariantFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterShaderVariantBindings()
{
    RegisterInternalCallFamily(kShaderVariantNames, kShaderVariantFunctions);
}
