#pragma once

#include "Platform/D3D11/D3D11Objects.h"

#include <map>
#include <string>
#include <vector>

// Control of the in-memory graphics interface: what the machine offers, the log of every call, failures to
// inject and the objects still alive.

struct D3D11AdapterConfig
{
    std::u16string description = u"Stand-in Adapter";
    UINT vendorId = 0x10DE;
    UINT deviceId = 0x1234;
    size_t dedicatedVideoMemory = size_t(1024) << 20;
    size_t dedicatedSystemMemory = 0;
    size_t sharedSystemMemory = size_t(4096) << 20;
    LUID luid = {1, 0};
    int outputCount = 1;
};

// The display an output stands for: its name, its desktop rectangle and the modes it offers (each in every
// four-byte colour format).
struct D3D11OutputConfig
{
    std::u16string deviceName = u"\\\\.\\DISPLAY1";
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 1024;
    int32_t height = 768;
    std::vector<DXGI_MODE_DESC> modes = {{1024, 768, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0}};
    // The window layer's monitor handle the output reports; null when it names none.
    void* monitor = nullptr;
};
// Fills output `index` of the first adapter; false past the last one.
using D3D11OutputSource = bool (*)(int index, D3D11OutputConfig& output);

struct D3D11StandInConfig
{
    // Libraries and entry points the lookup seam serves.
    bool hasD3D11Library = true;
    bool hasDxgiLibrary = true;
    bool hasCreateDevice = true;
    bool hasCreateFactory1 = true;
    bool hasCreateFactory = true;

    std::vector<D3D11AdapterConfig> adapters = {D3D11AdapterConfig()};
    // The displays behind the first adapter's outputs (the window layer's, in the player); without a source every
    // output of every adapter is the default display, and the adapters' output counts apply.
    D3D11OutputSource outputSource = nullptr;
    // Highest level a hardware device supports; the first requested level at or below it is taken.
    D3D_FEATURE_LEVEL hardwareLevel = D3D_FEATURE_LEVEL_11_0;
    D3D_FEATURE_LEVEL warpLevel = D3D_FEATURE_LEVEL_10_1;

    // Optional interfaces.
    bool hasFactory2 = true;
    bool hasDevice1 = true;
    bool hasDevice2 = true;
    bool hasContext2 = true;
    bool windowedStereo = false;
    bool logicOps = false;
    UINT tiledResourcesTier = 0;
    bool timerQueries = true;

    // Format support bits and sample counts (bit n: n samples) by format; formats absent from the maps
    // answer the defaults.
    UINT defaultFormatSupport = 0xFFFFFFFFu;
    std::map<DXGI_FORMAT, UINT> formatSupport;
    UINT defaultSampleCounts = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    std::map<DXGI_FORMAT, UINT> sampleCounts;

    // Shader creation accepts any non-empty bytecode; with a check set, only bytecode it accepts (the back-end
    // relies on the container checksum, which tests turn on here).
    bool (*bytecodeCheck)(const void* bytecode, size_t length) = nullptr;

    // Polls an event query answers "not yet" after its End; negative: it never signals.
    int eventQueryPendingPolls = 0;
};

D3D11StandInConfig& GetD3D11StandInConfig();

// Back to the default machine: configuration, log and injected failures cleared, every object forgotten.
void ResetD3D11StandIn();

// The call log: one line per call, the method name then its arguments ("ID3D11Device::CreateTexture2D 8x4 ...").
// Refused calls add a line "<method> refused: <reason>".
const std::vector<std::string>& GetD3D11CallLog();
void ClearD3D11CallLog();
// Lines that begin with the text.
std::vector<std::string> FindD3D11Calls(const std::string& prefix);
size_t CountD3D11Calls(const std::string& prefix);

// The next `times` calls of the method ("ID3D11Device::CreateTexture2D", "D3D11CreateDevice", ...) fail with
// the result; times < 0 fails every call until the stand-in is reset.
void FailD3D11Call(const std::string& method, HRESULT result, int times = 1);

// Objects whose reference count is above zero: "<kind> '<debug name>' refs=<n>".
std::vector<std::string> ReportLiveD3D11Objects();

// The library lookup seam: "d3d11.dll" and "dxgi.dll" and their entry points "D3D11CreateDevice",
// "CreateDXGIFactory1" and "CreateDXGIFactory"; null for anything the configuration removed.
HMODULE LoadSystemLibrary(const char* name);
void* GetLibraryEntry(HMODULE module, const char* name);

// Used by the objects themselves.
namespace d3d11standin {
// Logs the call and answers the injected failure, or S_OK.
HRESULT Enter(const char* method, const std::string& arguments);
// Logs a refusal and answers the result.
HRESULT Refuse(const char* method, HRESULT result, const std::string& reason);
// Takes ownership of a new object for the rest of the stand-in's life.
template <typename T> T* Track(T* object);
void TrackObject(D3D11StandInObject* object);
// 1, 2, ... in creation order since the last reset.
UINT NextQuerySerial();
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace d3d11standin

template <typename T> T* d3d11standin::Track(T* object)
{
    TrackObject(object);
    return object;
}
