#pragma once

#include <cstddef>
#include <map>
#include <string>

// Header names compare ASCII case-insensitively (A-Z fold to a-z, other bytes as they are; a prefix sorts first).
struct WebHeaderNameLess
{
    bool operator()(const std::string& left, const std::string& right) const;
};
using WebHeaderMap = std::map<std::string, std::string, WebHeaderNameLess>;

bool WebHeaderNamesEqual(const std::string& left, const std::string& right);

// Error codes of web requests; 0 success, 1 completed by the download handler without a transfer.
enum WebRequestError : int
{
    kWebErrorOK = 0,
    kWebErrorNoTransfer = 1,
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorCannotConnect = 8,
    kWebErrorWriteFailed = 11,
    kWebErrorOutOfMemory = 13,
    kWebErrorAborted = 17,
    kWebErrorRedirectLimitExceeded = 18,
    kWebErrorSSLCACertError = 25,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModify = 31,
    kWebErrorHeaderNameInvalid = 32,
    kWebErrorHeaderValueInvalid = 33,
    kWebErrorHeaderSystem = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternet = 38,
};

// The fixed text of an error code; null for 0, 1 and codes outside the table.
const char* GetWebRequestErrorText(int code);
// libcurl's result code as a web request error code.
int WebRequestErrorFromCurl(int curlResult);

// 0 when a script may set the header, else 32 (name), 33 (value) or 34 (a header the system sets; names compare
// ignoring case). A value holds printable ASCII only: no line break, so no folded line either.
int ValidateWebRequestHeader(const std::string& name, const std::string& value);
bool IsValidWebHeaderValue(const std::string& value);
bool IsSystemWebHeader(const std::string& name);
// A token: one or more of "!" to "~" without the separators.
bool IsValidWebHeaderName(const std::string& name);
// The older download API's looser rule: 0, 32 for a name that is no token, 33 for a value holding a CR, an LF or a
// NUL (any other byte is sent as it is).
int ValidateDownloadHeader(const std::string& name, const std::string& value);

// Headers that describe a body ("Content-Type", "Content-Length", ...): not sent once a redirect turned the request
// into a GET without one.
bool IsBodyWebHeader(const std::string& name);
// Headers that carry the user's credentials ("Authorization", "Cookie"): sent only to the origin (scheme, host and
// port) of the request's first URL, never to another one a redirect leads to.
bool IsCredentialWebHeader(const std::string& name);
bool IsSameWebOrigin(const std::string& first, const std::string& second);

// Parses header text (one or more lines) into the map; status lines and lines without ":" are skipped.
void ParseWebHeaders(const char* text, size_t size, WebHeaderMap& headers);

// Status classifications of a response code; 308 redirects as 307 does.
bool IsRedirectStatus(long code);
bool IsFinalStatus(long code);
bool IsSwitchToGetStatus(long code);

// The absolute URL a "Location" value names, resolved against the request's URL; false unless it is http or
// https.
bool ResolveRedirectLocation(const std::string& base, const std::string& location, std::string& resolved);
