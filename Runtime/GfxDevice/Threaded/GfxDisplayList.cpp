#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>

namespace {
const dynamic_array<DisplayListPatch>& PatchesOfKind(const DisplayListPatches& patches, size_t kind)
{
    switch (kind) {
    case 0:
        return patches.floats;
    case 1:
        return patches.vectors;
    case 2:
        return patches.matrices;
    case 3:
        return patches.textures;
    default:
        return patches.buffers;
    }
}

void CopyPatches(dynamic_array<DisplayListPatch>& to, const dynamic_array<DisplayListPatch>& from)
{
    to.set_memory_label(kMemDynamicArray);
    to.assign(from.begin(), from.end());
}
} // namespace

GfxDisplayList::GfxDisplayList(GfxDeviceClient& client, const void* bytes, size_t byteCount,
                               const DisplayListPatches& patches)
    : m_Client(client), m_Bytes(kMemGfxDevice)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_Bytes.assign(first, first + byteCount);
    CopyPatches(m_Patches.floats, patches.floats);
    CopyPatches(m_Patches.vectors, patches.vectors);
    CopyPatches(m_Patches.matrices, patches.matrices);
    CopyPatches(m_Patches.textures, patches.textures);
    CopyPatches(m_Patches.buffers, patches.buffers);
}

GfxDisplayList::~GfxDisplayList()
{
    for (GfxDisplayList* inner : innerLists)
        inner->Release();
}

size_t GfxDisplayList::GetPatchValueBytes() const
{
    size_t bytes = 0;
    for (size_t kind = 0; kind < kDisplayListPatchKinds; ++kind)
        bytes += PatchesOfKind(m_Patches, kind).size() * kDisplayListPatchValueBytes[kind];
    return bytes;
}

void GfxDisplayList::ApplyPatchesFromStream(StreamRingBuffer& stream)
{
    for (size_t kind = 0; kind < kDisplayListPatchKinds; ++kind) {
        const dynamic_array<DisplayListPatch>& patches = PatchesOfKind(m_Patches, kind);
        if (patches.empty())
            continue;
        const size_t valueBytes = kDisplayListPatchValueBytes[kind];
        const auto* values = static_cast<const uint8_t*>(stream.ReserveRead(patches.size() * valueBytes, 4));
        for (size_t index = 0; index < patches.size(); ++index) {
            const size_t offset = size_t(uint32_t(patches[index].offset));
            // Offsets come from this list's own recording; one past its bytes is not written.
            if (offset + valueBytes <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + offset, values + index * valueBytes, valueBytes);
        }
    }
}

namespace {
constexpr int kPatchMatrixFloats = 16;

// One patch's current value, as the recording found it: by name in the sheet or among the built-in values;
// a value found nowhere is 0, the zero vector, the identity or an empty binding.
void ResolvePatchValue(size_t kind, const DisplayListPatch& patch, const ShaderPropertySheet* sheet, uint8_t* out)
{
    const ShaderPropertyLookup* lookup = GetShaderPropertyLookup();
    if (kind == 3) {
        GfxTextureBinding binding = {0, 0, 0};
        ShaderTextureValue texture;
        if (lookup && lookup->FindTexture(nullptr, sheet, patch.name, texture).source != kValueNotFound)
            binding = GfxTextureBinding{patch.bindIndex, patch.samplerIndex, texture.texture};
        std::memcpy(out, &binding, sizeof(binding));
        return;
    }
    if (kind == 4) {
        ComputeBufferID buffer = 0;
        if (!lookup || lookup->FindBuffer(nullptr, sheet, patch.name, buffer).source == kValueNotFound)
            buffer = 0;
        std::memcpy(out, &buffer, sizeof(buffer));
        return;
    }
    static constexpr ShaderValueKind kKinds[3] = {kShaderValueFloat, kShaderValueVector, kShaderValueMatrix};
    float value[kPatchMatrixFloats] = {};
    if (kind == 2)
        value[0] = value[5] = value[10] = value[15] = 1.0f;
    float found[kPatchMatrixFloats];
    std::memcpy(found, value, sizeof(found));
    if (lookup && lookup->FindValue(nullptr, sheet, patch.name, kKinds[kind], found).source != kValueNotFound)
        std::memcpy(value, found, sizeof(value));
    std::memcpy(out, value, kDisplayListPatchValueBytes[kind]);
}
} // namespace

void GfxDisplayList::WritePatchValues(StreamRingBuffer& stream, const ShaderPropertySheet* sheet) const
{
    for (size_t kind = 0; kind < kDisplayListPatchKinds; ++kind) {
        const dynamic_array<DisplayListPatch>& patches = PatchesOfKind(m_Patches, kind);
        if (patches.empty())
            continue;
        const size_t valueBytes = kDisplayListPatchValueBytes[kind];
        auto* values = static_cast<uint8_t*>(stream.ReserveWrite(patches.size() * valueBytes, 4));
        for (size_t index = 0; index < patches.size(); ++index) {
            uint8_t* value = values + index * valueBytes;
            const size_t offset = size_t(uint32_t(patches[index].offset));
            // Without a sheet (the replay that ends a recording) the values are the ones just recorded.
            if (sheet)
                ResolvePatchValue(kind, patches[index], sheet, value);
            else if (offset + valueBytes <= m_Bytes.size())
                std::memcpy(value, m_Bytes.data() + offset, valueBytes);
            else
                std::memset(value, 0, valueBytes);
        }
    }
}

void GfxDisplayList::ApplyPatchesInPlace(const ShaderPropertySheet* sheet)
{
    if (!sheet)
        return;
    for (size_t kind = 0; kind < kDisplayListPatchKinds; ++kind) {
        const size_t valueBytes = kDisplayListPatchValueBytes[kind];
        for (const DisplayListPatch& patch : PatchesOfKind(m_Patches, kind)) {
            const size_t offset = size_t(uint32_t(patch.offset));
            if (offset + valueBytes <= m_Bytes.size())
                ResolvePatchValue(kind, patch, sheet, m_Bytes.data() + offset);
        }
    }
}

void GfxDisplayList::Call(const ShaderPropertySheet* globalProperties)
{
    m_Client.CallDisplayList(*this, globalProperties);
}
