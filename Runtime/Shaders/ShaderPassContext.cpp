#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

namespace {
constinit RuntimeStatic<ShaderPassContext> g_ShaderPassContext(kMemShader, 16, "", "");
// Before the property-name table (order 0): the context holds no names until something sets a property.
StartupRegistrar g_ShaderPassContextRegistrar(RuntimeStatic<ShaderPassContext>::Create,
                                              RuntimeStatic<ShaderPassContext>::Destroy, -1, &g_ShaderPassContext);

void SetGlobalKeyword(const char* name, bool on)
{
    ShaderPassContext* context = GetShaderPassContext();
    const int index = ShaderKeywordMap::GetOrCreate(name);
    if (context)
        context->globalKeywords.set(static_cast<size_t>(index), on);
}
} // namespace

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    word = other.word;
    globalKeywords = other.globalKeywords;
    globalProperties.CopyFrom(other.globalProperties);
}

ShaderPassContext* GetShaderPassContext()
{
    return g_ShaderPassContext.Get();
}

void EnableGlobalShaderKeyword(const char* name)
{
    SetGlobalKeyword(name, true);
}

void DisableGlobalShaderKeyword(const char* name)
{
    SetGlobalKeyword(name, false);
}

bool IsGlobalShaderKeywordEnabled(const char* name)
{
    ShaderPassContext* context = GetShaderPassContext();
    const int index = ShaderKeywordMap::GetOrCreate(name);
    return context && context->globalKeywords.test(static_cast<size_t>(index));
}
