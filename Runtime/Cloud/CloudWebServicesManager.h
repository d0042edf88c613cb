#pragma once

#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"

#include <functional>
#include <list>
#include <map>

class CloudServiceHandler;

// The global manager of the cloud services (class 301, manager-context slot 20; no stored fields): one handler
// per service kind, made on the first request and kept; the initialised ones are driven every frame from the
// player loop's cloud-service slot; a script reload uninitialises every handler but the editor's. Main thread
// only.
class CloudWebServicesManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 301;

    CloudWebServicesManager(int label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();

    // The handler of the type, made for Analytics and EditorAnalytics; null for any other value.
    CloudServiceHandler* GetOrCreateHandler(int type);
    void AddActiveHandler(CloudServiceHandler& handler);
    void RemoveActiveHandler(CloudServiceHandler& handler);
    void RemoveHandler(CloudServiceHandler& handler);

    // The player loop's slot: each active handler's frame; the ones that ask to leave the list leave it.
    static void UpdateHandlers();
    // Script reload (and leaving play mode): every handler but EditorAnalytics is uninitialised.
    static void OnScriptsReloadOrExit();

    size_t GetHandlerCount() const { return m_Handlers.size(); }
    size_t GetActiveCount() const { return m_Active.size(); }
    bool IsActive(const CloudServiceHandler& handler) const;

private:
    using HandlerMap = std::map<int, CloudServiceHandler*, std::less<int>,
                                stl_allocator<std::pair<const int, CloudServiceHandler*>, kMemCloudService>>;
    using ActiveList = std::list<CloudServiceHandler*, stl_allocator<CloudServiceHandler*, kMemCloudService>>;

    void UpdateActiveHandlers();
    void UninitializeForReload();

    HandlerMap m_Handlers;
    ActiveList m_Active;
};

// The manager in slot 20, or null.
CloudWebServicesManager* GetCloudWebServicesManager();
// Class callbacks of the area.
void RegisterCloudClassCallbacks();
