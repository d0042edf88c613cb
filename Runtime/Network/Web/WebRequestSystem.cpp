#include "Runtime/Network/Web/WebRequestSystem.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/Web/DownloadHandlerScript.h"
#include "Runtime/Network/Web/WebRequest.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
constexpr unsigned int kWebRequestWorkers = 16;

std::atomic<bool> g_WebSystemInitialized{false};
JobScheduler* g_WebRequestQueue = nullptr;
std::mutex g_WebListsLock;
std::vector<OrbelWebRequest*> g_LiveRequests;
std::vector<DownloadHandlerScript*> g_ScriptHandlers;
std::atomic<int> g_RequestsInFlight{0};

struct MainThreadWait
{
    void (*function)(void*);
    void* argument;
    Semaphore done;
};

void RunWaitedCall(void* record)
{
    MainThreadWait* wait = static_cast<MainThreadWait*>(record);
    wait->function(wait->argument);
    wait->done.Signal();
}
} // namespace

bool InitializeWebRequestSystem()
{
    if (g_WebSystemInitialized.load())
        return true;
    RetainCurlUser(kCurlStartAtFirstTransfer);
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&CreateWebRequestJobQueue);
    if (!EngineEventCallbacks::Get().graphicsInitialized.Register(&CreateWebRequestJobQueue))
        ORBEL_ERROR("Callback registration failed. Increase kMaxCallback.");
    g_WebSystemInitialized.store(true);
    return true;
}

void CreateWebRequestJobQueue()
{
    if (g_WebRequestQueue)
        return;
    // Its 16 threads start with the first request: most games never send one.
    g_WebRequestQueue = new JobScheduler(kWebRequestWorkers, 0, 2, "OrbelWebRequestJobs", "Worker Thread",
                                         JobScheduler::kStartWorkersAtFirstJob);
    g_WebRequestQueue->SetWorkerPriority(kNormalPriority);
}

void CleanupWebRequestSystem()
{
    if (!g_WebSystemInitialized.load())
        return;
    {
        std::lock_guard<std::mutex> lock(g_WebListsLock);
        for (OrbelWebRequest* request : g_LiveRequests)
            if (request->GetState() == OrbelWebRequest::kStateSent)
                request->Abort();
        // A worker that waits for room in a scripted handler's ring must not wait for ever.
        for (DownloadHandlerScript* handler : g_ScriptHandlers)
            handler->Stop();
    }
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&CreateWebRequestJobQueue);
    // Finishing jobs hand their completion to the main thread and wait for it: run those calls while they drain.
    while (g_RequestsInFlight.load() > 0) {
        MainThreadCallQueue::Process();
        Thread::Sleep(0.001);
    }
    if (g_WebRequestQueue) {
        g_WebRequestQueue->Shutdown(JobScheduler::kQuitWhenIdle);
        delete g_WebRequestQueue;
        g_WebRequestQueue = nullptr;
    }
    ReleaseCurlUser();
    g_WebSystemInitialized.store(false);
}

bool IsWebRequestSystemInitialized()
{
    return g_WebSystemInitialized.load();
}

JobScheduler* GetWebRequestJobQueue()
{
    return g_WebRequestQueue;
}

void WebRequestEarlyUpdate()
{
    std::vector<DownloadHandlerScript*> handlers;
    {
        std::lock_guard<std::mutex> lock(g_WebListsLock);
        handlers = g_ScriptHandlers;
        for (DownloadHandlerScript* handler : handlers)
            handler->Retain();
    }
    for (DownloadHandlerScript* handler : handlers) {
        if (handler->Deliver())
            RemoveScriptDownloadHandler(handler);
        handler->Release();
    }
}

void AddScriptDownloadHandler(DownloadHandlerScript* handler)
{
    std::lock_guard<std::mutex> lock(g_WebListsLock);
    if (std::find(g_ScriptHandlers.begin(), g_ScriptHandlers.end(), handler) == g_ScriptHandlers.end())
        g_ScriptHandlers.push_back(handler);
}

void RemoveScriptDownloadHandler(DownloadHandlerScript* handler)
{
    std::lock_guard<std::mutex> lock(g_WebListsLock);
    g_ScriptHandlers.erase(std::remove(g_ScriptHandlers.begin(), g_ScriptHandlers.end(), handler),
                           g_ScriptHandlers.end());
}

void AddLiveWebRequest(OrbelWebRequest* request)
{
    std::lock_guard<std::mutex> lock(g_WebListsLock);
    g_LiveRequests.push_back(request);
}

void RemoveLiveWebRequest(OrbelWebRequest* request)
{
    std::lock_guard<std::mutex> lock(g_WebListsLock);
    g_LiveRequests.erase(std::remove(g_LiveRequests.begin(), g_LiveRequests.end(), request), g_LiveRequests.end());
}

int GetWebRequestsInFlight()
{
    return g_RequestsInFlight.load();
}

void BeginWebRequestJob()
{
    g_RequestsInFlight.fetch_add(1);
}

void EndWebRequestJob()
{
    g_RequestsInFlight.fetch_sub(1);
}

void RunOnMainThreadAndWait(void (*function)(void*), void* argument)
{
    if (IsMainThread()) {
        function(argument);
        return;
    }
    MainThreadWait wait{function, argument, {}};
    MainThreadCallQueue::Post(&RunWaitedCall, &wait);
    wait.done.WaitForSignal();
}
