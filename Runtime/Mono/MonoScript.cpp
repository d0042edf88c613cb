#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
// Awake modes with this bit come before the assemblies are loaded.
constexpr int kAwakeSkipsRebuild = 2;
} // namespace

MonoScript::MonoScript(int label, ObjectCreationMode mode) : TextAsset(label, mode)
{
}

MonoScript::~MonoScript()
{
    ReleaseCache();
}

void MonoScript::AwakeAfterLoad(int mode)
{
    TextAsset::AwakeAfterLoad(mode);
    if ((mode & kAwakeSkipsRebuild) == 0)
        Rebuild();
}

void MonoScript::PrepareForDeletion()
{
    ReleaseCache();
    TextAsset::PrepareForDeletion();
}

void MonoScript::ReleaseCache()
{
    if (m_Cache) {
        MonoScriptCache* cache = m_Cache;
        m_Cache = nullptr;
        cache->Release();
    }
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManager();
    MonoClass* klass =
        manager ? manager->GetScriptClass(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str()) : nullptr;
    ReleaseCache();
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, this);
    cache->Retain();
    m_Cache = cache;
}

void MonoScript::Init(const EngineString& scriptText, const char* className, const char* nameSpace,
                      const char* assemblyName, bool isEditorScript)
{
    SetScriptText(scriptText);
    m_ClassName = className ? className : "";
    m_Namespace = nameSpace ? nameSpace : "";
    m_AssemblyName = assemblyName ? assemblyName : "";
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManager())
        manager->AddScript(this);
}

void MonoScript::InitFromClass(MonoClass* klass)
{
    MonoImage* image = g_MonoEntryPoints.mono_class_get_image(klass);
    const EngineString assembly = FormatString("%s.dll", image ? g_MonoEntryPoints.mono_image_get_name(image) : "");
    Init(EngineString(), g_MonoEntryPoints.mono_class_get_name(klass),
         g_MonoEntryPoints.mono_class_get_namespace(klass), assembly.c_str(), false);
}

EngineString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::ConvertAssemblyIdentifier()
{
    if (m_AssemblyName == "Orbel Engine Special") {
        m_AssemblyName = "OrbelEngine.dll";
        m_Namespace = "OrbelEngine";
    } else if (m_AssemblyName == "Orbel Editor Special") {
        m_AssemblyName = "OrbelEditor.dll";
        m_Namespace = "OrbelEditor";
    } else {
        m_AssemblyName = "Assembly - " + m_AssemblyName + ".dll";
    }
}

void MonoScript::RegisterClass()
{
    RegisterDerivedClass<MonoScript, TextAsset>("MonoScript", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MonoScript)

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    Object* object = ProduceObject(MonoScript::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(object);
    script->Reset();
    script->InitFromClass(klass);
    // Named as a stored script is, after its class: the add refusals name the script.
    script->SetName(script->GetScriptClassName().c_str());
    script->AwakeAfterLoad(kAwakeCreatedByCode);
    return script;
}

MonoScript* AsMonoScript(Object* object)
{
    return object && IsDerivedFrom(*object, MonoScript::kClassID) ? static_cast<MonoScript*>(object) : nullptr;
}
