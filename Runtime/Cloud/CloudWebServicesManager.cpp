#include "Runtime/Cloud/CloudWebServicesManager.h"

#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <algorithm>

void CloudWebServicesManager::RegisterClass()
{
    RegisterDerivedClass<CloudWebServicesManager, GlobalGameManager>("CloudWebServicesManager", false);
}

void RegisterCloudClassCallbacks()
{
    RegisterClassCallbacks(CloudWebServicesManager::kClassID, &CloudWebServicesManager::RegisterClass, nullptr, nullptr,
                           nullptr);
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kCloudWebServicesManager);
    return manager && IsDerivedFrom(*manager, CloudWebServicesManager::kClassID)
               ? static_cast<CloudWebServicesManager*>(manager)
               : nullptr;
}

CloudWebServicesManager::CloudWebServicesManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.didReloadScripts.Register(&OnScriptsReloadOrExit);
    events.unfired24.Register(&OnScriptsReloadOrExit);
    GetPlayerLoopCallbacks().CloudServicesEarlyUpdate = &UpdateHandlers;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.didReloadScripts.Unregister(&OnScriptsReloadOrExit);
    events.unfired24.Unregister(&OnScriptsReloadOrExit);
    // A handler that managed objects still hold outlives the manager: it must not find it in the slot.
    ManagerContext::Get().ClearSlotsHolding(this);
    const HandlerMap handlers = m_Handlers;
    for (const auto& entry : handlers) {
        entry.second->Uninitialize();
        entry.second->Release();
    }
    m_Handlers.clear();
    m_Active.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetOrCreateHandler(int type)
{
    const auto found = m_Handlers.find(type);
    if (found != m_Handlers.end())
        return found->second;
    if (type != kCloudServiceAnalytics && type != kCloudServiceEditorAnalytics)
        return nullptr;
    CloudServiceHandler* handler = CloudServiceHandler::Create();
    m_Handlers[type] = handler;
    handler->SetServiceType(static_cast<CloudServiceType>(type));
    return handler;
}

void CloudWebServicesManager::AddActiveHandler(CloudServiceHandler& handler)
{
    m_Active.push_back(&handler);
}

void CloudWebServicesManager::RemoveActiveHandler(CloudServiceHandler& handler)
{
    m_Active.remove(&handler);
}

void CloudWebServicesManager::RemoveHandler(CloudServiceHandler& handler)
{
    const auto found = m_Handlers.find(handler.GetServiceType());
    if (found != m_Handlers.end() && found->second == &handler)
        m_Handlers.erase(found);
}

bool CloudWebServicesManager::IsActive(const CloudServiceHandler& handler) const
{
    return std::find(m_Active.begin(), m_Active.end(), &handler) != m_Active.end();
}

void CloudWebServicesManager::UpdateHandlers()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->UpdateActiveHandlers();
}

void CloudWebServicesManager::UpdateActiveHandlers()
{
    for (auto node = m_Active.begin(); node != m_Active.end();) {
        if ((*node)->UpdateFrame())
            node = m_Active.erase(node);
        else
            ++node;
    }
}

void CloudWebServicesManager::OnScriptsReloadOrExit()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->UninitializeForReload();
}

void CloudWebServicesManager::UninitializeForReload()
{
    for (const auto& entry : m_Handlers)
        if (entry.second->GetServiceType() != kCloudServiceEditorAnalytics)
            entry.second->Uninitialize();
}
