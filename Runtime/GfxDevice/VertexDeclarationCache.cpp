#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_DestroyGeneration{0};
} // namespace

uint32_t VertexDeclarationCache::GetDestroyGeneration()
{
    return g_DestroyGeneration.load(std::memory_order_acquire);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsLayout& layout)
{
    auto found = m_Declarations.find(layout);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = m_Create(m_Owner, layout);
    if (declaration)
        m_Declarations.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    if (m_Declarations.empty())
        return;
    g_DestroyGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (auto& entry : m_Declarations)
        m_Destroy(m_Owner, entry.second);
    m_Declarations.clear();
}
