#include "Runtime/GfxDevice/GfxBuffer.h"

void GfxBufferList::Add(GfxBuffer& buffer)
{
    if (buffer.m_List)
        buffer.m_List->Remove(buffer);
    buffer.m_List = this;
    buffer.m_Prev = nullptr;
    buffer.m_Next = m_First;
    if (m_First)
        m_First->m_Prev = &buffer;
    m_First = &buffer;
}

void GfxBufferList::Remove(GfxBuffer& buffer)
{
    if (buffer.m_List != this)
        return;
    if (buffer.m_Prev)
        buffer.m_Prev->m_Next = buffer.m_Next;
    else
        m_First = buffer.m_Next;
    if (buffer.m_Next)
        buffer.m_Next->m_Prev = buffer.m_Prev;
    buffer.m_List = nullptr;
    buffer.m_Prev = nullptr;
    buffer.m_Next = nullptr;
}

void GfxBufferList::Clear()
{
    while (m_First)
        Remove(*m_First);
}

int GfxBufferList::Count() const
{
    int count = 0;
    for (const GfxBuffer* buffer = m_First; buffer; buffer = buffer->m_Next)
        ++count;
    return count;
}
