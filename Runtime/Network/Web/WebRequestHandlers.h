#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Mono/MonoTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Object;

// Handlers share the managed object's handle and a reference count: the managed side holds one, and a request
// holds one for each handler it uses.
class WebHandlerBase
{
public:
    WebHandlerBase() = default;
    WebHandlerBase(const WebHandlerBase&) = delete;
    WebHandlerBase& operator=(const WebHandlerBase&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The garbage-collector handle of the managed handler (0 for none); the bindings own it.
    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    void SetManagedHandle(uint32_t handle) { m_ManagedHandle = handle; }

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(MonoObject* /*object*/) {}

protected:
    virtual ~WebHandlerBase() = default;

private:
    std::atomic<int> m_RefCount{1};
    uint32_t m_ManagedHandle = 0;
};

// The body source of a request.
class UploadHandler : public WebHandlerBase
{
public:
    virtual void Rewind() = 0;
    // Bytes written into the buffer, or -1 when there is nothing to read from.
    virtual long Read(char* buffer, size_t size, size_t count) = 0;
    virtual uint32_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;

    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const std::string& type) { m_ContentType = type; }

private:
    std::string m_ContentType;
};

// A body copied at creation (or none: an empty body).
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const uint8_t* data, size_t size);

    void Rewind() override { m_Position.store(0); }
    long Read(char* buffer, size_t size, size_t count) override;
    uint32_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Payload.data(); }
    uint32_t GetBytesSent() const override { return m_Position.load(); }
    float GetProgress() const override;
    uint32_t GetPayloadSize() const { return static_cast<uint32_t>(m_Payload.size()); }

private:
    std::vector<uint8_t> m_Payload;
    std::atomic<uint32_t> m_Position{0};
};

// The sink of a response body. Bytes arrive on a worker; getters run on the main thread.
class DownloadHandler : public WebHandlerBase
{
public:
    enum PrepareResult : int
    {
        kPrepareContinue = 0,
        kPrepareNoTransfer = 1,
    };

    // The count taken; any other answer than count stops the transfer.
    virtual size_t ReceiveData(const uint8_t* data, size_t count) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void CompleteContent() = 0;
    virtual uint32_t GetContentLength() const = 0;
    virtual uint32_t GetDataSize() const = 0;
    virtual float GetProgress() const = 0;
    virtual int PrepareForTransfer() { return kPrepareContinue; }
    virtual void OnAbort() {}
    virtual bool IsBusy() const { return false; }

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    uint32_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_relaxed); }

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddBytesReceived(size_t count) { m_BytesReceived.fetch_add(static_cast<uint32_t>(count)); }

private:
    std::atomic<bool> m_Done{false};
    std::atomic<uint32_t> m_BytesReceived{0};
};

// Keeps the body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // An announced length reserves at most this much at once; the body grows past it as it arrives.
    static constexpr uint64_t kMaxPresize = 16u << 20;

    DownloadHandlerBuffer();

    size_t ReceiveData(const uint8_t* data, size_t count) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override { SetDone(); }
    uint32_t GetContentLength() const override;
    uint32_t GetDataSize() const override;
    float GetProgress() const override;

    // A copy of the kept bytes (the worker may still append).
    std::vector<uint8_t> CopyData() const;

protected:
    mutable Mutex m_Lock;
    dynamic_array<uint8_t> m_Data;
    uint32_t m_AnnouncedLength = 0;
};

// Decodes the body into a texture when the request completes.
class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    // Makes the texture from image bytes on the main thread; null when the bytes are no image.
    using TextureFactory = Object* (*)(const uint8_t* bytes, size_t size, bool nonReadable);
    static void SetTextureFactory(TextureFactory factory);

    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}

    void CompleteContent() override;
    // The texture's instance ID, 0 for none.
    int GetTextureInstanceID() const { return m_TextureID.load(); }

private:
    bool m_NonReadable;
    std::atomic<int> m_TextureID{0};
};
