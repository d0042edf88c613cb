#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

#include <cstring>

using Samplers = D3D11Test;

namespace {
D3D11_SAMPLER_DESC DescOf(ID3D11SamplerState* sampler)
{
    D3D11_SAMPLER_DESC desc = {};
    if (sampler)
        sampler->GetDesc(&desc);
    return desc;
}
} // namespace

class SamplerBinding : public D3D11Test
{
protected:
    TextureID MakeTexture()
    {
        const uint8_t texels[2 * 2 * 4] = {};
        const TextureID texture = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
        return texture;
    }
    static ID3D11ShaderResourceView* ViewOf(TextureID texture)
    {
        return static_cast<const TextureD3D11*>(TextureIdMap::Find(texture))->srv;
    }
    static ID3D11DeviceContext& Context() { return *GetD3D11Context(); }
    void Bind(int stage, int slot, int sampler, TextureID texture)
    {
        const GfxTextureBinding binding = {slot, sampler, texture};
        m_Device->SetTextures(stage, 1, &binding);
    }
};

TEST_F(Samplers, FilterFollowsFlagsAnisotropyAndFeatureLevel)
{
    struct Case
    {
        int levelClass;
        SamplerDesc desc;
        D3D11_FILTER filter;
        D3D11_COMPARISON_FUNC comparison;
    };
    const Case cases[] = {
        {3, {0.0f, 2, 0, 8, 0}, D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS},
        {0, {0.0f, 2, 0, 8, 0}, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_COMPARISON_LESS_EQUAL},
        {1, {0.0f, 1, 0, 8, 0}, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_COMPARISON_LESS_EQUAL},
        {2, {0.0f, 0, 0, 8, 0}, D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS_EQUAL},
        {5, {0.0f, 2, 0, 1, 0}, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_COMPARISON_LESS},
        {5, {0.0f, 0, 1, 0, 0}, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_COMPARISON_LESS},
        // Shadow maps compare, trilinear like bilinear; raw depth sampling cancels the comparison.
        {5,
         {0.0f, 2, 1, 8, kSamplerShadowCompare},
         D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
         D3D11_COMPARISON_LESS},
        {5, {0.0f, 0, 1, 0, kSamplerShadowCompare}, D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT, D3D11_COMPARISON_LESS},
        {5,
         {0.0f, 1, 1, 0, kSamplerShadowCompare | kSamplerRawDepth},
         D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
         D3D11_COMPARISON_LESS},
    };
    ASSERT_NE(CreateDevice(), nullptr);
    for (const Case& c : cases) {
        GetGpuCaps().d3d11FeatureLevelClass = c.levelClass;
        TexturesD3D11 store;
        const D3D11_SAMPLER_DESC desc = DescOf(store.GetSamplerState(c.desc));
        EXPECT_EQ(desc.Filter, c.filter) << c.levelClass << " " << int(c.desc.filter);
        EXPECT_EQ(desc.ComparisonFunc, c.comparison) << c.levelClass;
        const D3D11_TEXTURE_ADDRESS_MODE address =
            c.desc.wrap ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
        EXPECT_EQ(desc.AddressU, address);
        EXPECT_EQ(desc.AddressW, address);
        EXPECT_EQ(desc.MaxAnisotropy, c.desc.anisoLevel);
        EXPECT_LT(desc.MinLOD, -1e38f);
        EXPECT_GT(desc.MaxLOD, 1e38f);
    }
}

