// The immediate context: bindings, draws, queries and state. Resource contents move in D3D11Resources.cpp.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

#include <cstring>

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;

ID3D11DeviceContext::ID3D11DeviceContext(ID3D11Device* device)
    : D3D11StandInObject("ID3D11DeviceContext"), m_Device(device)
{
}

namespace {
// Binds objects to consecutive slots, each bound object referenced until it is replaced.
template <typename T, size_t N>
void BindSlots(std::array<T*, N>& slots, const char* method, const char* kind, UINT slot, UINT count, T* const* objects)
{
    std::string names;
    for (UINT i = 0; i < count && objects; ++i)
        names += objects[i] ? (" '" + objects[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("slot=%u count=%u", slot, count) + names)))
        return;
    if (size_t(slot) + count > N || !objects) {
        Refuse(method, E_INVALIDARG, "slots outside the stage");
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        if (objects[i] && !objects[i]->IsAlive()) {
            Refuse(method, E_INVALIDARG, std::string("dead ") + kind);
            continue;
        }
        if (objects[i])
            objects[i]->AddRef();
        SafeRelease(slots[slot + i]);
        slots[slot + i] = objects[i];
    }
}
} // namespace

void ID3D11DeviceContext::SetResources(int stage, const char* method, UINT slot, UINT count,
                                       ID3D11ShaderResourceView* const* views)
{
    BindSlots(m_Resources[stage], method, "view", slot, count, views);
}

void ID3D11DeviceContext::SetSamplers(int stage, const char* method, UINT slot, UINT count,
                                      ID3D11SamplerState* const* samplers)
{
    BindSlots(m_Samplers[stage], method, "sampler", slot, count, samplers);
}

void ID3D11DeviceContext::SetConstantBuffers(int stage, const char* method, UINT slot, UINT count,
                                             ID3D11Buffer* const* buffers)
{
    for (UINT i = 0; i < count && buffers; ++i) {
        if (buffers[i] && !(buffers[i]->GetBindFlags() & D3D11_BIND_CONSTANT_BUFFER)) {
            Enter(method, Format("slot=%u count=%u", slot, count));
            Refuse(method, E_INVALIDARG, "not a constant buffer");
            return;
        }
    }
    BindSlots(m_ConstantBuffers[stage], method, "buffer", slot, count, buffers);
}

void ID3D11DeviceContext::SetShader(int stage, const char* method, D3D11ShaderObject* shader, UINT instanceCount)
{
    if (FAILED(Enter(method, shader ? "'" + shader->GetDebugName() + "'" : std::string("null"))))
        return;
    if (instanceCount) {
        Refuse(method, E_INVALIDARG, "class instances are not supported");
        return;
    }
    if (shader && !shader->IsAlive()) {
        Refuse(method, E_INVALIDARG, "dead shader");
        return;
    }
    if (shader)
        shader->AddRef();
    SafeRelease(m_Shaders[stage]);
    m_Shaders[stage] = shader;
}

