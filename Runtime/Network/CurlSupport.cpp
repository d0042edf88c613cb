#include "Runtime/Network/CurlSupport.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <openssl/crypto.h>
#include <vector>

namespace {
std::mutex g_CurlUsersLock;
std::atomic<int> g_CurlUsers{0};
// Whether libcurl's global initialisation has run (guarded by the users' lock).
bool g_CurlStarted = false;
int g_CurlKeptHandles = 0;
std::atomic<bool> g_NoVerifyWarned{false};

// One mutex per lock the TLS library asks for. OpenSSL 3 locks itself: it asks for one and never calls the
// callback, so installing it changes nothing there; older libraries get real locks.
std::vector<Mutex*>* g_TlsLocks = nullptr;

[[maybe_unused]] void TlsLockingCallback(int mode, int lockNumber, const char* /*file*/, int /*line*/)
{
    if (!g_TlsLocks || lockNumber < 0 || static_cast<size_t>(lockNumber) >= g_TlsLocks->size())
        return;
    Mutex* lock = (*g_TlsLocks)[static_cast<size_t>(lockNumber)];
    if (mode & 1)
        lock->Lock();
    else
        lock->Unlock();
}

void CreateTlsLocks(void*)
{
    if (g_TlsLocks)
        return;
    const int count = CRYPTO_num_locks();
    g_TlsLocks = new std::vector<Mutex*>();
    for (int index = 0; index < count; ++index)
        g_TlsLocks->push_back(new Mutex());
    CRYPTO_set_locking_callback(&TlsLockingCallback);
}

void DestroyTlsLocks(void*)
{
    if (!g_TlsLocks)
        return;
    CRYPTO_set_locking_callback(nullptr);
    for (Mutex* lock : *g_TlsLocks)
        delete lock;
    delete g_TlsLocks;
    g_TlsLocks = nullptr;
}

StartupRegistrar g_TlsLockRegistration(&CreateTlsLocks, &DestroyTlsLocks);
} // namespace

bool RetainCurlUser(CurlStart start)
{
    std::lock_guard<std::mutex> lock(g_CurlUsersLock);
    if (start == kCurlStartNow && !g_CurlStarted) {
        if (curl_global_init(CURL_GLOBAL_SSL) != CURLE_OK) {
            ORBEL_ERROR("Unable to initialize curl");
            return false;
        }
        g_CurlStarted = true;
    }
    g_CurlUsers.fetch_add(1);
    return true;
}

void ReleaseCurlUser()
{
    std::lock_guard<std::mutex> lock(g_CurlUsersLock);
    if (g_CurlUsers.load() <= 0)
        return;
    if (g_CurlUsers.fetch_sub(1) == 1 && g_CurlStarted && g_CurlKeptHandles == 0) {
        curl_global_cleanup();
        g_CurlStarted = false;
    }
}

void RetainCurlKeptHandle()
{
    std::lock_guard<std::mutex> lock(g_CurlUsersLock);
    ++g_CurlKeptHandles;
}

void ReleaseCurlKeptHandle()
{
    std::lock_guard<std::mutex> lock(g_CurlUsersLock);
    if (g_CurlKeptHandles <= 0)
        return;
    if (--g_CurlKeptHandles == 0 && g_CurlUsers.load() == 0 && g_CurlStarted) {
        curl_global_cleanup();
        g_CurlStarted = false;
    }
}

bool IsCurlStarted()
{
    std::lock_guard<std::mutex> lock(g_CurlUsersLock);
    return g_CurlStarted;
}

int GetCurlUserCount()
{
    return g_CurlUsers.load();
}

void ApplyTlsPeerChecks(CURL* handle)
{
    const char* noVerify = std::getenv("ORBEL_TLS_NO_VERIFY");
    if (noVerify && std::strcmp(noVerify, "1") == 0) {
        if (!g_NoVerifyWarned.exchange(true))
            ORBEL_WARNING("ORBEL_TLS_NO_VERIFY=1: TLS peers and host names are not verified");
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const char* bundle = std::getenv("ORBEL_CA_BUNDLE");
    if (bundle && *bundle)
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
}
