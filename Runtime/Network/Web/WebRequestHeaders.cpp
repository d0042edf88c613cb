#include "Runtime/Network/Web/WebRequestHeaders.h"

#include <cstring>
#include <curl/curl.h>

namespace {
unsigned char FoldHeaderByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

const char* const kWebErrorTexts[] = {
    nullptr,
    nullptr,
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
    "No Internet Connection",
};

const char* const kSystemHeaders[] = {
    "Accept-Charset",
    "Accept-Encoding",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Via",
    "X-Orbel-Version",
};

const char* const kBodyHeaders[] = {
    "Content-Encoding", "Content-Language", "Content-Length",    "Content-Location",
    "Content-Type",     "Expect",           "Transfer-Encoding",
};

const char* const kCredentialHeaders[] = {"Authorization", "Cookie"};

template <size_t Count> bool IsNameOf(const std::string& name, const char* const (&names)[Count])
{
    for (const char* entry : names)
        if (WebHeaderNamesEqual(name, entry))
            return true;
    return false;
}

// The scheme, host and port of an absolute URL (the port the scheme implies when none is given).
bool GetWebOrigin(const std::string& url, std::string& origin)
{
    CURLU* handle = curl_url();
    if (!handle)
        return false;
    char* parts[3] = {};
    const CURLUPart names[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    for (int index = 0; ok && index < 3; ++index)
        ok = curl_url_get(handle, names[index], &parts[index], CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        origin = std::string(parts[0]) + "://" + parts[1] + ":" + parts[2];
        for (char& c : origin)
            c = static_cast<char>(FoldHeaderByte(static_cast<unsigned char>(c)));
    }
    for (char* part : parts)
        curl_free(part);
    curl_url_cleanup(handle);
    return ok;
}

bool IsHeaderNameByte(unsigned char c)
{
    return c >= '!' && c <= '~' && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool WebHeaderNameLess::operator()(const std::string& left, const std::string& right) const
{
    const size_t count = left.size() < right.size() ? left.size() : right.size();
    for (size_t index = 0; index < count; ++index) {
        const unsigned char a = FoldHeaderByte(static_cast<unsigned char>(left[index]));
        const unsigned char b = FoldHeaderByte(static_cast<unsigned char>(right[index]));
        if (a != b)
            return a < b;
    }
    return left.size() < right.size();
}

bool WebHeaderNamesEqual(const std::string& left, const std::string& right)
{
    WebHeaderNameLess less;
    return !less(left, right) && !less(right, left);
}

const char* GetWebRequestErrorText(int code)
{
    if (code < 0 || static_cast<size_t>(code) >= sizeof(kWebErrorTexts) / sizeof(kWebErrorTexts[0]))
        return nullptr;
    return kWebErrorTexts[code];
}

int WebRequestErrorFromCurl(int curlResult)
{
    switch (curlResult) {
    case 0:
        return 0;
    case 2:
        return 3;
    case 3:
        return 5;
    case 5:
        return 6;
    case 6:
        return 7;
    case 7:
        return 8;
    case 9:
        return 9;
    case 22:
        return 10;
    case 23:
        return 11;
    case 26:
        return 12;
    case 27:
        return 13;
    case 28:
        return 14;
    case 34:
        return 15;
    case 35:
        return 16;
    case 42:
        return 17;
    case 47:
        return 18;
    case 52:
        return 19;
    case 53:
    case 54:
    case 64:
    case 66:
        return 20;
    case 55:
        return 21;
    case 56:
        return 22;
    case 58:
        return 23;
    case 59:
        return 24;
    case 60:
        return 25;
    case 61:
        return 26;
    case 67:
        return 27;
    case 80:
        return 28;
    default:
        return 2;
    }
}

bool IsSystemWebHeader(const std::string& name)
{
    return IsNameOf(name, kSystemHeaders);
}

bool IsBodyWebHeader(const std::string& name)
{
    return IsNameOf(name, kBodyHeaders);
}

bool IsCredentialWebHeader(const std::string& name)
{
    return IsNameOf(name, kCredentialHeaders);
}

bool IsSameWebOrigin(const std::string& first, const std::string& second)
{
    std::string one;
    std::string other;
    return GetWebOrigin(first, one) && GetWebOrigin(second, other) && one == other;
}

bool IsValidWebHeaderValue(const std::string& value)
{
    bool inQuotes = false;
    int depth = 0;
    for (size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c == '\\') {
            // The escaped character must be one a value may hold: an escape must not carry a line break through.
            if (!inQuotes || (index + 1 < value.size() && (value[index + 1] < ' ' || value[index + 1] > '~')))
                return false;
            ++index;
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && c == ')') {
            if (--depth < 0)
                return false;
            continue;
        }
        if (!inQuotes && c == '(')
            return false;
        // No line break passes, a folded line ("\r\n" and a blank) neither: a sender must not fold, and a server
        // may take the next line for a header of its own.
        if (c < ' ' || c > '~')
            return false;
    }
    return !inQuotes && depth == 0;
}

bool IsValidWebHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!IsHeaderNameByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

int ValidateWebRequestHeader(const std::string& name, const std::string& value)
{
    if (!IsValidWebHeaderName(name))
        return kWebErrorHeaderNameInvalid;
    if (!IsValidWebHeaderValue(value))
        return kWebErrorHeaderValueInvalid;
    if (IsSystemWebHeader(name))
        return kWebErrorHeaderSystem;
    return kWebErrorOK;
}

int ValidateDownloadHeader(const std::string& name, const std::string& value)
{
    if (!IsValidWebHeaderName(name))
        return kWebErrorHeaderNameInvalid;
    for (char c : value)
        if (c == '\0' || IsLineBreak(c))
            return kWebErrorHeaderValueInvalid;
    return kWebErrorOK;
}

void ParseWebHeaders(const char* text, size_t size, WebHeaderMap& headers)
{
    if (!text)
        return;
    size_t at = 0;
    while (at < size && (IsBlank(text[at]) || IsLineBreak(text[at])))
        ++at;
    while (at < size) {
        // The name runs to the first ":"; a line break before it starts the search again after it.
        size_t nameStart = at;
        size_t colon = at;
        while (colon < size && text[colon] != ':') {
            if (IsLineBreak(text[colon]))
                nameStart = colon + 1;
            ++colon;
        }
        if (colon >= size)
            return;
        std::string name(text + nameStart, colon - nameStart);
        size_t valueStart = colon + 1;
        while (valueStart < size && IsBlank(text[valueStart]))
            ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < size && !IsLineBreak(text[valueEnd]))
            ++valueEnd;
        std::string value(text + valueStart, valueEnd - valueStart);
        auto existing = headers.find(name);
        if (existing != headers.end())
            existing->second = std::move(value);
        else
            headers.emplace(std::move(name), std::move(value));
        at = valueEnd;
        while (at < size && IsLineBreak(text[at]))
            ++at;
    }
}

bool IsRedirectStatus(long code)
{
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 305 || code == 307 || code == 308;
}

bool IsFinalStatus(long code)
{
    return code != 100 && code != 101 && !IsRedirectStatus(code);
}

bool IsSwitchToGetStatus(long code)
{
    return code == 302 || code == 303;
}

bool ResolveRedirectLocation(const std::string& base, const std::string& location, std::string& resolved)
{
    if (location.empty())
        return false;
    CURLU* url = curl_url();
    if (!url)
        return false;
    bool ok = curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
              curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* full = nullptr;
    ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) &&
         curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (ok)
        resolved = full;
    curl_free(scheme);
    curl_free(full);
    curl_url_cleanup(url);
    return ok;
}
