#pragma once

#include <cstddef>
#include <cstdint>

// A companion resource file of a serialized file, read whole into memory when the file is opened. A file
// that cannot be read leaves an empty image.
class ResourceImage
{
public:
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};
