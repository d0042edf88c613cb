#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureReferences.h"

namespace {
// A concrete texture that counts its device reloads.
class CountingTexture : public Texture
{
public:
    static constexpr int kClassID = 300;
    CountingTexture(int label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return kTexDim2D; }
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 48; }
    bool CanUseAtOwnSize() const override { return usableAtOwnSize; }
    bool HasMipLevels() const override { return false; }
    void UnloadFromGfxDevice(bool) override { log.push_back("unload"); }
    void UploadToGfxDevice() override { log.push_back("upload"); }

    bool usableAtOwnSize = true;
    std::vector<std::string> log;
};

class TextureBaseTest : public TextureTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterObjectClass(CountingTexture::kClassID, Texture::kClassID, "CountingTexture", sizeof(CountingTexture),
                            &ProduceInstance<CountingTexture>, false, false);
    }
    void TearDown() override
    {
        Texture::SetAnisotropicFilteringMode(kAnisotropicEnable);
        SetAnisoLimits(1, 16);
        Texture::SetMasterTextureLimit(0, false);
        TextureTest::TearDown();
    }
};

TEST_F(TextureBaseTest, SettersReapplyOnlyWhenTheValueChanges)
{
    CountingTexture* texture = Produce<CountingTexture>();
    const std::string id = std::to_string(texture->GetDeviceTextureId());
    m_Device.ClearCalls();

    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetAnisoLevel(1);
    texture->SetMipMapBias(0.0f);
    texture->SetMipMapBias(0.5f);
    texture->SetStoredColorSpace(1);
    texture->SetStoredColorSpace(0);
    const std::vector<std::string> expected = {
        "SetTextureParams " + id + ",2,2,0,1,0,0,2",
        "SetTextureParams " + id + ",2,2,1,1,0,0,2",
        "SetTextureParams " + id + ",2,2,1,1,0,0,2",
        "SetTextureParams " + id + ",2,2,1,1,0,0,2",
    };
    EXPECT_EQ(m_Device.GetCalls(), expected);
    EXPECT_FLOAT_EQ(texture->GetMipMapBias(), 0.5f);
    EXPECT_EQ(texture->GetStoredColorSpace(), 0);
}

TEST_F(TextureBaseTest, NonPowerOfTwoTexturesClampOnRestrictedDevices)
{
    CountingTexture* texture = Produce<CountingTexture>();
    texture->usableAtOwnSize = false;
    for (int npot : {1, 2}) {
        GetGpuCaps().npot = npot;
        m_Device.ClearCalls();
        texture->ApplySamplingSettings();
        ASSERT_EQ(m_Device.GetCalls().size(), 1u);
        const std::string wrap = npot == 1 ? ",2,1,1," : ",2,1,0,";
        EXPECT_NE(m_Device.GetCalls()[0].find(wrap), std::string::npos) << m_Device.GetCalls()[0];
    }
}

TEST_F(TextureBaseTest, DeviceIdsFindTheirTextureWhileItLives)
{
    CountingTexture* first = Produce<CountingTexture>();
    CountingTexture* second = Produce<CountingTexture>();
    const TextureID firstID = first->GetDeviceTextureId();
    EXPECT_NE(firstID, second->GetDeviceTextureId());
    EXPECT_EQ(Texture::FindTextureWithID(firstID), first);
    EXPECT_EQ(Texture::FindTextureWithID(second->GetDeviceTextureId()), second);
    DeleteObjectKeepFileRecord(first);
    EXPECT_EQ(Texture::FindTextureWithID(firstID), nullptr);
    EXPECT_EQ(Texture::FindTextureWithID(0), nullptr);
    EXPECT_EQ(Texture::FindTextureWithID(-1), nullptr);
}

