#pragma once

#include "Platform/D3D11/D3D11Objects.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

// Usage of an index buffer whose creation or upload failed: it has no API buffer.
constexpr int kGfxBufferUsageNone = 5;

// A vertex or index buffer of the back-end. Its size is 0 while it has no API buffer.
class BufferD3D11 : public GfxBuffer
{
public:
    explicit BufferD3D11(GfxBufferKind kind) : GfxBuffer(kind) {}
    ~BufferD3D11() override { Release(); }
    void Release() override;

    ID3D11Buffer* GetD3DBuffer() const { return m_Buffer; }
    int GetElementCount() const { return m_ElementCount; }

private:
    friend class GfxDeviceD3D11;
    ID3D11Buffer* m_Buffer = nullptr;
    int m_ElementCount = 0;
};

// One vertex shader's input signature: a container holding only its signature chunk. Equal signatures are one
// entry of the set, so the entry's address names them.
using InputSignature = std::vector<uint8_t>;
struct InputSignatureLess
{
    bool operator()(const InputSignature& a, const InputSignature& b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};
class InputSignatureSet
{
public:
    // The signature of compiled bytecode ("ISGN", else "ISG1"), or null when it has none.
    const InputSignature* Register(const uint8_t* bytecode, size_t length);
    size_t Count() const { return m_Signatures.size(); }
    void Clear() { m_Signatures.clear(); }

private:
    std::set<InputSignature, InputSignatureLess> m_Signatures;
};

// The back-end's vertex declaration: one input element per engine channel (absent channels read a harmless
// default so that every shader input finds an element) and the layouts made from it, per signature and skin.
class VertexDeclarationD3D11
{
public:
    explicit VertexDeclarationD3D11(const VertexChannelsLayout& layout);
    ~VertexDeclarationD3D11();
    VertexDeclarationD3D11(const VertexDeclarationD3D11&) = delete;
    VertexDeclarationD3D11& operator=(const VertexDeclarationD3D11&) = delete;

    const D3D11_INPUT_ELEMENT_DESC* GetElements() const { return m_Elements; }
    size_t GetLayoutCount() const { return m_Layouts.size(); }

    static VertexDeclarationD3D11* From(VertexDeclaration* declaration)
    {
        return reinterpret_cast<VertexDeclarationD3D11*>(declaration);
    }
    VertexDeclaration* AsHandle() { return reinterpret_cast<VertexDeclaration*>(this); }

private:
    friend class GfxDeviceD3D11;
    D3D11_INPUT_ELEMENT_DESC m_Elements[kShaderChannelCount];
    std::map<std::pair<const InputSignature*, int>, ID3D11InputLayout*> m_Layouts;
};

// The create and destroy functions of the device's declaration cache.
VertexDeclaration* CreateVertexDeclarationD3D11(void* owner, const VertexChannelsLayout& layout);
void DestroyVertexDeclarationD3D11(void* owner, VertexDeclaration* declaration);

// Engine channel format (as meshes store it: 0 float, 1 half, 2 colour, 3 signed byte) and dimension to the
// element format; DXGI_FORMAT_UNKNOWN for what has none.
DXGI_FORMAT GetD3D11VertexFormat(int format, int dimension);
// The topology of an engine primitive type, with or without tessellation; 0 when such ranges are not drawn.
D3D11_PRIMITIVE_TOPOLOGY GetD3D11Topology(int primitiveType, bool tessellation);