#define STAGE_BINDINGS(prefix, stage)                                                                                  \
    void ID3D11DeviceContext::prefix##SetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers)          \
    {                                                                                                                  \
        SetConstantBuffers(stage, "ID3D11DeviceContext::" #prefix "SetConstantBuffers", slot, count, buffers);         \
    }                                                                                                                  \
    void ID3D11DeviceContext::prefix##SetShaderResources(UINT slot, UINT count,                                        \
                                                         ID3D11ShaderResourceView* const* views)                       \
    {                                                                                                                  \
        SetResources(stage, "ID3D11DeviceContext::" #prefix "SetShaderResources", slot, count, views);                 \
    }                                                                                                                  \
    void ID3D11DeviceContext::prefix##SetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers)          \
    {                                                                                                                  \
        SetSamplers(stage, "ID3D11DeviceContext::" #prefix "SetSamplers", slot, count, samplers);                      \
    }
STAGE_BINDINGS(VS, 0)
STAGE_BINDINGS(PS, 1)
STAGE_BINDINGS(GS, 2)
STAGE_BINDINGS(HS, 3)
STAGE_BINDINGS(DS, 4)
#undef STAGE_BINDINGS

#define STAGE_SHADER(prefix, type, stage)                                                                              \
    void ID3D11DeviceContext::prefix##SetShader(type* shader, ID3D11ClassInstance* const*, UINT count)                 \
    {                                                                                                                  \
        SetShader(stage, "ID3D11DeviceContext::" #prefix "SetShader", shader, count);                                  \
    }
STAGE_SHADER(VS, ID3D11VertexShader, 0)
STAGE_SHADER(PS, ID3D11PixelShader, 1)
STAGE_SHADER(GS, ID3D11GeometryShader, 2)
STAGE_SHADER(HS, ID3D11HullShader, 3)
STAGE_SHADER(DS, ID3D11DomainShader, 4)
#undef STAGE_SHADER

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                             ID3D11DepthStencilView* depth)
{
    const char* method = "ID3D11DeviceContext::OMSetRenderTargets";
    std::string names;
    for (UINT i = 0; i < count && views; ++i)
        names += views[i] ? (" '" + views[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("count=%u", count) + names + (depth ? " depth" : ""))))
        return;
    if (count > kD3D11RenderTargetSlotCount || (count && !views)) {
        Refuse(method, E_INVALIDARG, "too many targets");
        return;
    }
    BindOutputs(count, views, depth, 0, 0, nullptr);
}

void ID3D11DeviceContext::BindOutputs(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth,
                                      UINT uavStart, UINT uavCount, ID3D11UnorderedAccessView* const* uavs)
{
    for (UINT i = 0; i < kD3D11RenderTargetSlotCount; ++i) {
        ID3D11RenderTargetView* view = i < count ? views[i] : nullptr;
        if (view)
            view->AddRef();
        SafeRelease(m_RenderTargets[i]);
        m_RenderTargets[i] = view;
        ID3D11UnorderedAccessView* uav = i >= uavStart && i < uavStart + uavCount ? uavs[i - uavStart] : nullptr;
        if (uav)
            uav->AddRef();
        SafeRelease(m_UnorderedAccessViews[i]);
        m_UnorderedAccessViews[i] = uav;
    }
    if (depth)
        depth->AddRef();
    SafeRelease(m_DepthStencil);
    m_DepthStencil = depth;
}

void ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                                    ID3D11DepthStencilView* depth, UINT uavStart,
                                                                    UINT uavCount,
                                                                    ID3D11UnorderedAccessView* const* uavs, const UINT*)
{
    const char* method = "ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews";
    std::string names;
    for (UINT i = 0; i < uavCount && uavs; ++i)
        names += uavs[i] ? (" '" + uavs[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("count=%u start=%u uavs=%u", count, uavStart, uavCount) + names)))
        return;
    if (count > kD3D11RenderTargetSlotCount || uavStart < count ||
        size_t(uavStart) + uavCount > kD3D11RenderTargetSlotCount || (uavCount && !uavs)) {
        Refuse(method, E_INVALIDARG, "views overlap or exceed the output slots");
        return;
    }
    BindOutputs(count, views, depth, uavStart, uavCount, uavs);
}

void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4])
{
    const char* method = "ID3D11DeviceContext::ClearRenderTargetView";
    if (FAILED(Enter(method, Format("'%s' %g,%g,%g,%g", view ? view->GetDebugName().c_str() : "", double(color[0]),
                                    double(color[1]), double(color[2]), double(color[3])))))
        return;
    if (!view || !view->IsAlive())
        Refuse(method, E_INVALIDARG, "missing or dead view");
}

template <typename T> void ID3D11DeviceContext::Hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    SafeRelease(slot);
    slot = object;
}

namespace {
std::string NameOf(const D3D11StandInObject* object)
{
    return object ? "'" + object->GetDebugName() + "'" : std::string("null");
}

// Null objects are allowed (they select the default); dead ones are refused.
bool Bindable(const char* method, const D3D11StandInObject* object)
{
    if (object && !object->IsAlive()) {
        Refuse(method, E_INVALIDARG, "dead object");
        return false;
    }
    return true;
}
} // namespace

