#include "Platform/Win32/Clipboard.h"

#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <string>
#include <vector>

namespace {
std::u16string& ClipboardUnicodeText()
{
    static std::u16string text;
    return text;
}
} // namespace

void SetClipboardText(std::string_view utf8)
{
    // One unit per byte and the terminator always suffice.
    EngineString zeroTerminated(utf8);
    std::vector<char16_t> block(utf8.size() + 1);
    size_t written = ConvertUTF8ToWideBuffer(zeroTerminated.c_str(), block.data(), block.size());
    ClipboardUnicodeText().assign(block.data(), written > 0 ? written - 1 : 0);
}

EngineString GetClipboardText()
{
    EngineString text;
    const std::u16string& stored = ClipboardUnicodeText();
    ConvertWideToNarrow(stored.data(), stored.size(), text, kCodePageUTF8);
    return text;
}
