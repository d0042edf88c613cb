#include "Runtime/GfxDevice/GLES/ConstantBuffersGLES.h"

#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsValidConstantBufferKey(int name, int size)
{
    return name >= 0 && name <= 0xFFFF && size > 0 && size <= 0xFFFF;
}
} // namespace

int GLConstantBufferList::Find(uint32_t key) const
{
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), key);
    return found == m_Keys.end() ? -1 : int(found - m_Keys.begin());
}

void GLConstantBufferList::AddBuffer(int name, int size)
{
    if (!IsValidConstantBufferKey(name, size))
        return;
    const uint32_t key = MakeKey(name, size);
    if (Find(key) >= 0)
        return;
    Entry entry{};
    entry.shadow.assign(size_t(size), 0);
    entry.binding = -1;
    entry.dirty = true;
    entry.buffer = GetGLBufferPool().GetBuffer(size_t(size), kConstantBufferUsage, false);
    m_Entries.push_back(std::move(entry));
    m_Keys.push_back(key);
}

int GLConstantBufferList::FindBuffer(int name, int binding, int size)
{
    if (!IsValidConstantBufferKey(name, size))
        return -1;
    const int index = Find(MakeKey(name, size));
    if (index >= 0 && binding >= 0)
        m_Entries[index].binding = binding;
    return index;
}

void GLConstantBufferList::SetData(int entry, int offset, const void* data, int size)
{
    if (entry < 0 || entry >= int(m_Entries.size()) || offset < 0 || size <= 0 || data == nullptr)
        return;
    Entry& target = m_Entries[entry];
    if (size_t(offset) + size_t(size) > target.shadow.size())
        return;
    uint8_t* bytes = target.shadow.data() + offset;
    if (std::memcmp(bytes, data, size_t(size)) == 0)
        return;
    std::memcpy(bytes, data, size_t(size));
    target.dirty = true;
}

void GLConstantBufferList::UpdateAndBind()
{
    GLApi& api = *GetCurrentGLApi();
    for (Entry& entry : m_Entries) {
        if (entry.dirty) {
            // The GPU may still read the old contents: write into another buffer instead of stalling.
            if (entry.buffer->IsInFlight()) {
                entry.buffer->Release();
                entry.buffer = GetGLBufferPool().GetBuffer(entry.shadow.size(), kConstantBufferUsage, false);
            }
            entry.buffer->Upload(0, entry.shadow.size(), entry.shadow.data());
            entry.dirty = false;
        }
        if (entry.binding >= 0)
            api.BindUniformBufferBase(entry.binding, entry.buffer->GetGLName());
    }
}

void GLConstantBufferList::MarkUsed()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr && entry.binding >= 0)
            entry.buffer->RecordUse();
}

void GLConstantBufferList::Clear()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    m_Entries.clear();
    m_Keys.clear();
}