void ID3D11DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil)
{
    const char* method = "ID3D11DeviceContext::ClearDepthStencilView";
    if (FAILED(Enter(method,
                     Format("%s flags=%u depth=%g stencil=%u", NameOf(view).c_str(), flags, double(depth), stencil))))
        return;
    if (!view || !view->IsAlive() || !(flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)))
        Refuse(method, E_INVALIDARG, "missing or dead view, or nothing to clear");
}

void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask)
{
    const char* method = "ID3D11DeviceContext::OMSetBlendState";
    if (FAILED(Enter(method, Format("%s factor=%s mask=0x%x", NameOf(state).c_str(), blendFactor ? "set" : "none",
                                    sampleMask))) ||
        !Bindable(method, state))
        return;
    Hold(m_BlendState, state);
}

void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    const char* method = "ID3D11DeviceContext::OMSetDepthStencilState";
    if (FAILED(Enter(method, Format("%s ref=%u", NameOf(state).c_str(), stencilRef))) || !Bindable(method, state))
        return;
    Hold(m_DepthStencilState, state);
    m_StencilRef = stencilRef;
}

void ID3D11DeviceContext::RSSetState(ID3D11RasterizerState* state)
{
    const char* method = "ID3D11DeviceContext::RSSetState";
    if (FAILED(Enter(method, NameOf(state))) || !Bindable(method, state))
        return;
    Hold(m_RasterizerState, state);
}

void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    const char* method = "ID3D11DeviceContext::RSSetViewports";
    std::string arguments = Format("count=%u", count);
    for (UINT i = 0; i < count && viewports; ++i)
        arguments += Format(" (%g,%g,%g,%g %g-%g)", double(viewports[i].TopLeftX), double(viewports[i].TopLeftY),
                            double(viewports[i].Width), double(viewports[i].Height), double(viewports[i].MinDepth),
                            double(viewports[i].MaxDepth));
    if (FAILED(Enter(method, arguments)))
        return;
    if (count > 16 || (count && !viewports)) {
        Refuse(method, E_INVALIDARG, "too many viewports");
        return;
    }
    m_Viewport = count ? viewports[0] : D3D11_VIEWPORT{};
}

void ID3D11DeviceContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects)
{
    const char* method = "ID3D11DeviceContext::RSSetScissorRects";
    std::string arguments = Format("count=%u", count);
    for (UINT i = 0; i < count && rects; ++i)
        arguments += Format(" (%d,%d,%d,%d)", rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    if (FAILED(Enter(method, arguments)))
        return;
    if (count > 16 || (count && !rects)) {
        Refuse(method, E_INVALIDARG, "too many rectangles");
        return;
    }
    m_Scissor = count ? rects[0] : D3D11_RECT{};
}

void ID3D11DeviceContext::IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                             const UINT* offsets)
{
    const char* method = "ID3D11DeviceContext::IASetVertexBuffers";
    std::string arguments = Format("slot=%u count=%u", slot, count);
    for (UINT i = 0; i < count && buffers && strides && offsets; ++i)
        arguments += Format(" %s/%u+%u", NameOf(buffers[i]).c_str(), strides[i], offsets[i]);
    if (FAILED(Enter(method, arguments)))
        return;
    if (size_t(slot) + count > m_VertexBuffers.size() || (count && (!buffers || !strides || !offsets))) {
        Refuse(method, E_INVALIDARG, "slots outside the input assembler");
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        if (!Bindable(method, buffers[i]))
            continue;
        if (buffers[i] && !(buffers[i]->GetBindFlags() & D3D11_BIND_VERTEX_BUFFER)) {
            Refuse(method, E_INVALIDARG, "not a vertex buffer");
            continue;
        }
        Hold(m_VertexBuffers[slot + i], buffers[i]);
    }
}

void ID3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    const char* method = "ID3D11DeviceContext::IASetIndexBuffer";
    if (FAILED(Enter(method, Format("%s fmt=%u +%u", NameOf(buffer).c_str(), format, offset))) ||
        !Bindable(method, buffer))
        return;
    if (buffer && !(buffer->GetBindFlags() & D3D11_BIND_INDEX_BUFFER)) {
        Refuse(method, E_INVALIDARG, "not an index buffer");
        return;
    }
    Hold(m_IndexBuffer, buffer);
}

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    const char* method = "ID3D11DeviceContext::IASetInputLayout";
    if (FAILED(Enter(method, NameOf(layout))) || !Bindable(method, layout))
        return;
    Hold(m_InputLayout, layout);
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    if (FAILED(Enter("ID3D11DeviceContext::IASetPrimitiveTopology", Format("%u", topology))))
        return;
    m_Topology = topology;
}