TEST_F(TextureBaseTest, AnisotropyFollowsTheGlobalModeAndLimits)
{
    {
        ReportCapture capture;
        SetAnisoLimits(0, 20);
        EXPECT_TRUE(capture.Contains("gUserMinAniso < 1"));
        EXPECT_TRUE(capture.Contains("gUserMaxAniso > 16"));
    }
    int minimum = 0;
    int maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 16);

    struct Case
    {
        int mode;
        int filter;
        int level;
        int minimum;
        int maximum;
        int expected;
    };
    const Case cases[] = {
        {kAnisotropicEnable, kTexFilterBilinear, 4, 1, 16, 4},
        {kAnisotropicEnable, kTexFilterBilinear, 12, 1, 8, 8},
        {kAnisotropicEnable, kTexFilterNearest, 4, 1, 16, 1},
        {kAnisotropicEnable, kTexFilterBilinear, 0, 1, 16, 1},
        {kAnisotropicDisable, kTexFilterTrilinear, 4, 1, 16, 1},
        {kAnisotropicForceEnable, kTexFilterBilinear, 1, 9, 16, 9},
        {kAnisotropicForceEnable, kTexFilterNearest, 1, 9, 16, 1},
    };
    for (const Case& c : cases) {
        SetAnisotropicFilteringModeValue(c.mode);
        SetAnisoLimits(c.minimum, c.maximum);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.level;
        EXPECT_EQ(settings.EffectiveAnisoLevel(), c.expected) << c.mode << " " << c.filter << " " << c.level;
    }
}

TEST_F(TextureBaseTest, ChangingTheModeReappliesEveryTexture)
{
    Produce<CountingTexture>();
    Produce<CountingTexture>();
    m_Device.ClearCalls();
    Texture::SetAnisotropicFilteringMode(kAnisotropicForceEnable);
    EXPECT_EQ(m_Device.CountCalls("SetTextureParams"), 2);
    Texture::SetAnisotropicFilteringMode(kAnisotropicForceEnable);
    EXPECT_EQ(m_Device.CountCalls("SetTextureParams"), 2);
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), kAnisotropicForceEnable);
}

TEST_F(TextureBaseTest, MasterTextureLimitReloadsOnlyOnARequestedChange)
{
    CountingTexture* texture = Produce<CountingTexture>();
    static int s_Regenerations = 0;
    s_Regenerations = 0;
    SetTextureLimitChangedCallback([] { ++s_Regenerations; });
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(texture->log.empty());
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(texture->log.empty());
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(texture->log, (std::vector<std::string>{"unload", "upload"}));
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(s_Regenerations, 1);
    SetTextureLimitChangedCallback(nullptr);
}
} // namespace

namespace {
// A device that answers the native object registered under an ID.
class NativeTextureDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void* GetNativeTexturePointer(TextureID texture) override { return TextureIdMap::Find(texture); }
};

TEST_F(TextureTest, NativeTexturesAreRegisteredUnderTheTextureIDAndAnsweredByTheDevice)
{
    NativeTextureDevice device(&m_Caps);
    SetGfxDevice(&device);
    TextureIdMap::Initialize();
    int native = 0;
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, reinterpret_cast<intptr_t>(&native)));
    EXPECT_EQ(texture->GetNativeTexturePtr(), &native);
    EXPECT_EQ(Produce<Texture2D>()->GetNativeTexturePtr(), nullptr);
    TextureIdMap::Uninitialize();
    SetGfxDevice(&m_Device);
}

TEST_F(TextureTest, SettingsReferencesResolveToTwoDimensionalTexturesOnly)
{
    Texture2D* texture = Produce<Texture2D>();
    TextureReference reference;
    EXPECT_EQ(ResolveTextureReference(reference), nullptr);
    reference.instanceID = texture->GetInstanceID();
    EXPECT_EQ(ResolveTextureReference(reference), texture);
    reference.instanceID = Produce<Texture3D>()->GetInstanceID();
    EXPECT_EQ(ResolveTextureReference(reference), nullptr);
}
} // namespace
