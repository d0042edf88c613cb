#include "Platform/Win32/FileVersionInfo.h"

#include <algorithm>

namespace {
bool GiveEmptyText(char16_t* buffer, size_t capacity)
{
    if (buffer)
        std::fill(buffer, buffer + capacity, u'\0');
    return false;
}
} // namespace

FileVersionInfo::FileVersionInfo(const char16_t* fileName)
{
    for (size_t i = 0; fileName && fileName[i] != 0 && i + 1 < kMaxFileNameLength; ++i)
        m_FileName[i] = fileName[i];
}

bool FileVersionInfo::GetCompanyName(char16_t* buffer, size_t capacity) const
{
    return GiveEmptyText(buffer, capacity);
}

bool FileVersionInfo::GetProductName(char16_t* buffer, size_t capacity) const
{
    return GiveEmptyText(buffer, capacity);
}

bool FileVersionInfo::GetFileDescription(char16_t* buffer, size_t capacity) const
{
    return GiveEmptyText(buffer, capacity);
}
