#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Shader.h"

void ScriptMapper::RegisterClass()
{
    RegisterDerivedClass<ScriptMapper, GlobalGameManager>("ScriptMapper", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ScriptMapper)

ScriptMapper* ScriptMapper::Get()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kScriptMapper);
    return manager && manager->GetClassID() == kClassID ? static_cast<ScriptMapper*>(manager) : nullptr;
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    Object* object = name ? m_Shaders.FindShader(name) : nullptr;
    return object && object->GetClassID() == Shader::kClassID ? static_cast<Shader*>(object) : nullptr;
}

void RegisterShaderClassCallbacks()
{
    RegisterClassCallbacks(Shader::kClassID, &Shader::RegisterClass, nullptr, nullptr, &Shader::ReleaseFailedLists);
    RegisterClassCallbacks(ScriptMapper::kClassID, &ScriptMapper::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CGProgram::kClassID, &CGProgram::RegisterClass, nullptr, nullptr, nullptr);
    RegisterComputeShaderClassCallbacks();
}
