#pragma once

#include <cstdint>

// Immutable shared text. A counted text has a 32-bit header right before its characters: the reference
// count in the low 16 bits and the memory label of the buffer in the high 16 bits. A text that is one of
// the common names points into the common-string block and is never counted or freed, so copying it is free.
// Counts change atomically: copies may be made and released on different threads.
class RefCountedString
{
public:
    RefCountedString() = default;
    RefCountedString(const RefCountedString& other) { Assign(other); }
    RefCountedString& operator=(const RefCountedString& other)
    {
        Assign(other);
        return *this;
    }
    ~RefCountedString() { Release(); }

    // Points to the common name equal to the text, else to a new counted copy on the label (at most 16 bits).
    void Set(const char* text, int label);
    // Shares other's text.
    void Assign(const RefCountedString& other);
    // Drops this reference (freeing the buffer with the last one); the text becomes null.
    void Release();
    // Release, then the shared empty text.
    void Clear();

    // Null when there is no text.
    const char* GetText() const { return m_Text; }
    // Empty text for null, so callers can print it directly.
    const char* c_str() const { return m_Text ? m_Text : ""; }
    // References of a counted text; 0 for null and for a common name.
    int GetRefCount() const;
    // Label of a counted text's buffer; -1 for null and for a common name.
    int GetMemoryLabel() const;

private:
    bool IsCounted() const;
    uint32_t* Header() const;

    const char* m_Text = nullptr;
};
