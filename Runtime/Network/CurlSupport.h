#pragma once

typedef void CURL;

// The process-wide libcurl set-up that downloads and web requests share.

// Counted global initialisation: the first user that transfers initialises libcurl (with TLS), the last user cleans
// it up. kCurlStartNow (a download or a request) initialises it when it has not yet been; false (and nothing
// counted) when that fails, and "Unable to initialize curl" is reported then. kCurlStartAtFirstTransfer (the web
// system's own reference at start) only counts: a game that never transfers never loads libcurl.
enum CurlStart
{
    kCurlStartNow,
    kCurlStartAtFirstTransfer,
};
bool RetainCurlUser(CurlStart start = kCurlStartNow);
void ReleaseCurlUser();
int GetCurlUserCount();
bool IsCurlStarted();
// An easy handle that a transfer thread keeps between its transfers (its connections, caches and buffers with it)
// keeps libcurl initialised without counting as a user: the global clean-up waits for the last user and the last
// kept handle. Retained only while the thread holds a user.
void RetainCurlKeptHandle();
void ReleaseCurlKeptHandle();

// Peers and host names are verified against Debian's CA bundle; "ORBEL_CA_BUNDLE" names another bundle file and
// "ORBEL_TLS_NO_VERIFY=1" turns both checks off (with a warning, once per process).
void ApplyTlsPeerChecks(CURL* handle);

// The user agent of the older download API.
inline constexpr const char* kWWWUserAgent = "OrbelPlayer/5.3.5p8 (https://orbel.invalid)";
// The engine version sent with requests.
inline constexpr const char* kWebEngineVersion = "5.3.5p8";
