#pragma once

#include "Platform/D3D11/D3D11Objects.h"

#include <cstdint>
#include <vector>

// The device's one set of constant buffers. A buffer is the pair (property name, byte size): every program that
// declares it shares one API buffer and one CPU copy. Writes only mark a buffer dirty; uploads and binds happen
// in UpdateBuffers, and only where something changed.
class ConstantBuffersD3D11
{
public:
    // Stages as the programs number them: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain (0 unused).
    static constexpr int kStageCount = 6;
    static constexpr int kSlotCount = 16;

    ConstantBuffersD3D11() = default;
    ~ConstantBuffersD3D11() { Clear(); }
    ConstantBuffersD3D11(const ConstantBuffersD3D11&) = delete;
    ConstantBuffersD3D11& operator=(const ConstantBuffersD3D11&) = delete;

    static uint32_t MakeKey(int name, int size) { return uint32_t(name) | (uint32_t(size) << 16); }

    // Index of the buffer, stable for the set's life; -1 when the name does not fit in 16 bits or the size is
    // not in 1..65535 (the key could not tell such buffers apart).
    int FindOrCreate(int name, int size);
    // Records the slot of an existing buffer for the stage (slot < 0 records nothing); -1 when there is none.
    int SetBinding(int name, int stage, int slot, int size);
    void ResetBinds(int stage);
    // Copies bytes into the CPU copy and marks it dirty only when they differ. Writes past the end of the
    // buffer and unknown keys or indices are ignored.
    void SetData(uint32_t key, int offset, const void* bytes, int length);
    void SetDataAt(int index, int offset, const void* bytes, int length);
    // Uploads dirty buffers that some stage uses and binds them where the slot holds another buffer.
    void UpdateBuffers(ID3D11DeviceContext* context);
    // Forgets what the device has bound, so that the next update binds every used buffer again.
    void InvalidateState();
    void Clear();

    int GetCount() const { return int(m_Buffers.size()); }
    ID3D11Buffer* GetBuffer(int index) const { return m_Buffers[index].buffer; }
    bool IsDirty(int index) const { return m_Buffers[index].dirty; }
    const uint8_t* GetData(int index) const { return m_Buffers[index].data.data(); }
    int GetBindSlot(int index, int stage) const { return m_Buffers[index].bindSlots[stage]; }

private:
    struct Entry
    {
        int bindSlots[kStageCount];
        uint32_t stageMask;
        bool dirty;
        std::vector<uint8_t> data;
        ID3D11Buffer* buffer;
    };
    int Find(uint32_t key) const;

    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Buffers;
    ID3D11Buffer* m_Bound[kStageCount][kSlotCount] = {};
};
