#pragma once

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstdint>
#include <cstring>
#include <map>

// Where one mesh channel lives in the vertex streams; one byte each.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// The layout of all eight mesh channels: the key of a device's vertex declarations.
struct VertexChannelsLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32, "four bytes per channel");

// Layouts order as their 32 bytes compared as unsigned bytes (stream, offset, format, dimension per channel).
inline bool operator<(const VertexChannelsLayout& a, const VertexChannelsLayout& b)
{
    return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
}
inline bool operator==(const VertexChannelsLayout& a, const VertexChannelsLayout& b)
{
    return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) == 0;
}

// Back-end object of one layout.
class VertexDeclaration;

// Per-device cache from layout to declaration. Layouts order as unsigned bytes in memory order.
class VertexDeclarationCache
{
public:
    using CreateFunction = VertexDeclaration* (*)(void* owner, const VertexChannelsLayout& layout);
    using DestroyFunction = void (*)(void* owner, VertexDeclaration* declaration);

    VertexDeclarationCache(void* owner, CreateFunction create, DestroyFunction destroy)
        : m_Owner(owner), m_Create(create), m_Destroy(destroy)
    {
    }
    ~VertexDeclarationCache() { Clear(); }
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The cached declaration, made on a miss; a failed creation is not cached.
    VertexDeclaration* GetVertexDecl(const VertexChannelsLayout& layout);
    // Destroys every declaration and empties the cache.
    void Clear();
    size_t Count() const { return m_Declarations.size(); }
    // Goes up each time any cache destroys declarations (a device reset or going away): whoever keeps
    // declarations beyond one draw drops them when it changes, since the pointers may be freed.
    static uint32_t GetDestroyGeneration();

private:
    void* m_Owner;
    CreateFunction m_Create;
    DestroyFunction m_Destroy;
    std::map<VertexChannelsLayout, VertexDeclaration*> m_Declarations;
};
