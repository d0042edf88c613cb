#include "Runtime/GfxDeviceD3D11/ConstantBuffersD3D11.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"

#include <algorithm>
#include <cstring>

namespace {
void BindConstantBuffer(ID3D11DeviceContext& context, int stage, UINT slot, ID3D11Buffer* buffer)
{
    switch (stage) {
    case 1:
        context.VSSetConstantBuffers(slot, 1, &buffer);
        break;
    case 2:
        context.PSSetConstantBuffers(slot, 1, &buffer);
        break;
    case 3:
        context.GSSetConstantBuffers(slot, 1, &buffer);
        break;
    case 4:
        context.HSSetConstantBuffers(slot, 1, &buffer);
        break;
    default:
        context.DSSetConstantBuffers(slot, 1, &buffer);
        break;
    }
}
} // namespace

int ConstantBuffersD3D11::Find(uint32_t key) const
{
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), key);
    return found == m_Keys.end() ? -1 : int(found - m_Keys.begin());
}

int ConstantBuffersD3D11::FindOrCreate(int name, int size)
{
    if (name < 0 || name > 0xFFFF || size <= 0 || size > 0xFFFF)
        return -1;
    const uint32_t key = MakeKey(name, size);
    if (const int index = Find(key); index >= 0)
        return index;

    Entry entry{};
    std::fill(std::begin(entry.bindSlots), std::end(entry.bindSlots), -1);
    entry.dirty = true;
    entry.data.assign(size_t(size), 0);
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = UINT(size);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    // A failed creation leaves a null buffer: its uploads then fail with the lock message.
    if (ID3D11Device* device = GetD3D11Device();
        device && SUCCEEDED(device->CreateBuffer(&desc, nullptr, &entry.buffer)))
        SetD3D11DebugName(entry.buffer, FormatString("ConstantBuffer-%d-%d", name, size).c_str());
    m_Buffers.push_back(std::move(entry));
    m_Keys.push_back(key);
    return int(m_Buffers.size()) - 1;
}

int ConstantBuffersD3D11::SetBinding(int name, int stage, int slot, int size)
{
    if (stage <= 0 || stage >= kStageCount || size <= 0 || size > 0xFFFF || name < 0 || name > 0xFFFF)
        return -1;
    const int index = Find(MakeKey(name, size));
    if (index >= 0 && slot >= 0 && slot < kSlotCount) {
        m_Buffers[index].bindSlots[stage] = slot;
        m_Buffers[index].stageMask |= 1u << stage;
    }
    return index;
}

void ConstantBuffersD3D11::ResetBinds(int stage)
{
    if (stage <= 0 || stage >= kStageCount)
        return;
    for (Entry& entry : m_Buffers) {
        entry.bindSlots[stage] = -1;
        entry.stageMask &= ~(1u << stage);
    }
}

void ConstantBuffersD3D11::SetData(uint32_t key, int offset, const void* bytes, int length)
{
    SetDataAt(Find(key), offset, bytes, length);
}

void ConstantBuffersD3D11::SetDataAt(int index, int offset, const void* bytes, int length)
{
    if (index < 0 || index >= int(m_Buffers.size()) || offset < 0 || length <= 0)
        return;
    Entry& entry = m_Buffers[index];
    if (size_t(offset) + size_t(length) > entry.data.size())
        return;
    uint8_t* target = entry.data.data() + offset;
    if (std::memcmp(target, bytes, size_t(length)) == 0)
        return;
    std::memcpy(target, bytes, size_t(length));
    entry.dirty = true;
}

void ConstantBuffersD3D11::UpdateBuffers(ID3D11DeviceContext* context)
{
    if (!context)
        return;
    for (Entry& entry : m_Buffers) {
        if (!entry.stageMask)
            continue;
        if (entry.dirty) {
            D3D11_MAPPED_SUBRESOURCE mapped;
            const HRESULT hr =
                entry.buffer ? context->Map(entry.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) : E_INVALIDARG;
            if (FAILED(hr)) {
                PrintToLog("d3d11: failed to lock constant buffer %p of size %i [0x%X].\n",
                           static_cast<void*>(entry.buffer), int(entry.data.size()), unsigned(hr));
            } else {
                std::memcpy(mapped.pData, entry.data.data(), entry.data.size());
                context->Unmap(entry.buffer, 0);
            }
            // A lost upload is not retried until a value changes again.
            entry.dirty = false;
        }
        for (int stage = 1; stage < kStageCount; ++stage) {
            const int slot = entry.bindSlots[stage];
            if (slot < 0 || m_Bound[stage][slot] == entry.buffer)
                continue;
            BindConstantBuffer(*context, stage, UINT(slot), entry.buffer);
            m_Bound[stage][slot] = entry.buffer;
        }
    }
}

void ConstantBuffersD3D11::InvalidateState()
{
    std::memset(m_Bound, 0, sizeof(m_Bound));
}

void ConstantBuffersD3D11::Clear()
{
    InvalidateState();
    for (Entry& entry : m_Buffers)
        SafeRelease(entry.buffer);
    m_Buffers.clear();
    m_Keys.clear();
}
