#pragma once

class DownloadHandlerScript;
class JobScheduler;
class OrbelWebRequest;

// The process-wide side of web requests: the libcurl user the system holds, the job queue of 16 workers that runs
// sent requests, the list of live requests and of scripted download handlers.

// Module start: takes the system's libcurl user and marks the system ready; the job queue follows when graphics
// initialise. False when libcurl cannot be initialised.
bool InitializeWebRequestSystem();
// Creates the job queue once ("OrbelWebRequestJobs", 16 workers of normal priority).
void CreateWebRequestJobQueue();
// Aborts every sent request and lets the workers drain, running the main thread's queued calls meanwhile (their
// completions wait for the main thread), then stops the queue and drops the libcurl user.
void CleanupWebRequestSystem();
bool IsWebRequestSystemInitialized();
JobScheduler* GetWebRequestJobQueue();

// Once per frame: delivers the scripted handlers' data.
void WebRequestEarlyUpdate();

void AddScriptDownloadHandler(DownloadHandlerScript* handler);
void RemoveScriptDownloadHandler(DownloadHandlerScript* handler);

void AddLiveWebRequest(OrbelWebRequest* request);
void RemoveLiveWebRequest(OrbelWebRequest* request);
// Requests sent and not yet finished by their job.
int GetWebRequestsInFlight();
void BeginWebRequestJob();
void EndWebRequestJob();

// Runs the call on the main thread and waits for it (at once when called there).
void RunOnMainThreadAndWait(void (*function)(void*), void* argument);
