#include "Runtime/Loading/LoadingServices.h"

namespace {
AsyncUploadManager g_AsyncUploadManager;
std::atomic<const LoadingThreadScripting*> g_LoadingThreadScripting{nullptr};
} // namespace

AsyncUploadManager& GetAsyncUploadManager()
{
    return g_AsyncUploadManager;
}

SubstanceSystem* GetSubstanceSystem()
{
    return nullptr;
}

void SetLoadingThreadScripting(const LoadingThreadScripting* scripting)
{
    g_LoadingThreadScripting.store(scripting, std::memory_order_release);
}

const LoadingThreadScripting* GetLoadingThreadScripting()
{
    return g_LoadingThreadScripting.load(std::memory_order_acquire);
}
