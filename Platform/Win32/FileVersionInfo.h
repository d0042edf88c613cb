#pragma once

#include <cstddef>
#include <cstdint>

// The version resource of a module file. Files here carry no such resource, so the record is never loaded:
// the numbers stay 0 and the text getters give empty texts.
class FileVersionInfo
{
public:
    static constexpr size_t kMaxFileNameLength = 1040;

    struct Version
    {
        uint16_t major = 0;
        uint16_t minor = 0;
        uint16_t build = 0;
        uint16_t revision = 0;
    };

    explicit FileVersionInfo(const char16_t* fileName);

    bool IsLoaded() const { return false; }
    const char16_t* GetFileName() const { return m_FileName; }
    Version GetFileVersion() const { return Version(); }
    Version GetProductVersion() const { return Version(); }
    // Zero-fill the buffer of capacity characters; true when a text was copied.
    bool GetCompanyName(char16_t* buffer, size_t capacity) const;
    bool GetProductName(char16_t* buffer, size_t capacity) const;
    bool GetFileDescription(char16_t* buffer, size_t capacity) const;

private:
    char16_t m_FileName[kMaxFileNameLength] = {};
};