bool ID3D11DeviceContext::CheckDraw(const char* method, bool indexed)
{
    if (m_Topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) {
        Refuse(method, E_INVALIDARG, "no topology");
        return false;
    }
    if (indexed && !m_IndexBuffer) {
        Refuse(method, E_INVALIDARG, "no index buffer");
        return false;
    }
    // Every element of the layout reads a bound stream.
    if (!m_InputLayout)
        return true;
    for (const D3D11InputElement& element : m_InputLayout->GetElements()) {
        if (!m_VertexBuffers[element.slot]) {
            Refuse(method, E_INVALIDARG, Format("no vertex buffer in slot %u", element.slot));
            return false;
        }
    }
    return true;
}

void ID3D11DeviceContext::Draw(UINT vertexCount, UINT firstVertex)
{
    const char* method = "ID3D11DeviceContext::Draw";
    if (SUCCEEDED(Enter(method, Format("%u from %u", vertexCount, firstVertex))))
        CheckDraw(method, false);
}

void ID3D11DeviceContext::DrawIndexed(UINT indexCount, UINT firstIndex, int32_t baseVertex)
{
    const char* method = "ID3D11DeviceContext::DrawIndexed";
    if (FAILED(Enter(method, Format("%u from %u base %d", indexCount, firstIndex, baseVertex))) ||
        !CheckDraw(method, true))
        return;
    if ((size_t(firstIndex) + indexCount) * 2 > m_IndexBuffer->GetBytes().size())
        Refuse(method, E_INVALIDARG, "indices outside the index buffer");
}

void ID3D11DeviceContext::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT firstVertex, UINT firstInstance)
{
    const char* method = "ID3D11DeviceContext::DrawInstanced";
    if (SUCCEEDED(Enter(method, Format("%u x%u from %u,%u", vertexCount, instanceCount, firstVertex, firstInstance))))
        CheckDraw(method, false);
}

void ID3D11DeviceContext::DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset)
{
    const char* method = "ID3D11DeviceContext::DrawInstancedIndirect";
    if (FAILED(Enter(method, Format("%s +%u", NameOf(arguments).c_str(), offset))) || !CheckDraw(method, false))
        return;
    if (!arguments || !arguments->IsAlive() || size_t(offset) + 16 > arguments->GetBytes().size())
        Refuse(method, E_INVALIDARG, "missing buffer or arguments outside it");
}

void ID3D11DeviceContext::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                             ID3D11Resource* source, UINT sourceSubresource, DXGI_FORMAT format)
{
    const char* method = "ID3D11DeviceContext::ResolveSubresource";
    if (FAILED(Enter(method, Format("%s[%u] <- %s[%u] fmt=%u", NameOf(destination).c_str(), destinationSubresource,
                                    NameOf(source).c_str(), sourceSubresource, format))))
        return;
    if (!destination || !source || !destination->IsAlive() || !source->IsAlive() ||
        destination->GetDimension() != ID3D11Resource::kTexture2D ||
        source->GetDimension() != ID3D11Resource::kTexture2D) {
        Refuse(method, E_INVALIDARG, "missing, dead or not 2D textures");
        return;
    }
    const D3D11_TEXTURE2D_DESC& to = static_cast<ID3D11Texture2D*>(destination)->Desc();
    const D3D11_TEXTURE2D_DESC& from = static_cast<ID3D11Texture2D*>(source)->Desc();
    if (destinationSubresource >= destination->GetSubresources().size() ||
        sourceSubresource >= source->GetSubresources().size())
        Refuse(method, E_INVALIDARG, "no such subresource");
    else if (from.SampleDesc.Count < 2 || to.SampleDesc.Count != 1)
        Refuse(method, E_INVALIDARG, "source not multisampled or destination multisampled");
    else if (from.Width != to.Width || from.Height != to.Height)
        Refuse(method, E_INVALIDARG, "sizes differ");
}

