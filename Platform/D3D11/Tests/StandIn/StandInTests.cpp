#include "Platform/D3D11/D3D11StandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
class StandIn : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetD3D11StandIn();
        auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            GetLibraryEntry(LoadSystemLibrary("d3d11.dll"), "D3D11CreateDevice"));
        ASSERT_NE(create, nullptr);
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &m_Device,
                         nullptr, &m_Context),
                  S_OK);
    }
    void TearDown() override
    {
        SafeRelease(m_Context);
        SafeRelease(m_Device);
        EXPECT_EQ(ReportLiveD3D11Objects(), std::vector<std::string>());
        ResetD3D11StandIn();
    }

    ID3D11Texture2D* MakeTexture(UINT width, UINT height, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind,
                                 UINT mips = 1, UINT samples = 1)
    {
        D3D11_TEXTURE2D_DESC desc = {width, height, mips,
                                     1,     format, {samples, 0},
                                     usage, bind,   usage == D3D11_USAGE_STAGING ? D3D11_CPU_ACCESS_WRITE : 0u,
                                     0};
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    static size_t Refusals(const std::string& reason)
    {
        size_t count = 0;
        for (const std::string& line : GetD3D11CallLog())
            count += line.find("refused: " + reason) != std::string::npos ? 1 : 0;
        return count;
    }

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
};
} // namespace

TEST_F(StandIn, LibrariesAndEntryPointsCanBeRemoved)
{
    D3D11StandInConfig& config = GetD3D11StandInConfig();
    EXPECT_NE(LoadSystemLibrary("D3D11.DLL"), nullptr);
    config.hasCreateFactory1 = false;
    HMODULE dxgi = LoadSystemLibrary("dxgi.dll");
    EXPECT_EQ(GetLibraryEntry(dxgi, "CreateDXGIFactory1"), nullptr);
    EXPECT_NE(GetLibraryEntry(dxgi, "CreateDXGIFactory"), nullptr);
    EXPECT_EQ(GetLibraryEntry(dxgi, "D3D11CreateDevice"), nullptr);
    config.hasDxgiLibrary = false;
    EXPECT_EQ(LoadSystemLibrary("dxgi.dll"), nullptr);
    EXPECT_EQ(LoadSystemLibrary("other.dll"), nullptr);
}

TEST_F(StandIn, ReferenceCountsAndDeadObjects)
{
    ID3D11Texture2D* texture =
        MakeTexture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &view), S_OK);
    EXPECT_EQ(texture->Release(), 1u); // the view keeps it
    EXPECT_TRUE(texture->IsAlive());
    EXPECT_EQ(view->Release(), 0u);
    EXPECT_FALSE(texture->IsAlive());
    EXPECT_TRUE(texture->GetBytes().empty());
    // A further release is caught and logged instead of touching freed memory.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(Refusals("dead ID3D11Texture2D"), 1u);
    void* queried = nullptr;
    EXPECT_EQ(texture->QueryInterface(IID_ID3D11Resource, &queried), E_FAIL);
}

TEST_F(StandIn, OptionalInterfacesFollowTheConfiguration)
{
    void* queried = nullptr;
    ASSERT_EQ(m_Device->QueryInterface(IID_ID3D11Device1, &queried), S_OK);
    static_cast<ID3D11Device1*>(queried)->Release();
    GetD3D11StandInConfig().hasDevice1 = false;
    EXPECT_EQ(m_Device->QueryInterface(IID_ID3D11Device1, &queried), E_NOINTERFACE);
    EXPECT_EQ(queried, nullptr);
    EXPECT_EQ(m_Device->QueryInterface(IID_ID3D11Texture2D, &queried), E_NOINTERFACE);
}

TEST_F(StandIn, InjectedFailuresCountDown)
{
    FailD3D11Call("ID3D11Device::CreateSamplerState", E_OUTOFMEMORY, 2);
    D3D11_SAMPLER_DESC desc = {};
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    ID3D11SamplerState* sampler = nullptr;
    EXPECT_EQ(m_Device->CreateSamplerState(&desc, &sampler), E_OUTOFMEMORY);
    EXPECT_EQ(m_Device->CreateSamplerState(&desc, &sampler), E_OUTOFMEMORY);
    EXPECT_EQ(sampler, nullptr);
    EXPECT_EQ(m_Device->CreateSamplerState(&desc, &sampler), S_OK);
    sampler->Release();
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateSamplerState"), 3u);
}

