#include "Runtime/GfxDeviceD3D11/D3D11Context.h"

#include "Platform/D3D11/D3D11StandIn.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstdlib>
#include <cstring>

namespace {
HMODULE g_D3D11Module = nullptr;
HMODULE g_DxgiModule = nullptr;
IDXGIFactory1* g_Factory = nullptr;
IDXGIFactory2* g_Factory2 = nullptr;
uint64_t g_AdapterLuid = 0;
IDXGIOutput* g_Output = nullptr;
ID3D11Device* g_Device = nullptr;
ID3D11Device1* g_Device1 = nullptr;
ID3D11Device2* g_Device2 = nullptr;
ID3D11DeviceContext* g_Context = nullptr;
ID3D11DeviceContext2* g_Context2 = nullptr;
IDXGISwapChain* g_SwapChain = nullptr;
IDXGISwapChain1* g_SwapChain1 = nullptr;

int IntegerOption(const char* name)
{
    return HasCommandLineArgument(name) ? std::atoi(GetCommandLineArgumentValue(name).c_str()) : 0;
}

template <typename T> void Query(D3D11StandInObject* from, REFIID iid, T*& into)
{
    SafeRelease(into);
    void* found = nullptr;
    if (from && SUCCEEDED(from->QueryInterface(iid, &found)))
        into = static_cast<T*>(found);
}

IDXGIAdapter* FindDXGIAdapterByIndex(int index)
{
    if (!g_Factory || index < 0)
        return nullptr;
    IDXGIAdapter* found = nullptr;
    for (UINT i = 0;; ++i) {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(g_Factory->EnumAdapters(i, &adapter)))
            break;
        if (int(i) == index) {
            found = adapter;
            break;
        }
        adapter->Release();
    }
    return found;
}

IDXGIOutput* FindDXGIOutput(IDXGIAdapter* adapter, int index)
{
    if (!adapter || index <= 0)
        return nullptr;
    IDXGIOutput* found = nullptr;
    for (UINT i = 0;; ++i) {
        IDXGIOutput* output = nullptr;
        if (FAILED(adapter->EnumOutputs(i, &output)))
            break;
        if (int(i) == index) {
            found = output;
            break;
        }
        output->Release();
    }
    return found;
}

void ReleaseOnFailure()
{
    SafeRelease(g_Output);
    SafeRelease(g_Factory);
    SafeRelease(g_Factory2);
    SafeRelease(g_Device2);
    SafeRelease(g_Device1);
    SafeRelease(g_Device);
    SafeRelease(g_Context);
    SafeRelease(g_Context2);
}

// After creation: the optional interfaces, and the factory the device was made through when there is none.
void QueryDeviceInterfaces()
{
    Query(g_Device, IID_ID3D11Device1, g_Device1);
    Query(g_Device, IID_ID3D11Device2, g_Device2);
    Query(g_Context, IID_ID3D11DeviceContext2, g_Context2);
    if (!g_Factory) {
        IDXGIDevice* dxgiDevice = nullptr;
        Query(g_Device, IID_IDXGIDevice, dxgiDevice);
        IDXGIAdapter* adapter = nullptr;
        if (dxgiDevice && SUCCEEDED(dxgiDevice->GetAdapter(&adapter))) {
            void* factory = nullptr;
            if (SUCCEEDED(adapter->GetParent(IID_IDXGIFactory1, &factory)))
                g_Factory = static_cast<IDXGIFactory1*>(factory);
            adapter->Release();
        }
        SafeRelease(dxgiDevice);
    }
    Query(g_Factory, IID_IDXGIFactory2, g_Factory2);
}
} // namespace

std::vector<D3D_FEATURE_LEVEL> GetFeatureLevelList()
{
    static const struct
    {
        const char* option;
        D3D_FEATURE_LEVEL level;
    } kForced[] = {
        {"force-feature-level-9-1", D3D_FEATURE_LEVEL_9_1},   {"force-feature-level-9-2", D3D_FEATURE_LEVEL_9_2},
        {"force-feature-level-9-3", D3D_FEATURE_LEVEL_9_3},   {"force-feature-level-10-0", D3D_FEATURE_LEVEL_10_0},
        {"force-feature-level-10-1", D3D_FEATURE_LEVEL_10_1}, {"force-feature-level-11-0", D3D_FEATURE_LEVEL_11_0},
    };
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (const auto& forced : kForced)
        if (HasCommandLineArgument(forced.option))
            levels.push_back(forced.level);
    levels.insert(levels.end(), {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0});
    return levels;
}

bool LoadDXGIFactory()
{
    if (!g_DxgiModule)
        g_DxgiModule = LoadSystemLibrary("dxgi.dll");
    if (!g_DxgiModule)
        return false;
    void* entry = GetLibraryEntry(g_DxgiModule, "CreateDXGIFactory1");
    if (!entry)
        entry = GetLibraryEntry(g_DxgiModule, "CreateDXGIFactory");
    if (!entry)
        return false;
    void* factory = nullptr;
    const HRESULT hr = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(entry)(IID_IDXGIFactory1, &factory);
    if (FAILED(hr))
        return false;
    SafeRelease(g_Factory);
    g_Factory = static_cast<IDXGIFactory1*>(factory);
    return true;
}