void ID3D11DeviceContext::GenerateMips(ID3D11ShaderResourceView* view)
{
    const char* method = "ID3D11DeviceContext::GenerateMips";
    if (FAILED(Enter(method, NameOf(view))))
        return;
    ID3D11Resource* resource = view && view->IsAlive() ? view->PeekResource() : nullptr;
    UINT misc = 0, bind = 0;
    if (resource && resource->GetDimension() == ID3D11Resource::kTexture2D) {
        misc = static_cast<ID3D11Texture2D*>(resource)->Desc().MiscFlags;
        bind = resource->GetBindFlags();
    } else if (resource && resource->GetDimension() == ID3D11Resource::kTexture3D) {
        D3D11_TEXTURE3D_DESC volume;
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&volume);
        misc = volume.MiscFlags;
        bind = volume.BindFlags;
    }
    const UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (!(misc & D3D11_RESOURCE_MISC_GENERATE_MIPS) || (bind & needed) != needed)
        Refuse(method, E_INVALIDARG, "resource cannot generate mips");
}

void ID3D11DeviceContext::End(ID3D11Query* query)
{
    const char* method = "ID3D11DeviceContext::End";
    if (FAILED(Enter(method, query ? Format("#%u", query->GetSerial()) : std::string("null"))))
        return;
    if (!query || !query->IsAlive()) {
        Refuse(method, E_INVALIDARG, "missing or dead query");
        return;
    }
    query->MarkEnded();
}

HRESULT ID3D11DeviceContext::GetData(ID3D11Query* query, void* data, UINT size, UINT flags)
{
    const char* method = "ID3D11DeviceContext::GetData";
    HRESULT hr =
        Enter(method, query ? Format("#%u size=%u flags=%u", query->GetSerial(), size, flags) : std::string("null"));
    if (FAILED(hr))
        return hr;
    if (!query || !query->IsAlive() || (size && !data))
        return Refuse(method, E_INVALIDARG, "missing or dead query, or no room for the answer");
    if (!query->IsEnded())
        return Refuse(method, DXGI_ERROR_INVALID_CALL, "query not ended");
    if (!query->Poll())
        return S_FALSE;
    if (data && size >= sizeof(BOOL)) {
        const BOOL done = 1;
        std::memcpy(data, &done, sizeof(done));
    }
    return S_OK;
}

void ID3D11DeviceContext::ClearState()
{
    Enter("ID3D11DeviceContext::ClearState", "");
    ReleaseBindings();
}

void ID3D11DeviceContext::Flush()
{
    Enter("ID3D11DeviceContext::Flush", "");
}

void ID3D11DeviceContext::GetDevice(ID3D11Device** device)
{
    m_Device->AddRef();
    *device = m_Device;
}

void* ID3D11DeviceContext::Interface(REFIID iid)
{
    if (iid == IID_ID3D11DeviceContext || (iid == IID_ID3D11DeviceContext2 && GetD3D11StandInConfig().hasContext2))
        return this;
    return nullptr;
}

void ID3D11DeviceContext::OnFinalRelease()
{
    // Whatever is still bound is let go with the context.
    ReleaseBindings();
}

void ID3D11DeviceContext::ReleaseBindings()
{
    for (auto& stage : m_Resources)
        for (auto& view : stage)
            SafeRelease(view);
    for (auto& stage : m_Samplers)
        for (auto& sampler : stage)
            SafeRelease(sampler);
    for (auto& view : m_RenderTargets)
        SafeRelease(view);
    SafeRelease(m_DepthStencil);
    for (auto& stage : m_ConstantBuffers)
        for (auto& buffer : stage)
            SafeRelease(buffer);
    for (auto& shader : m_Shaders)
        SafeRelease(shader);
    for (auto& view : m_UnorderedAccessViews)
        SafeRelease(view);
    SafeRelease(m_BlendState);
    SafeRelease(m_DepthStencilState);
    SafeRelease(m_RasterizerState);
    SafeRelease(m_InputLayout);
    for (auto& buffer : m_VertexBuffers)
        SafeRelease(buffer);
    SafeRelease(m_IndexBuffer);
    m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}
