#pragma once

#include "Runtime/Network/WWW.h"

#include <string>

// A bundle download of a given version through the bundle cache. There is no bundle cache yet: the bundle is
// fetched directly by an inner HTTP download, and its data are readable only as a bundle.
class WWWCached : public WWW
{
public:
    WWWCached(const char* url, const Hash128& cacheVersion, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override;
    uint32_t GetSize() override;
    uint32_t GetPartialSize() const override;
    double GetETA() const override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override { return 0.0f; }
    std::string GetError() const override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool HasDownloadedOK() const override;
    void BlockUntilDone() override;
    Type GetType() const override { return kTypeCached; }
    void SetThreadPriority(int priority) override;
    bool IsDoneLocally() const override;

    // The inner download that fetches the bundle (null once the wrapper failed before starting one).
    WWW* GetInnerDownload() const { return m_Inner; }

protected:
    ~WWWCached() override;

private:
    std::string m_Url;
    WWW* m_Inner = nullptr;
};