TEST_F(Samplers, EqualDescriptionsShareOneStateAndFailuresAreCached)
{
    ASSERT_NE(CreateDevice(), nullptr);
    TexturesD3D11& store = m_Device->GetTextures();
    const SamplerDesc bilinear = {0.5f, 1, 1, 0, 0};
    ID3D11SamplerState* first = store.GetSamplerState(bilinear);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(store.GetSamplerState(bilinear), first);
    EXPECT_EQ(first->GetDebugName(), "SamplerState-1-1");
    // Only the mip-map flag differs: a second state with the same settings.
    SamplerDesc withMips = bilinear;
    withMips.flags = kSamplerHasMipMaps;
    ID3D11SamplerState* second = store.GetSamplerState(withMips);
    EXPECT_NE(second, first);
    const D3D11_SAMPLER_DESC firstDesc = DescOf(first);
    const D3D11_SAMPLER_DESC secondDesc = DescOf(second);
    EXPECT_EQ(std::memcmp(&firstDesc, &secondDesc, sizeof(D3D11_SAMPLER_DESC)), 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateSamplerState"), 2u);

    FailD3D11Call("ID3D11Device::CreateSamplerState", E_OUTOFMEMORY);
    const SamplerDesc point = {0.0f, 0, 0, 0, 0};
    EXPECT_EQ(store.GetSamplerState(point), nullptr);
    EXPECT_EQ(store.GetSamplerState(point), nullptr);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateSamplerState"), 3u);
    EXPECT_EQ(store.GetBuiltinSampler(2), nullptr); // point with repeat: the cached failure
    EXPECT_EQ(DescOf(store.GetBuiltinSampler(1)).Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
}

TEST_F(SamplerBinding, TexturesWithEqualParametersShareTheirSampler)
{
    DeviceWithWindow();
    const TextureID a = MakeTexture();
    const TextureID b = MakeTexture();
    for (TextureID texture : {a, b})
        m_Device->SetTextureParams(texture, 2, 2, 0, 8, 0.0f, true, 0, 0);
    Bind(2, 0, 0, a);
    Bind(2, 1, 1, b);
    EXPECT_EQ(Context().PeekSampler(1, 0), Context().PeekSampler(1, 1));
    EXPECT_EQ(DescOf(Context().PeekSampler(1, 0)).Filter, D3D11_FILTER_ANISOTROPIC);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateSamplerState"), 1u);
}

TEST_F(SamplerBinding, RepeatedBindsAreSkippedOnlyWithTheirSampler)
{
    DeviceWithWindow();
    const TextureID texture = MakeTexture();
    ClearD3D11CallLog();
    Bind(2, 0, 0, texture);
    Bind(2, 0, 0, texture);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetShaderResources"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetSamplers"), 1u);
    // Without a sampler slot the view is sent every time.
    Bind(1, 3, -1, texture);
    Bind(1, 3, -1, texture);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetShaderResources slot=3 count=1"), 2u);
    EXPECT_EQ(Context().PeekShaderResource(0, 3), ViewOf(texture));
    // After invalidation nothing is skipped.
    m_Device->InvalidateState();
    Bind(2, 0, 0, texture);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetShaderResources"), 2u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetSamplers"), 2u);
    // An ID without a record binds nothing.
    Bind(2, 4, 4, 999999);
    EXPECT_EQ(Context().PeekShaderResource(1, 4), nullptr);
}

TEST_F(SamplerBinding, NewParametersUnbindAndTheNextBindTakesTheNewSampler)
{
    DeviceWithWindow();
    const TextureID texture = MakeTexture();
    Bind(2, 0, 0, texture);
    ID3D11SamplerState* before = Context().PeekSampler(1, 0);
    ASSERT_NE(before, nullptr);
    m_Device->SetTextureParams(texture, 2, 1, 1, 0, 0.0f, false, 0, 0);
    EXPECT_EQ(Context().PeekShaderResource(1, 0), nullptr);
    Bind(2, 0, 0, texture);
    EXPECT_EQ(Context().PeekShaderResource(1, 0), ViewOf(texture));
    ASSERT_NE(Context().PeekSampler(1, 0), before);
    EXPECT_EQ(DescOf(Context().PeekSampler(1, 0)).AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(DescOf(Context().PeekSampler(1, 0)).Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);

    // Uploads and deletions unbind too.
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(Context().PeekShaderResource(1, 0), nullptr);
}

TEST_F(SamplerBinding, TheTextureRenderTargetZeroDrawsIntoIsNotBound)
{
    DeviceWithWindow();
    const TextureID other = MakeTexture();
    Bind(2, 0, 0, other);
    const TextureID target = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(target, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    Bind(2, 0, 0, target);
    EXPECT_EQ(Context().PeekShaderResource(1, 0), ViewOf(other));

    // Bound to another target it samples normally.
    setup.color[0] = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(setup);
    Bind(2, 0, 0, target);
    EXPECT_EQ(Context().PeekShaderResource(1, 0), ViewOf(target));
    m_Device->DestroyRenderSurface(color);
    EXPECT_EQ(TextureIdMap::Find(target), nullptr);
}

TEST_F(SamplerBinding, UnbindingEveryStage)
{
    DeviceWithWindow();
    const TextureID texture = MakeTexture();
    for (int stage = 1; stage <= 5; ++stage)
        Bind(stage, stage, stage, texture);
    m_Device->UnbindAllStageTextures();
    for (int stage = 0; stage < 5; ++stage)
        EXPECT_EQ(Context().PeekShaderResource(stage, stage + 1), nullptr) << stage;
    // Samplers stay, and the sampler owners are still known: the rebind sends only the view.
    ClearD3D11CallLog();
    Bind(2, 2, 2, texture);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetShaderResources"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetSamplers"), 0u);
}
