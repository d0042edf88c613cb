#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The stream that turns a download's bytes into an asset bundle while they arrive. The bundle loader provides the
// streams through a factory; without one, downloads keep bundles as plain bytes. A stream is created with no
// reference: the download that keeps it adds the first.
class WWWBundleStream
{
public:
    WWWBundleStream() = default;
    WWWBundleStream(const WWWBundleStream&) = delete;
    WWWBundleStream& operator=(const WWWBundleStream&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    virtual void SetPriority(int priority) = 0;
    // Hands on received bytes; with final the stream finishes its bundle. Called on the transfer thread.
    virtual void Feed(const uint8_t* bytes, size_t count, bool final) = 0;
    virtual bool HasFailed() const = 0;
    virtual std::string GetError() const = 0;
    virtual bool IsStoredInCache() const = 0;
    // The bundle's whole size when its header told it, else 0.
    virtual uint32_t GetExpectedSize() const = 0;
    // The final bytes were fed and the bundle is built.
    virtual bool HasReceivedFinalData() const = 0;
    // Failed, or complete after the final data.
    virtual bool IsDone() const = 0;
    // Marks the stream complete once the final data were fed; the caller has waited for that.
    virtual void Complete() = 0;

protected:
    virtual ~WWWBundleStream() = default;

private:
    std::atomic<int> m_RefCount{0};
};

using WWWBundleStreamFactory = WWWBundleStream* (*)(const char* url, const Hash128& cacheVersion, uint32_t crc,
                                                    bool cached);

// Installed by the bundle loader; null removes it.
void SetWWWBundleStreamFactory(WWWBundleStreamFactory factory);
WWWBundleStreamFactory GetWWWBundleStreamFactory();

// True when the data begin with one of the container signatures "OrbelFS", "OrbelWeb", "OrbelRaw",
// "OrbelArchive" (with its terminating zero, as the containers store it).
bool IsArchiveSignature(const uint8_t* data, size_t size);