TEST_F(StandIn, CreationRefusesWhatTheInterfaceRefuses)
{
    struct Case
    {
        D3D11_TEXTURE2D_DESC desc;
        const char* reason;
    };
    const Case cases[] = {
        {{6, 4, 1, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
         "block-compressed size"},
        {{4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
         "too many mip levels"},
        {{4,
          4,
          1,
          1,
          DXGI_FORMAT_R8G8B8A8_UNORM,
          {1, 0},
          D3D11_USAGE_STAGING,
          D3D11_BIND_SHADER_RESOURCE,
          D3D11_CPU_ACCESS_WRITE,
          0},
         "staging texture"},
        {{4, 4, 1, 5, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TEXTURECUBE},
         "cube texture"},
        {{4, 4, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0}, "unknown format"},
        {{0, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0}, "bad size"},
        {{4, 4, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0}, "bad sample count"},
    };
    for (const Case& c : cases) {
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&c.desc, nullptr, &texture), E_INVALIDARG) << c.reason;
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(Refusals(c.reason), 1u) << c.reason;
    }
}

TEST_F(StandIn, ViewsOfTheWrongKindAreRefused)
{
    ID3D11Texture2D* plain = MakeTexture(4, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* multisampled =
        MakeTexture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 1, 4);
    struct Case
    {
        ID3D11Texture2D* texture;
        D3D11_SHADER_RESOURCE_VIEW_DESC desc;
        HRESULT result;
    };
    const Case cases[] = {
        {plain, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, 0, UINT(-1), 0, 1}, S_OK},
        {plain, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DMS, 0, 1, 0, 1}, E_INVALIDARG},
        {plain, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 1, 0, 1}, E_INVALIDARG},
        {plain, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE3D, 0, 1, 0, 1}, E_INVALIDARG},
        {plain, {DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 1}, E_INVALIDARG},
        {plain, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, 1, 1, 0, 1}, E_INVALIDARG},
        {multisampled, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DMS, 0, 1, 0, 1}, S_OK},
        {multisampled, {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 1}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        ID3D11ShaderResourceView* view = nullptr;
        EXPECT_EQ(m_Device->CreateShaderResourceView(c.texture, &c.desc, &view), c.result) << c.desc.ViewDimension;
        EXPECT_EQ(view != nullptr, c.result == S_OK);
        SafeRelease(view);
    }
    // A texture not bound as a render target has no render-target view.
    ID3D11RenderTargetView* target = nullptr;
    EXPECT_EQ(m_Device->CreateRenderTargetView(multisampled, nullptr, &target), E_INVALIDARG);
    plain->Release();
    multisampled->Release();
}

