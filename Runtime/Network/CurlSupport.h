#pragma once

typedef void CURL;

// The process-wide libcurl set-up that downloads and web requests share.

// Counted global initialisation: the first user initialises libcurl (with TLS), the last one cleans it up.
// False (and nothing counted) when libcurl cannot be initialised; "Unable to initialize curl" is reported then.
bool RetainCurlUser();
void ReleaseCurlUser();
int GetCurlUserCount();

// Peers and host names are verified against Debian's CA bundle; "ORBEL_CA_BUNDLE" names another bundle file and
// "ORBEL_TLS_NO_VERIFY=1" turns both checks off (with a warning, once per process).
void ApplyTlsPeerChecks(CURL* handle);

// The user agent of the older download API.
inline constexpr const char* kWWWUserAgent = "OrbelPlayer/5.3.5p8 (https://orbel.invalid)";
// The engine version sent with requests.
inline constexpr const char* kWebEngineVersion = "5.3.5p8";
