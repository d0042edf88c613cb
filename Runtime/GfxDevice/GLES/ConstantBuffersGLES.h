#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DataBufferGLES;

// The device's constant buffers (uniform blocks). A buffer is the pair (name identifier, byte size): CPU copies
// that writes only mark dirty; UpdateAndBind uploads the changed ones into pooled buffers and binds them.
class GLConstantBufferList
{
public:
    GLConstantBufferList() = default;
    ~GLConstantBufferList() { Clear(); }
    GLConstantBufferList(const GLConstantBufferList&) = delete;
    GLConstantBufferList& operator=(const GLConstantBufferList&) = delete;

    static uint32_t MakeKey(int name, int size) { return uint32_t(name) | (uint32_t(size) << 16); }

    // Creates the entry when the key is new. Nothing when the name does not fit in 16 bits or the size is not in
    // 1..65535 (the key could not tell such buffers apart).
    void AddBuffer(int name, int size);
    // The entry index of the key, or -1; a binding of 0 or above is recorded on the entry found.
    int FindBuffer(int name, int binding, int size);
    // Copies and marks dirty only bytes that differ; writes outside the entry are ignored.
    void SetData(int entry, int offset, const void* data, int size);
    void UpdateAndBind();
    void MarkUsed();
    // Releases every buffer to the pool and forgets every entry.
    void Clear();

    int GetCount() const { return int(m_Entries.size()); }
    bool IsDirty(int entry) const { return m_Entries[entry].dirty; }
    int GetBinding(int entry) const { return m_Entries[entry].binding; }
    const DataBufferGLES* GetBuffer(int entry) const { return m_Entries[entry].buffer; }

private:
    struct Entry
    {
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer;
        int binding;
        bool dirty;
    };
    int Find(uint32_t key) const;

    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Entries;
};