TEST_F(StandIn, CopiesAndUpdatesStayInsideTheirSubresources)
{
    ID3D11Texture2D* staging = MakeTexture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0);
    ID3D11Texture2D* target =
        MakeTexture(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    EXPECT_EQ(mapped.RowPitch, 16u);
    D3D11_MAPPED_SUBRESOURCE again;
    EXPECT_EQ(m_Context->Map(staging, 0, D3D11_MAP_WRITE, 0, &again), E_INVALIDARG); // already mapped
    EXPECT_EQ(again.pData, nullptr);
    for (UINT i = 0; i < 64; ++i)
        static_cast<uint8_t*>(mapped.pData)[i] = uint8_t(i);
    // Copying from a mapped resource is refused.
    m_Context->CopySubresourceRegion(target, 0, 0, 0, 0, staging, 0, nullptr);
    EXPECT_EQ(Refusals("resource is mapped"), 1u);
    m_Context->Unmap(staging, 0);

    const std::vector<uint8_t> before = target->GetBytes();
    // The whole 4x4 source does not fit a 2x2 destination; a box outside the source is refused too.
    m_Context->CopySubresourceRegion(target, 0, 0, 0, 0, staging, 0, nullptr);
    D3D11_BOX outside = {3, 3, 0, 5, 5, 1};
    m_Context->CopySubresourceRegion(target, 0, 0, 0, 0, staging, 0, &outside);
    m_Context->CopySubresourceRegion(target, 3, 0, 0, 0, staging, 0, nullptr);
    EXPECT_EQ(target->GetBytes(), before);
    EXPECT_EQ(Refusals("region outside the destination"), 1u);
    EXPECT_EQ(Refusals("box outside the source"), 1u);
    EXPECT_EQ(Refusals("no such subresource"), 1u);

    D3D11_BOX corner = {2, 2, 0, 4, 4, 1};
    m_Context->CopySubresourceRegion(target, 0, 0, 0, 0, staging, 0, &corner);
    const uint8_t expected[] = {40, 41, 42, 43, 44, 45, 46, 47, 56, 57, 58, 59, 60, 61, 62, 63};
    EXPECT_EQ(std::memcmp(target->GetBytes().data(), expected, sizeof(expected)), 0);

    const uint8_t texel[4] = {9, 9, 9, 9};
    D3D11_BOX beyond = {1, 1, 0, 3, 2, 1};
    m_Context->UpdateSubresource(target, 0, &beyond, texel, 4, 0);
    EXPECT_EQ(Refusals("box outside the subresource"), 1u);
    D3D11_BOX last = {1, 1, 0, 2, 2, 1};
    m_Context->UpdateSubresource(target, 0, &last, texel, 4, 0);
    EXPECT_EQ(std::memcmp(target->GetBytes().data() + 12, texel, 4), 0);
    // Staging textures are not updated this way.
    m_Context->UpdateSubresource(staging, 0, nullptr, texel, 4, 0);
    EXPECT_EQ(Refusals("only default-usage"), 1u);
    staging->Release();
    target->Release();
}

TEST_F(StandIn, BoundObjectsStayAliveUntilUnbound)
{
    ID3D11Texture2D* texture =
        MakeTexture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &view), S_OK);
    m_Context->PSSetShaderResources(5, 1, &view);
    view->Release();
    texture->Release();
    EXPECT_TRUE(view->IsAlive());
    EXPECT_EQ(m_Context->PeekShaderResource(1, 5), view);
    ID3D11SamplerState* none = nullptr;
    m_Context->PSSetSamplers(16, 1, &none);
    EXPECT_EQ(Refusals("slots outside the stage"), 1u);
    m_Context->ClearState();
    EXPECT_FALSE(view->IsAlive());
    EXPECT_FALSE(texture->IsAlive());
}

