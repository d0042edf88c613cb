#include "Runtime/GfxDevice/VertexDeclarationCache.h"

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
    for (auto& entry : m_Declarations)
        m_Destroy(m_Owner, entry.second);
    m_Declarations.clear();
}
