#include "Runtime/Cloud/CloudEvent.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

CloudEvent::CloudEvent(std::string_view text, uint32_t flags) : m_Text(text), m_Flags(flags)
{
}

CloudEvent* CloudEvent::Create(std::string_view text, uint32_t flags)
{
    return NewWithLabel<CloudEvent>(kMemCloudService, text, flags);
}

void CloudEvent::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteWithLabel(this, kMemCloudService);
}
