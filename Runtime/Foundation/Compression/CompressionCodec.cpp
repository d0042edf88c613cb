#include "Runtime/Foundation/Compression/CompressionCodec.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

void* CompressionCodec::operator new(size_t size, int label) noexcept
{
    return AllocateWithLabel(size, label, 16, "", __LINE__);
}

void CompressionCodec::operator delete(void* block, int label)
{
    FreeWithLabel(block, label);
}

void CompressionCodec::operator delete(CompressionCodec* codec, std::destroying_delete_t)
{
    const int label = codec->m_MemoryLabel;
    codec->~CompressionCodec();
    FreeWithLabel(codec, label);
}
