#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

void RuntimeInitializeOnLoadManager::RegisterClass()
{
    RegisterDerivedClass<RuntimeInitializeOnLoadManager, GlobalGameManager>("RuntimeInitializeOnLoadManager", false);
}

namespace {
// The manager of the context slot, looked up when the runtime asks (the slot is filled when the global managers load).
class LoadedRuntimeInitializeManager : public RuntimeInitializeMethodSource
{
public:
    std::vector<int32_t> CopyOrder(Order order) const override
    {
        const RuntimeInitializeOnLoadManager* manager = Get();
        return manager ? manager->CopyOrder(order) : std::vector<int32_t>();
    }
    bool ResolveMethod(int32_t methodIndex, RuntimeInitializeMethodName& out) const override
    {
        const RuntimeInitializeOnLoadManager* manager = Get();
        return manager && manager->ResolveMethod(methodIndex, out);
    }

private:
    static const RuntimeInitializeOnLoadManager* Get()
    {
        Object* manager = ManagerContext::Get().GetManager(ManagerContext::kRuntimeInitializeOnLoadManager);
        if (!manager || manager->GetClassID() != RuntimeInitializeOnLoadManager::kClassID)
            return nullptr;
        return static_cast<RuntimeInitializeOnLoadManager*>(manager);
    }
};

const LoadedRuntimeInitializeManager g_LoadedManager;

template <typename List> bool InList(const List& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size();
}
} // namespace

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    SetRuntimeInitializeMethodSource(&g_LoadedManager);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    SetRuntimeInitializeMethodSource(nullptr);
}

std::vector<int32_t> RuntimeInitializeOnLoadManager::CopyOrder(Order order) const
{
    const dynamic_array<int32_t>* lists[] = {&m_BeforeOrbelMethodExecutionOrders, &m_AfterOrbelMethodExecutionOrders,
                                             &m_BeforeMethodExecutionOrders, &m_AfterMethodExecutionOrders};
    const dynamic_array<int32_t>& list = *lists[order];
    return std::vector<int32_t>(list.begin(), list.end());
}

bool RuntimeInitializeOnLoadManager::ResolveMethod(int32_t methodIndex, RuntimeInitializeMethodName& out) const
{
    if (!InList(m_ClassMethodInfos, methodIndex))
        return false;
    const RuntimeInitializeMethodInfo& method = m_ClassMethodInfos[methodIndex];
    if (!InList(m_ClassInfos, method.m_ClassIndex))
        return false;
    const RuntimeInitializeClassInfo& info = m_ClassInfos[method.m_ClassIndex];
    if (!InList(m_AssemblyNames, info.m_AssemblyNameIndex) || !InList(m_NamespaceNames, info.m_NamespaceIndex))
        return false;
    out.assembly = m_AssemblyNames[info.m_AssemblyNameIndex].text.c_str();
    out.nameSpace = m_NamespaceNames[info.m_NamespaceIndex].text.c_str();
    out.className = info.m_ClassName.c_str();
    out.methodName = method.m_MethodName.c_str();
    return true;
}

void GraphicsSettings::RegisterClass()
{
    RegisterDerivedClass<GraphicsSettings, GlobalGameManager>("GraphicsSettings", false);
}

namespace {
GraphicsShaderSettingsSink g_ShaderSettingsSink = nullptr;

void TellShaderSettings(const GraphicsShaderSettings& settings)
{
    if (g_ShaderSettingsSink)
        g_ShaderSettingsSink(settings);
}
} // namespace

void SetGraphicsShaderSettingsSink(GraphicsShaderSettingsSink sink)
{
    g_ShaderSettingsSink = sink;
}

void GraphicsSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Deferred = BuiltinShaderSettings();
    m_DeferredReflections = BuiltinShaderSettings();
    m_LegacyDeferred = BuiltinShaderSettings();
    m_ShaderSettings = GraphicsShaderSettings();
}

void GraphicsSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Any mode is kept: a record whose shader does not resolve is refused where its material is made.
}

void GraphicsSettings::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    TellShaderSettings(m_ShaderSettings);
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(int type)
{
    if (type == kBuiltinShaderDeferredReflections)
        return m_DeferredReflections;
    if (type == kBuiltinShaderLegacyDeferredLighting)
        return m_LegacyDeferred;
    return m_Deferred;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(int type) const
{
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSetting(type);
}

void GraphicsSettings::SetUseScreenSpaceShadows(bool use)
{
    m_ShaderSettings.useScreenSpaceShadows = use;
    TellShaderSettings(m_ShaderSettings);
}

GraphicsSettings* GetGraphicsSettings()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kGraphicsSettings);
    return manager && IsDerivedFrom(*manager, GraphicsSettings::kClassID) ? static_cast<GraphicsSettings*>(manager)
                                                                          : nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RuntimeInitializeOnLoadManager)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(GraphicsSettings)