TEST_F(StandIn, SwapChainBuffersCannotResizeWhileReferenced)
{
    void* factory = nullptr;
    ASSERT_EQ(reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(
                  GetLibraryEntry(LoadSystemLibrary("dxgi.dll"), "CreateDXGIFactory1"))(IID_IDXGIFactory1, &factory),
              S_OK);
    auto* dxgi = static_cast<IDXGIFactory1*>(factory);
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc = {8, 8, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.Windowed = 1;
    IDXGISwapChain* swapChain = nullptr;
    ASSERT_EQ(dxgi->CreateSwapChain(m_Device, &desc, &swapChain), S_OK);
    void* buffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, &buffer), S_OK);
    EXPECT_EQ(swapChain->ResizeBuffers(1, 16, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    static_cast<ID3D11Texture2D*>(buffer)->Release();
    EXPECT_EQ(swapChain->ResizeBuffers(1, 16, 16, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_EQ(swapChain->PeekBuffer()->Desc().Width, 16u);
    EXPECT_EQ(swapChain->PeekBuffer()->Desc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Stereo needs the windowed-stereo setting.
    DXGI_SWAP_CHAIN_DESC1 stereo = {8,
                                    8,
                                    DXGI_FORMAT_R8G8B8A8_UNORM,
                                    1,
                                    {1, 0},
                                    DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                    2,
                                    DXGI_SCALING_STRETCH,
                                    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                    DXGI_ALPHA_MODE_UNSPECIFIED,
                                    0};
    IDXGISwapChain1* stereoChain = nullptr;
    EXPECT_EQ(dxgi->CreateSwapChainForHwnd(m_Device, nullptr, &stereo, nullptr, nullptr, &stereoChain),
              DXGI_ERROR_UNSUPPORTED);
    swapChain->Release();
    dxgi->Release();
}

namespace {
// A container with one "ISGN" chunk naming the semantics (index 0 each); the checksum is not looked at.
std::vector<uint8_t> SignatureContainer(const std::vector<std::string>& semantics)
{
    std::vector<uint8_t> data(8 + 24 * semantics.size());
    auto put = [](std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
        std::memcpy(bytes.data() + offset, &value, 4);
    };
    put(data, 0, uint32_t(semantics.size()));
    put(data, 4, 8);
    for (size_t i = 0; i < semantics.size(); ++i) {
        put(data, 8 + 24 * i, uint32_t(data.size()));
        data.insert(data.end(), semantics[i].begin(), semantics[i].end());
        data.push_back(0);
    }
    std::vector<uint8_t> container(36 + 8 + data.size());
    std::memcpy(container.data(), "DXBC", 4);
    put(container, 20, 1);
    put(container, 24, uint32_t(container.size()));
    put(container, 28, 1);
    put(container, 32, 36);
    std::memcpy(container.data() + 36, "ISGN", 4);
    put(container, 40, uint32_t(data.size()));
    std::copy(data.begin(), data.end(), container.begin() + 44);
    return container;
}
} // namespace

TEST_F(StandIn, InputLayoutsNeedAnElementForEverySignatureInput)
{
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    ID3D11InputLayout* layout = nullptr;
    const std::vector<uint8_t> position = SignatureContainer({"POSITION"});
    EXPECT_EQ(m_Device->CreateInputLayout(elements, 2, position.data(), position.size(), &layout), S_OK);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetElements().size(), 2u);
    SafeRelease(layout);
    const std::vector<uint8_t> normal = SignatureContainer({"position", "NORMAL"});
    EXPECT_EQ(m_Device->CreateInputLayout(elements, 2, normal.data(), normal.size(), &layout), E_INVALIDARG);
    EXPECT_EQ(Refusals("input NORMAL0 has no element"), 1u);
    const std::vector<uint8_t> color = SignatureContainer({"COLOR"});
    EXPECT_EQ(m_Device->CreateInputLayout(elements, 2, color.data(), color.size(), &layout), E_INVALIDARG);
    EXPECT_EQ(Refusals("input COLOR0 has no format"), 1u);
    // A signature whose name offset runs past its chunk is no signature.
    std::vector<uint8_t> broken = position;
    broken[36 + 8 + 8] = 0xF0;
    EXPECT_EQ(m_Device->CreateInputLayout(elements, 2, broken.data(), broken.size(), &layout), E_INVALIDARG);
    EXPECT_EQ(Refusals("no input signature"), 1u);
    EXPECT_EQ(layout, nullptr);
}

TEST_F(StandIn, DrawsAreCheckedAgainstWhatIsBound)
{
    const D3D11_BUFFER_DESC indexDesc = {12, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* indices = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&indexDesc, nullptr, &indices), S_OK);
    m_Context->DrawIndexed(3, 0, 0);
    EXPECT_EQ(Refusals("no topology"), 1u);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->DrawIndexed(3, 0, 0);
    EXPECT_EQ(Refusals("no index buffer"), 1u);
    m_Context->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
    m_Context->DrawIndexed(6, 2, 0);
    EXPECT_EQ(Refusals("indices outside the index buffer"), 1u);
    m_Context->DrawIndexed(6, 0, 0);

    const D3D11_INPUT_ELEMENT_DESC element = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    const std::vector<uint8_t> signature = SignatureContainer({"POSITION"});
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_Device->CreateInputLayout(&element, 1, signature.data(), signature.size(), &layout), S_OK);
    m_Context->IASetInputLayout(layout);
    m_Context->Draw(3, 0);
    EXPECT_EQ(Refusals("no vertex buffer in slot 1"), 1u);
    // An index buffer is not a vertex buffer.
    const UINT stride = 12, offset = 0;
    m_Context->IASetVertexBuffers(1, 1, &indices, &stride, &offset);
    EXPECT_EQ(Refusals("not a vertex buffer"), 1u);
    // The context holds what is bound until the state is cleared.
    ID3D11InputLayout* boundLayout = layout;
    ID3D11Buffer* boundIndices = indices;
    SafeRelease(layout);
    SafeRelease(indices);
    EXPECT_TRUE(boundLayout->IsAlive());
    EXPECT_TRUE(boundIndices->IsAlive());
    m_Context->ClearState();
    EXPECT_FALSE(boundLayout->IsAlive());
    EXPECT_FALSE(boundIndices->IsAlive());
}

TEST_F(StandIn, EventQueriesAnswerAfterTheConfiguredPolls)
{
    GetD3D11StandInConfig().eventQueryPendingPolls = 2;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&desc, &query), S_OK);
    EXPECT_EQ(m_Context->GetData(query, nullptr, 0, 0), DXGI_ERROR_INVALID_CALL); // not ended yet
    m_Context->End(query);
    EXPECT_EQ(m_Context->GetData(query, nullptr, 0, 0), S_FALSE);
    EXPECT_EQ(m_Context->GetData(query, nullptr, 0, 0), S_FALSE);
    BOOL done = 0;
    EXPECT_EQ(m_Context->GetData(query, &done, sizeof(done), 0), S_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::GetData #1"), 4u);
    SafeRelease(query);
}

