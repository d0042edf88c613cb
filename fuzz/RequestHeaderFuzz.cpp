// A script's request header, as "name:value" (the name runs to the first colon), through both checks: the web
// request's and the download's. A header either check accepts can neither end its line nor fold it: written as a
// header line it reads back as that one header. The web request's rule is the stricter one on values; names are
// refused, and headers classified, the same whatever their ASCII case.
#include "Runtime/Network/Web/WebRequestHeaders.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string WithCase(const std::string& text, bool upper)
{
    std::string changed = text;
    for (char& c : changed) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return changed;
}

bool HoldsLineEnd(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The accepted header, written as a line and parsed again, is that one header (leading blanks of the value drop).
void CheckReadsBack(const std::string& name, const std::string& value)
{
    const std::string line = name + ": " + value + "\r\n";
    WebHeaderMap parsed;
    ParseWebHeaders(line.data(), line.size(), parsed);
    Check(parsed.size() == 1);
    Check(parsed.begin()->first == name);
    const size_t start = value.find_first_not_of(" \t");
    Check(parsed.begin()->second == (start == std::string::npos ? std::string() : value.substr(start)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);

    const int code = ValidateWebRequestHeader(name, value);
    const int downloadCode = ValidateDownloadHeader(name, value);
    Check(code == kWebErrorOK || code == kWebErrorHeaderNameInvalid || code == kWebErrorHeaderValueInvalid ||
          code == kWebErrorHeaderSystem);
    Check(downloadCode == kWebErrorOK || downloadCode == kWebErrorHeaderNameInvalid ||
          downloadCode == kWebErrorHeaderValueInvalid);
    // One rule for names on both paths.
    Check((code == kWebErrorHeaderNameInvalid) == !IsValidWebHeaderName(name));
    Check((downloadCode == kWebErrorHeaderNameInvalid) == !IsValidWebHeaderName(name));
    if (code == kWebErrorOK || code == kWebErrorHeaderSystem)
        Check(downloadCode == kWebErrorOK);
    if (code == kWebErrorOK)
        Check(IsValidWebHeaderValue(value) && !IsSystemWebHeader(name));
    if (downloadCode == kWebErrorOK) {
        Check(!HoldsLineEnd(name) && !HoldsLineEnd(value));
        CheckReadsBack(name, value);
    }

    for (bool upper : {false, true}) {
        const std::string other = WithCase(name, upper);
        Check(WebHeaderNamesEqual(name, other));
        Check(ValidateWebRequestHeader(other, value) == code);
        Check(ValidateDownloadHeader(other, value) == downloadCode);
        Check(IsSystemWebHeader(other) == IsSystemWebHeader(name));
        Check(IsBodyWebHeader(other) == IsBodyWebHeader(name));
        Check(IsCredentialWebHeader(other) == IsCredentialWebHeader(name));
    }
    return 0;
}
