#include "Runtime/SerializedFile/ResourceImage.h"

#include "Runtime/Files/File.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

ResourceImage::ResourceImage(const char* path)
{
    File file;
    if (!file.Open(path, kFileOpenRead))
        return;
    const uint64_t size = file.GetSize();
    if (size > SIZE_MAX / 2)
        return;
    m_Data = static_cast<uint8_t*>(AllocateWithOptions(size == 0 ? 1 : static_cast<size_t>(size), 16, kMemResource,
                                                       kMemoryOptionsReturnNullOnFailure, "", __LINE__));
    if (!m_Data)
        return;
    // A short read keeps only what arrived.
    m_Size = static_cast<size_t>(file.ReadAt(0, size, m_Data));
}

ResourceImage::~ResourceImage()
{
    if (m_Data)
        FreeWithLabel(m_Data, kMemResource);
}
