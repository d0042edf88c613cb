#pragma once

#include <cstdint>

class GfxBufferList;

enum GfxBufferKind
{
    kGfxBufferVertex = 0,
    kGfxBufferIndex = 1,
};

enum GfxBufferUsage
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
    kGfxBufferUsageStream = 2,
    kGfxBufferUsageStreamOutput = 3,
};

// A vertex or index buffer; back-ends derive their buffer objects from it. The device links every live buffer
// into the list of its kind so that device or context loss can release them.
class GfxBuffer
{
public:
    explicit GfxBuffer(GfxBufferKind kind) : m_Kind(kind) {}
    virtual ~GfxBuffer() = default;
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    virtual bool NeedsRecreation() const { return false; }
    // Drops the API object (device loss); the record stays.
    virtual void Release() {}

    GfxBufferKind GetKind() const { return m_Kind; }
    int GetUsage() const { return m_Usage; }
    int GetMode() const { return m_Mode; }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    void SetUsage(int usage) { m_Usage = usage; }
    void SetMode(int mode) { m_Mode = mode; }
    void SetBufferSize(uint32_t size) { m_BufferSize = size; }

    bool IsInList() const { return m_List != nullptr; }

private:
    friend class GfxBufferList;

    GfxBufferList* m_List = nullptr;
    GfxBuffer* m_Prev = nullptr;
    GfxBuffer* m_Next = nullptr;
    GfxBufferKind m_Kind;
    int m_Usage = kGfxBufferUsageStatic;
    int m_Mode = 0;
    uint32_t m_BufferSize = 0;
};

// Intrusive list of live buffers: adding and removing take no memory.
class GfxBufferList
{
public:
    GfxBufferList() = default;
    GfxBufferList(const GfxBufferList&) = delete;
    GfxBufferList& operator=(const GfxBufferList&) = delete;
    ~GfxBufferList() { Clear(); }

    void Add(GfxBuffer& buffer);
    void Remove(GfxBuffer& buffer);
    // Unlinks every buffer (they stay alive: their owners delete them).
    void Clear();
    int Count() const;

    template <typename Function> void ForEach(Function function)
    {
        for (GfxBuffer* buffer = m_First; buffer;) {
            GfxBuffer* next = buffer->m_Next;
            function(*buffer);
            buffer = next;
        }
    }

private:
    GfxBuffer* m_First = nullptr;
};