namespace {
// Two displays behind the first adapter: one at the origin, one to its right with two modes.
bool TwoDisplays(int index, D3D11OutputConfig& output)
{
    if (index > 1)
        return false;
    if (index == 1) {
        output.deviceName = u"\\\\.\\DISPLAY2";
        output.left = 1024;
        output.width = 1280;
        output.height = 1024;
        output.modes = {{1280, 1024, {75, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},
                        {1024, 768, {60000, 1001}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0}};
    }
    return true;
}
} // namespace

TEST_F(StandIn, OutputsDescribeTheirDisplaysAndListTheirModesByFormat)
{
    IDXGIFactory* factory = nullptr;
    auto create = reinterpret_cast<HRESULT (*)(REFIID, void**)>(
        GetLibraryEntry(LoadSystemLibrary("dxgi.dll"), "CreateDXGIFactory"));
    ASSERT_EQ(create(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    GetD3D11StandInConfig().outputSource = &TwoDisplays;
    IDXGIOutput* output = nullptr;
    EXPECT_EQ(adapter->EnumOutputs(2, &output), DXGI_ERROR_NOT_FOUND);
    ASSERT_EQ(adapter->EnumOutputs(1, &output), S_OK);

    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    EXPECT_EQ(std::u16string(desc.DeviceName), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(desc.DesktopCoordinates.left, 1024);
    EXPECT_EQ(desc.DesktopCoordinates.right, 2304);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, 1024);

    // Count first, then the array; a short array gets what fits and "more data".
    UINT count = 0;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 2u);
    DXGI_MODE_DESC modes[2] = {};
    count = 1;
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, modes), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0].Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    count = 2;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), S_OK);
    EXPECT_EQ(modes[1].Width, 1024u);
    EXPECT_EQ(modes[1].RefreshRate.Denominator, 1001u);
    // Formats a display does not scan out list nothing.
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_BC1_UNORM, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, nullptr, nullptr), E_INVALIDARG);

    // The display went away: its output answers "not found".
    GetD3D11StandInConfig().outputSource = [](int, D3D11OutputConfig&) { return false; };
    EXPECT_EQ(output->GetDesc(&desc), DXGI_ERROR_NOT_FOUND);
    SafeRelease(output);

    // Without a source the first output is the default display.
    GetD3D11StandInConfig().outputSource = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.DesktopCoordinates.right, 1024);
    count = 2;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0].Height, 768u);
    SafeRelease(output);
    SafeRelease(adapter);
    SafeRelease(factory);
}
