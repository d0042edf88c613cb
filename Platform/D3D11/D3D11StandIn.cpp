#include "Platform/D3D11/D3D11StandIn.h"
#include "Runtime/Foundation/Utilities/CallLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {
struct StandInState
{
    D3D11StandInConfig config;
    std::vector<std::string> log;
    struct Failure
    {
        HRESULT result;
        int remaining; // < 0: every call
    };
    std::map<std::string, Failure> failures;
    std::vector<std::unique_ptr<D3D11StandInObject>> objects;
    UINT querySerial = 0;
};

StandInState& State()
{
    static StandInState* s_State = new StandInState(); // lives for the process: objects may outlive any scope
    return *s_State;
}

// Module handles are the addresses of these tokens.
char g_D3D11Module;
char g_DxgiModule;

HRESULT StandInD3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    std::string list;
    for (UINT i = 0; i < levelCount && levels; ++i)
        list += d3d11standin::Format("%s%x", i ? "," : "", levels[i]);
    const char* method = "D3D11CreateDevice";
    HRESULT hr = d3d11standin::Enter(method, d3d11standin::Format("adapter=%d driver=%d flags=%u levels=%s sdk=%u",
                                                                  adapter ? adapter->GetIndex() : -1, driverType, flags,
                                                                  list.c_str(), sdkVersion));
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    if (FAILED(hr))
        return hr;
    if (adapter && !adapter->IsAlive())
        return d3d11standin::Refuse(method, E_INVALIDARG, "dead adapter");
    if ((adapter != nullptr) != (driverType == D3D_DRIVER_TYPE_UNKNOWN))
        return d3d11standin::Refuse(method, E_INVALIDARG, "adapter and driver type disagree");
    if (!levels || levelCount == 0)
        return d3d11standin::Refuse(method, E_INVALIDARG, "no feature levels");
    D3D11StandInConfig& config = State().config;
    const D3D_FEATURE_LEVEL highest = driverType == D3D_DRIVER_TYPE_WARP ? config.warpLevel : config.hardwareLevel;
    D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL(0);
    for (UINT i = 0; i < levelCount; ++i) {
        if (levels[i] <= highest) {
            chosen = levels[i];
            break;
        }
    }
    if (chosen == 0)
        return d3d11standin::Refuse(method, DXGI_ERROR_UNSUPPORTED, "no requested feature level supported");
    if (!adapter && config.adapters.empty())
        return d3d11standin::Refuse(method, DXGI_ERROR_UNSUPPORTED, "no adapter");

    IDXGIAdapter* deviceAdapter = adapter;
    if (deviceAdapter) {
        deviceAdapter->AddRef();
    } else {
        // The default adapter, reached through a factory of its own as the system does.
        IDXGIFactory1* factory = d3d11standin::Track(new IDXGIFactory1());
        deviceAdapter = d3d11standin::Track(new IDXGIAdapter(factory, 0));
        factory->Release();
    }
    ID3D11Device* created = d3d11standin::Track(new ID3D11Device(deviceAdapter, chosen, flags));
    deviceAdapter->Release();
    if (level)
        *level = chosen;
    if (context)
        *context = d3d11standin::Track(new ID3D11DeviceContext(created));
    if (device)
        *device = created;
    else
        created->Release();
    return S_OK;
}

HRESULT CreateFactory(const char* method, REFIID iid, void** factory)
{
    HRESULT hr = d3d11standin::Enter(method, d3d11standin::Format("iid=%d", iid));
    if (!factory)
        return d3d11standin::Refuse(method, E_INVALIDARG, "no result pointer");
    *factory = nullptr;
    if (FAILED(hr))
        return hr;
    IDXGIFactory1* created = d3d11standin::Track(new IDXGIFactory1());
    hr = created->QueryInterface(iid, factory);
    created->Release();
    return hr;
}

HRESULT StandInCreateDXGIFactory1(REFIID iid, void** factory)
{
    return CreateFactory("CreateDXGIFactory1", iid, factory);
}

HRESULT StandInCreateDXGIFactory(REFIID iid, void** factory)
{
    return CreateFactory("CreateDXGIFactory", iid, factory);
}
} // namespace

D3D11StandInConfig& GetD3D11StandInConfig()
{
    return State().config;
}

void ResetD3D11StandIn()
{
    StandInState& state = State();
    state.config = D3D11StandInConfig();
    state.log.clear();
    state.failures.clear();
    state.objects.clear();
    state.querySerial = 0;
}

const std::vector<std::string>& GetD3D11CallLog()
{
    return State().log;
}

void ClearD3D11CallLog()
{
    State().log.clear();
}

std::vector<std::string> FindD3D11Calls(const std::string& prefix)
{
    return FindCallLogLines(State().log, prefix);
}

size_t CountD3D11Calls(const std::string& prefix)
{
    return FindD3D11Calls(prefix).size();
}

void FailD3D11Call(const std::string& method, HRESULT result, int times)
{
    State().failures[method] = {result, times};
}

std::vector<std::string> ReportLiveD3D11Objects()
{
    std::vector<std::string> live;
    for (const auto& object : State().objects)
        if (object->IsAlive())
            live.push_back(d3d11standin::Format("%s '%s' refs=%u", object->GetKind(), object->GetDebugName().c_str(),
                                                object->GetRefCount()));
    return live;
}

HMODULE LoadSystemLibrary(const char* name)
{
    const D3D11StandInConfig& config = State().config;
    std::string lower(name ? name : "");
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    State().log.push_back("LoadLibrary " + lower);
    if (lower == "d3d11.dll" && config.hasD3D11Library)
        return &g_D3D11Module;
    if (lower == "dxgi.dll" && config.hasDxgiLibrary)
        return &g_DxgiModule;
    return nullptr;
}

void* GetLibraryEntry(HMODULE module, const char* name)
{
    const D3D11StandInConfig& config = State().config;
    const std::string entry(name ? name : "");
    if (module == &g_D3D11Module && entry == "D3D11CreateDevice" && config.hasCreateDevice)
        return reinterpret_cast<void*>(&StandInD3D11CreateDevice);
    if (module == &g_DxgiModule && entry == "CreateDXGIFactory1" && config.hasCreateFactory1)
        return reinterpret_cast<void*>(&StandInCreateDXGIFactory1);
    if (module == &g_DxgiModule && entry == "CreateDXGIFactory" && config.hasCreateFactory)
        return reinterpret_cast<void*>(&StandInCreateDXGIFactory);
    return nullptr;
}

namespace d3d11standin {
HRESULT Enter(const char* method, const std::string& arguments)
{
    StandInState& state = State();
    state.log.push_back(arguments.empty() ? std::string(method) : std::string(method) + " " + arguments);
    auto found = state.failures.find(method);
    if (found == state.failures.end())
        return S_OK;
    const HRESULT result = found->second.result;
    if (found->second.remaining > 0 && --found->second.remaining == 0)
        state.failures.erase(found);
    return result;
}

HRESULT Refuse(const char* method, HRESULT result, const std::string& reason)
{
    State().log.push_back(std::string(method) + " refused: " + reason);
    return result;
}

UINT NextQuerySerial()
{
    return ++State().querySerial;
}

void TrackObject(D3D11StandInObject* object)
{
    State().objects.emplace_back(object);
}

std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
} // namespace d3d11standin
