#pragma once

#include "Platform/D3D11/D3D11Objects.h"

#include <cstdint>
#include <vector>

// The process-wide graphics-interface objects of the Direct3D 11 back-end: factory, adapter and output, device
// and immediate context with their optional interfaces, and the main window's swap chain. Every pointer is
// released and cleared by CleanupD3D11.

// The levels the device is asked for, forced ones first.
std::vector<D3D_FEATURE_LEVEL> GetFeatureLevelList();
bool LoadDXGIFactory();
// Creates the device (once) on the adapter "-gpu" names, with the output "-adapter" names (0 or none: the
// adapter's default output); again while a device exists it only re-queries the optional interfaces.
bool InitializeD3D11();
void CleanupD3D11();
// Forgets the loaded libraries so that the next initialisation looks them up again (tests change the machine).
void ForgetD3D11Libraries();

ID3D11Device* GetD3D11Device();
ID3D11Device1* GetD3D11Device1();
ID3D11Device2* GetD3D11Device2();
ID3D11DeviceContext* GetD3D11Context();
ID3D11DeviceContext2* GetD3D11Context2();
IDXGIFactory1* GetDXGIFactory();
IDXGIFactory2* GetDXGIFactory2();
IDXGISwapChain* GetDXGISwapChain();
IDXGISwapChain1* GetDXGISwapChain1();
IDXGIOutput* GetDXGIOutput();
uint64_t GetAdapterLuid();

// The swap chain slots, owned here and filled by the device's back-buffer setup.
IDXGISwapChain*& D3D11SwapChainSlot();
IDXGISwapChain1*& D3D11SwapChain1Slot();

// Names any object through its private data (cleared first); null objects are ignored.
void SetD3D11DebugName(D3D11StandInObject* object, const char* name);
