#pragma once

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Network/WWW.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct curl_slist;
typedef void CURL;

// One HTTP(S) download over libcurl on a transfer thread ("WWWCurl", kept between downloads): the body grows in
// one buffer, the response header text is kept, and progress, ETA and an error from the status line are derived
// while it runs. Redirects are followed here, one libcurl transfer each: 301, 302 and 303 as a GET without the body
// and its headers, 307 and 308 with the body again; "Authorization" and "Cookie" go only to the first URL's origin.
class WWWCurl : public WWW
{
public:
    // A Content-Length reserves at most this much at once; larger bodies grow as their bytes arrive.
    static constexpr uint32_t kMaxPresize = 16u << 20;
    // Response header text beyond this ends the transfer.
    static constexpr size_t kMaxHeaderBytes = 256u << 10;
    // Redirects followed before the transfer stops.
    static constexpr long kMaxRedirects = 32;

    // Starts at once unless the request is malformed (then the error is set and no thread runs): a body pointer and
    // length that disagree, or a request header that could end its line (a CR, an LF or a NUL) or whose name is no
    // token. The body's framing is the engine's: a "Content-Length" or "Transfer-Encoding" given is not sent.
    WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
            const Hash128& cacheVersion, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override { return m_Data; }
    uint32_t GetSize() override;
    uint32_t GetPartialSize() const override { return m_Size; }
    double GetETA() const override;
    void LockPartialData() override { m_DataLock.Lock(); }
    void UnlockPartialData() override { m_DataLock.Unlock(); }
    void Cancel() override;
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    float GetUploadProgress() const override { return m_UploadProgress.load(std::memory_order_acquire); }
    std::string GetError() const override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool HasDownloadedOK() const override;
    void BlockUntilDone() override;
    Type GetType() const override { return kTypeCurl; }
    void SetThreadPriority(int priority) override;
    bool IsDoneLocally() const override { return m_Ended.load(std::memory_order_acquire); }

    // False while the response being received is a redirect that is followed: its page is not the download's.
    bool IsKeepingBody() const;

    // libcurl's result of the transfer; -1 when the request could not be made, 0 before the end.
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetExpectedLength() const { return m_ExpectedLength; }

    // The transfer's callbacks, public for the fuzz target that feeds them without a connection.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, long long downloadTotal, long long downloaded, long long uploadTotal,
                                long long uploaded);
    // Moves the body's read position (libcurl sends the body again when it retries); only from the start.
    static int SeekCallback(void* self, long long offset, int origin);

    // Makes a download that runs nothing (with the body, when given): the fuzz target and tests drive its
    // callbacks directly.
    static WWWCurl* CreateIdle(const char* url, const void* postData = nullptr, int postLength = -1);

protected:
    ~WWWCurl() override;

private:
    struct IdleTag
    {
    };
    WWWCurl(IdleTag, const char* url);

    static void TransferThread(void* self, Thread& runner);
    void Transfer();
    void FailAtCreation(const char* error);
    void SetUpTransfer(CURL* curl);
    // One transfer of the redirect chain; libcurl's result.
    int PerformHop(CURL* curl, const std::string& url, bool withBody, bool withCredentials);
    bool FindNextHop(CURL* curl, const std::string& url, std::string& next, std::string& failure);
    bool Append(const char* bytes, size_t count);
    void StoreBodyProgressLocked();
    bool Reserve(uint64_t capacity);
    void CheckStatusLine(const std::string& line);
    void TrackHop(const std::string& line);
    void MarkEnded();

    uint32_t m_Capacity = 0;
    curl_slist* m_HeaderList = nullptr;
    mutable Mutex m_DataLock;
    uint32_t m_Size = 0;
    uint8_t* m_Data = nullptr;
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    uint32_t m_ExpectedLength = 0;
    std::atomic<double> m_ETA;
    double m_StartTime;
    std::vector<uint8_t> m_PostData;
    int m_PostLength = -1;
    uint32_t m_PostPosition = 0;
    WWWHeaders m_Headers;
    // Whether the transfer was handed to a thread (it ends by itself then, and the destructor waits for that).
    bool m_TransferQueued = false;
    // The thread running the transfer, null before and after: a priority set meanwhile goes to it.
    Mutex m_RunnerLock;
    Thread* m_Runner = nullptr;
    std::string m_Url;
    std::atomic<int> m_Result{0};
    char m_ErrorBuffer[256] = {};
    // libcurl's text, copied once the transfer ended (the buffer belongs to the thread while it runs).
    std::string m_TransferError;
    size_t m_HeaderBytes = 0;
    // The response being received: its status and its "Location" (a redirect that is followed keeps its body out
    // of the data). Transfer thread only.
    long m_HopStatus = 0;
    std::string m_HopLocation;
    bool m_StatusChecked = false;
    std::string m_FirstLine;
    std::atomic<bool> m_Ended{false};
    std::mutex m_EndLock;
    std::condition_variable m_EndSignal;
};