bool InitializeD3D11()
{
    const std::vector<D3D_FEATURE_LEVEL> levels = GetFeatureLevelList();

    if (!g_D3D11Module)
        g_D3D11Module = LoadSystemLibrary("d3d11.dll");
    if (!g_D3D11Module) {
        PrintToLog("d3d11: no D3D11 installed\n");
        ReleaseOnFailure();
        return false;
    }
    auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(GetLibraryEntry(g_D3D11Module, "D3D11CreateDevice"));
    if (!createDevice) {
        PrintToLog("d3d11: D3D11CreateDevice not found\n");
        ReleaseOnFailure();
        return false;
    }

    UINT flags = 0;
    if (!HasCommandLineArgument("force-d3d11-no-singlethreaded"))
        flags |= D3D11_CREATE_DEVICE_SINGLETHREADED;
    if (HasCommandLineArgument("force-d3d11-nothreads"))
        flags |= D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;

    // Adapter and output. Without a factory the device goes to the default adapter.
    // "-gpu" picks the adapter, "-adapter" its output (0: the default one).
    IDXGIAdapter* adapter = nullptr;
    if (g_Factory || LoadDXGIFactory())
        adapter = FindDXGIAdapterByIndex(IntegerOption("gpu"));
    if (adapter) {
        DXGI_ADAPTER_DESC desc;
        if (SUCCEEDED(adapter->GetDesc(&desc)))
            g_AdapterLuid = (uint64_t(uint32_t(desc.AdapterLuid.HighPart)) << 32) | desc.AdapterLuid.LowPart;
        SafeRelease(g_Output);
        g_Output = FindDXGIOutput(adapter, IntegerOption("adapter"));
    }

    if (!g_Device) {
        HRESULT hr = S_OK;
        bool useWarp = HasCommandLineArgument("force-driver-type-warp");
        if (!useWarp) {
            D3D_FEATURE_LEVEL obtained;
            hr = createDevice(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, flags,
                              levels.data(), UINT(levels.size()), D3D11_SDK_VERSION, &g_Device, &obtained, &g_Context);
            if (FAILED(hr) || !g_Device) {
                if (!IsBatchMode()) {
                    PrintToLog("d3d11: failed to create D3D11 device (0x%08x)\n", unsigned(hr));
                    SafeRelease(adapter);
                    ReleaseOnFailure();
                    return false;
                }
                useWarp = true;
            }
        }
        if (useWarp) {
            SafeRelease(adapter);
            SafeRelease(g_Output);
            SafeRelease(g_Device);
            SafeRelease(g_Context);
            g_AdapterLuid = 0;
            D3D_FEATURE_LEVEL obtained;
            hr = createDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, levels.data(), UINT(levels.size()),
                              D3D11_SDK_VERSION, &g_Device, &obtained, &g_Context);
            if (FAILED(hr) || !g_Device) {
                PrintToLog("d3d11: failed to create D3D11 device (0x%08x)\n", unsigned(hr));
                ReleaseOnFailure();
                return false;
            }
        }
    }
    SafeRelease(adapter);
    QueryDeviceInterfaces();
    return true;
}

void CleanupD3D11()
{
    if (!g_Device || !g_Context || !g_Factory)
        return;
    if (g_SwapChain)
        g_SwapChain->SetFullscreenState(0, nullptr);
    SafeRelease(g_SwapChain1);
    SafeRelease(g_SwapChain);
    g_Context->ClearState();
    g_Context->Flush();
    SafeRelease(g_Context);
    SafeRelease(g_Context2);
    SafeRelease(g_Device1);
    SafeRelease(g_Device2);
    SafeRelease(g_Device);
    SafeRelease(g_Output);
    SafeRelease(g_Factory);
    SafeRelease(g_Factory2);
    g_AdapterLuid = 0;
}

void ForgetD3D11Libraries()
{
    g_D3D11Module = nullptr;
    g_DxgiModule = nullptr;
}

ID3D11Device* GetD3D11Device()
{
    return g_Device;
}
ID3D11Device1* GetD3D11Device1()
{
    return g_Device1;
}
ID3D11Device2* GetD3D11Device2()
{
    return g_Device2;
}
ID3D11DeviceContext* GetD3D11Context()
{
    return g_Context;
}
ID3D11DeviceContext2* GetD3D11Context2()
{
    return g_Context2;
}
IDXGIFactory1* GetDXGIFactory()
{
    return g_Factory;
}
IDXGIFactory2* GetDXGIFactory2()
{
    return g_Factory2;
}
IDXGISwapChain* GetDXGISwapChain()
{
    return g_SwapChain;
}
IDXGISwapChain1* GetDXGISwapChain1()
{
    return g_SwapChain1;
}
IDXGIOutput* GetDXGIOutput()
{
    return g_Output;
}
uint64_t GetAdapterLuid()
{
    return g_AdapterLuid;
}
IDXGISwapChain*& D3D11SwapChainSlot()
{
    return g_SwapChain;
}
IDXGISwapChain1*& D3D11SwapChain1Slot()
{
    return g_SwapChain1;
}

void SetD3D11DebugName(D3D11StandInObject* object, const char* name)
{
    if (!object)
        return;
    object->SetPrivateData(WKPDID_D3DDebugObjectName, 0, nullptr);
    object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(std::strlen(name)), name);
}
