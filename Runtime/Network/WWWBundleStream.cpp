#include "Runtime/Network/WWWBundleStream.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<WWWBundleStreamFactory> g_BundleStreamFactory{nullptr};
}

void SetWWWBundleStreamFactory(WWWBundleStreamFactory factory)
{
    g_BundleStreamFactory.store(factory, std::memory_order_release);
}

WWWBundleStreamFactory GetWWWBundleStreamFactory()
{
    return g_BundleStreamFactory.load(std::memory_order_acquire);
}

bool IsArchiveSignature(const uint8_t* data, size_t size)
{
    static const char* const kSignatures[] = {"OrbelFS", "OrbelWeb", "OrbelRaw", "OrbelArchive"};
    if (!data)
        return false;
    for (const char* signature : kSignatures) {
        const size_t length = std::strlen(signature) + 1;
        if (size >= length && std::memcmp(data, signature, length) == 0)
            return true;
    }
    return false;
}
