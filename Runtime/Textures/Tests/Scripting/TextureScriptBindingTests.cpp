#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/WWWMemory.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/ScreenReadPermission.h"
#include "Runtime/Textures/Scripting/TextureScriptBindings.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

#include <string>
#include <utility>

// Scripts drive the texture family through the managed classes; the native textures and the log show what each
// call did and refused.
namespace {
class TextureScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterTextureClassCallbacks(); }

    void StartTextureScripts()
    {
        m_SavedCaps = GetGpuCaps();
        GpuCaps& caps = GetGpuCaps();
        caps.hasRenderToTexture = true;
        caps.usesHalfTexelOffset = false;
        caps.maxTextureSize = 4096;
        caps.maxRenderTextureSize = 4096;
        caps.maxCubeMapSize = 4096;
        caps.has3DTexture = true;
        caps.hasS3TCCompression = true;
        for (uint8_t& supported : caps.supportsTextureFormat)
            supported = 1;
        for (uint8_t& supported : caps.supportsRenderTextureFormat)
            supported = 1;
        m_Device = std::make_unique<RecordingGfxDevice>(&caps);
        SetGfxDevice(m_Device.get());
        InstallTextureDeviceExternals();
        CreateTemporaryRenderTexturePool();
        SetCoreInternalCallFamilyRegistration("Textures", &RegisterTextureBindings);
        // The managed downloads' own calls (their disposal above all) for the textures made from downloads.
        static const bool downloads = (AddInternalCallRegistration(&RegisterWWWScriptBindings), true);
        (void)downloads;
        Start(ORBEL_TEXTURE_SCRIPTS, "TextureScripts.dll");
    }

    void TearDown() override
    {
        ScreenReadPermission::Reset();
        ScriptBehaviourTest::TearDown();
        DestroyTemporaryRenderTexturePool();
        if (m_Device) {
            RemoveTextureDeviceExternals();
            SetGfxDevice(nullptr);
            GetGpuCaps() = m_SavedCaps;
        }
    }

    MonoObject* Invoke(const char* method, std::initializer_list<MonoObject*> objects = {},
                       std::initializer_list<int> numbers = {}, std::initializer_list<bool> flags = {})
    {
        ManagedCall call(GetScriptingMethod("TextureScripts.dll", "TextureTests", "TextureCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (MonoObject* object : objects)
            call.AddObject(object);
        for (int number : numbers)
            call.AddInt(number);
        for (bool flag : flags)
            call.AddBoolean(flag);
        return call.Invoke(nullptr);
    }

    std::string Text(const char* method, std::initializer_list<MonoObject*> objects = {})
    {
        return ScriptingStringToStdString(reinterpret_cast<MonoString*>(Invoke(method, objects))).c_str();
    }

    // The answer and what the call logged (checked after the capture ends, so that failures show).
    std::pair<std::string, std::string> Logged(const char* method, std::initializer_list<MonoObject*> objects = {})
    {
        ReportCapture capture;
        std::string answer = Text(method, objects);
        std::string log = capture.Finish();
        return {answer, log};
    }

    // A texture made by the script's constructor.
    Texture2D* Make(int width, int height, int format, bool mipmap)
    {
        Object* native = ScriptingObjectGetCachedPtr(Invoke("Make", {}, {width, height, format}, {mipmap}));
        EXPECT_NE(native, nullptr);
        return dynamic_cast<Texture2D*>(native);
    }

    int CountOf(int classID)
    {
        ObjectPtrArray found;
        FindObjectsOfClass(classID, found, false);
        return int(found.size());
    }

    GpuCaps m_SavedCaps;
    std::unique_ptr<RecordingGfxDevice> m_Device;
};

// A finished download of the given bytes whose security policy and kind the test chooses.
class ChosenDownload final : public WWWMemory
{
public:
    ChosenDownload(const std::string& bytes, int policy, Type type = kTypeMemory)
        : WWWMemory("http://elsewhere.invalid/picture.png"), m_Policy(policy), m_Type(type)
    {
        AppendPartialData(bytes.data(), bytes.size());
        Finish();
    }
    int GetSecurityPolicy() const override { return m_Policy; }
    Type GetType() const override { return m_Type; }

private:
    ~ChosenDownload() override = default;
    int m_Policy;
    Type m_Type;
};

// A managed WWW holding the download's one reference (its finalizer gives it back).
MonoObject* ManagedDownload(WWW* download)
{
    MonoClass* klass = GetCommonScriptingClasses().www;
    MonoObject* managed = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    Mono().mono_field_set_value(managed, Mono().mono_class_get_field_from_name(klass, "m_Ptr"), &download);
    return managed;
}

// Gives the download's reference back now: the finalizer would run only after the leak check, if at all.
void GiveBackDownload(MonoObject* managed)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(GetCommonScriptingClasses().www, "m_Ptr");
    WWW* download = nullptr;
    Mono().mono_field_get_value(managed, field, &download);
    if (!download)
        return;
    WWW* none = nullptr;
    Mono().mono_field_set_value(managed, field, &none);
    download->Release();
}

constexpr const char kNotReadable[] = "OrbelException:Texture 'Locked' is not readable, the texture memory can not be "
                                      "accessed from scripts. You can make the texture readable in the Texture Import "
                                      "Settings.";
} // namespace

TEST_F(TextureScriptTest, PixelCallsKeepToTheReadableRuleAndCheckLevelsAndSizes)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextureScripts();
    if (HasFatalFailure())
        return;

    Texture2D* locked = Make(4, 4, kTexFormatRGBA32, false);
    ASSERT_NE(locked, nullptr);
    locked->SetName("Locked");
    const ColorRGBAf before = locked->GetPixel(0, 1, 1);
    locked->SetIsReadable(false);
    EXPECT_EQ(Text("SetPixel", {ScriptingWrapperFor(locked)}), kNotReadable);
    locked->SetIsReadable(true);
    EXPECT_EQ(locked->GetPixel(0, 1, 1).r, before.r);

    Texture2D* texture = Make(8, 8, kTexFormatRGBA32, true);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->CountMipmaps(), 4);
    const std::vector<uint8_t> pixels(texture->GetImageData()->GetData(),
                                      texture->GetImageData()->GetData() + texture->GetImageData()->GetDataSize());
    {
        // GetPixels32 below the chain gives null; blocks whose element count leaves the int range give null
        // before the native side is asked (it would report a bad block).
        const auto [answer, log] = Logged("BadPixelCalls", {ScriptingWrapperFor(texture)});
        EXPECT_EQ(answer, "null null null");
        EXPECT_TRUE(Contains(log, "SetPixels32 failed: invalid miplevel, must be between 0 and 4")) << log;
        EXPECT_TRUE(Contains(log, "SetPixels32 failed: array of size 15 cannot contain 4x4 area")) << log;
        EXPECT_TRUE(Contains(log, "SetPixels32 failed: array of size 16 cannot contain 65536x65536 area")) << log;
        EXPECT_TRUE(Contains(log, "GetPixels32 failed: invalid miplevel, must be between 0 and 4")) << log;
        EXPECT_FALSE(Contains(log, "block")) << log;
    }
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), texture->GetImageData()->GetData()));

    EXPECT_EQ(Text("Block", {ScriptingWrapperFor(texture)}), "64 1");
    EXPECT_EQ(texture->GetPixel(0, 3, 2).r, 1.0f / 255.0f);

    // A DXT texture's smallest levels still come back as whole blocks.
    Texture2D* compressed = Make(16, 16, kTexFormatDXT1, true);
    ASSERT_NE(compressed, nullptr);
    const int alignment = GetFormatBlockAlignment(kTexFormatDXT1);
    ASSERT_GT(alignment, 1);
    EXPECT_EQ(Text("Block", {ScriptingWrapperFor(compressed)}),
              std::to_string(16 * 16) + " " + std::to_string(alignment * alignment));

    {
        const auto [cube, log] = Logged("Cube");
        EXPECT_EQ(cube, "3 0 0 4");
        EXPECT_TRUE(Contains(log, "GetPixels failed: invalid miplevel, must be between 0 and 3")) << log;
        EXPECT_TRUE(Contains(log, "SetPixels failed: invalid miplevel, must be between 0 and 3")) << log;
    }
    {
        const auto [volume, log] = Logged("Volume");
        EXPECT_EQ(volume, "0 2 16");
        EXPECT_TRUE(Contains(log, "SetPixels32 failed: invalid miplevel, must be between 0 and 3")) << log;
        EXPECT_TRUE(Contains(log, "GetPixels failed: invalid miplevel, must be between 0 and 3")) << log;
    }
}

TEST_F(TextureScriptTest, LoadingEncodingPackingAndReadingTheScreen)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextureScripts();
    if (HasFatalFailure())
        return;

    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, false);
    ASSERT_NE(texture, nullptr);
    {
        const auto [answer, log] = Logged("RawData", {ScriptingWrapperFor(texture)});
        EXPECT_EQ(answer,
                  "ok|ok|OrbelException:LoadRawTextureData: not enough data provided (will result in overread).|64");
        EXPECT_EQ(CountOccurrences(log, "No texture data provided to LoadRawTextureData"), 2u) << log;
    }

    EXPECT_EQ(Logged("Images").first, "True 2x2 (0,255,0) False 8x8 TrueTrueTrue");

    Texture2D* unreadable = Make(4, 4, kTexFormatRGBA32, false);
    ASSERT_NE(unreadable, nullptr);
    unreadable->SetIsReadable(false);
    {
        const auto [packed, log] = Logged("Pack", {ScriptingWrapperFor(unreadable)});
        EXPECT_EQ(packed, "4 True True True 8x8");
        EXPECT_EQ(CountOccurrences(log, "Texture atlas needs textures to have Readable flag set!"), 1u) << log;
    }

    // A texture from an unauthorised download: its own pixels are closed, and no texture may read the screen.
    Texture2D* downloaded = Make(4, 4, kTexFormatRGBA32, false);
    ASSERT_NE(downloaded, nullptr);
    downloaded->SetName("Locked");
    EXPECT_EQ(Logged("ReadScreen", {ScriptingWrapperFor(texture)}).first, "ok");
    RefuseUnauthorisedDownloadReads(*downloaded);
    EXPECT_EQ(Text("SetPixel", {ScriptingWrapperFor(downloaded)}), kNotReadable);
    const std::string denied = std::string("SecurityException:") + ScreenReadPermission::kDeniedMessage;
    EXPECT_EQ(Text("ReadScreen", {ScriptingWrapperFor(texture)}), denied);
    Texture2D* later = Make(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(Text("ReadScreen", {ScriptingWrapperFor(later)}), denied);
}

// Textures from downloads: readable as asked while the download's policy allows it; a download the policy refuses
// closes its texture's pixels and, for the rest of the process, the screen to every texture.
TEST_F(TextureScriptTest, DownloadedTexturesKeepToTheDownloadsPolicy)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextureScripts();
    if (HasFatalFailure())
        return;
    MonoArray* png = reinterpret_cast<MonoArray*>(Invoke("Png"));
    ASSERT_NE(png, nullptr);
    const std::string picture(reinterpret_cast<const char*>(ScriptingArrayElements(png)), ScriptingArrayLength(png));
    const std::string unreadable = "OrbelException:Texture '' is not readable, the texture memory can not be accessed "
                                   "from scripts. You can make the texture readable in the Texture Import Settings.";
    const std::string refused = std::string("SecurityException:") + ScreenReadPermission::kDeniedMessage;

    const auto fromDownload = [&](WWW* download, bool nonReadable) {
        ManagedCall call(GetScriptingMethod("TextureScripts.dll", "TextureTests", "TextureCalls", "FromDownload"));
        MonoObject* managed = ManagedDownload(download);
        call.AddObject(managed);
        call.AddBoolean(nonReadable);
        ReportCapture capture;
        const std::string answer =
            ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str();
        GiveBackDownload(managed);
        return std::make_pair(answer, capture.Finish());
    };
    const auto intoTexture = [&](WWW* download) {
        ManagedCall call(GetScriptingMethod("TextureScripts.dll", "TextureTests", "TextureCalls", "IntoTexture"));
        MonoObject* managed = ManagedDownload(download);
        call.AddObject(managed);
        std::string answer(ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str());
        GiveBackDownload(managed);
        return answer;
    };

    // Authorised: the picture, readable unless asked otherwise; the screen stays open.
    EXPECT_EQ(fromDownload(new ChosenDownload(picture, 1), false).first, "2x2 (0,255,0) ok");
    EXPECT_EQ(fromDownload(new ChosenDownload(picture, 1), true).first, "2x2 " + unreadable + " ok");
    EXPECT_EQ(intoTexture(new ChosenDownload(picture, 1)), "2x2 (0,255,0) ok");
    {
        // Bytes that are no picture give the placeholder and say why.
        const auto [answer, log] = fromDownload(new ChosenDownload("not a picture", 1), false);
        EXPECT_EQ(answer.substr(0, 4), "8x8 ") << answer;
        EXPECT_TRUE(Contains(log, "Could not load image (13 bytes)")) << log;
    }
    {
        // A failed download gives the placeholder whatever its policy: nothing of it was used.
        ChosenDownload* failed = new ChosenDownload(picture, 0);
        failed->SetError("404 Not Found");
        const auto [answer, log] = fromDownload(failed, false);
        EXPECT_EQ(answer.substr(0, 4), "8x8 ") << answer;
        EXPECT_EQ(answer.substr(answer.size() - 3), " ok") << answer;
        EXPECT_TRUE(Contains(log, "404 Not Found")) << log;
        EXPECT_TRUE(ScreenReadPermission::IsGranted());
    }
    {
        // Cached downloads are read as bundles only; no texture is made.
        const int textures = CountOf(Texture2D::kClassID);
        const auto [answer, log] = fromDownload(new ChosenDownload(picture, 1, WWW::kTypeCached), false);
        EXPECT_EQ(answer, "null");
        EXPECT_TRUE(Contains(log, "WWWCached data can only be accessed using the assetBundle property!")) << log;
        EXPECT_EQ(CountOf(Texture2D::kClassID), textures);
    }
    {
        // A disposed download raises before any texture is made.
        const int textures = CountOf(Texture2D::kClassID);
        EXPECT_EQ(fromDownload(nullptr, false).first, "NullReferenceException:WWW class has already been disposed.");
        EXPECT_EQ(CountOf(Texture2D::kClassID), textures);
    }
    ASSERT_TRUE(ScreenReadPermission::IsGranted());

    // Unauthorised: the texture's pixels close and no texture may read the screen any more, also one made later
    // from an authorised download.
    EXPECT_EQ(fromDownload(new ChosenDownload(picture, 0), false).first, "2x2 " + unreadable + " " + refused);
    EXPECT_FALSE(ScreenReadPermission::IsGranted());
    EXPECT_EQ(fromDownload(new ChosenDownload(picture, 1), false).first, "2x2 (0,255,0) " + refused);
    EXPECT_EQ(intoTexture(new ChosenDownload(picture, 0)), "2x2 " + unreadable + " " + refused);
}

TEST_F(TextureScriptTest, FailedCreationsRaiseAndLeaveNoObject)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextureScripts();
    if (HasFatalFailure())
        return;
    const int textures = CountOf(Texture::kClassID);
    EXPECT_EQ(Logged("Creations").first,
              "OrbelException:Failed to create texture because of invalid parameters.|"
              "OrbelException:Failed to create texture because of invalid parameters.|"
              "OrbelException:Failed to create texture because of invalid parameters.|"
              "OrbelException:Failed to create sparse texture because of invalid parameters.");
    EXPECT_EQ(CountOf(Texture::kClassID), textures);
}

TEST_F(TextureScriptTest, RenderTextureDescriptionsBuffersAndTemporaries)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextureScripts();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Logged("Depths").first, "16 24 0 16 0 True False False");
    EXPECT_EQ(Logged("Buffers").first, "0 True False True True True");
    EXPECT_EQ(Logged("Shapes").first, "True False False True 0,0 True");
    EXPECT_EQ(Logged("Temporary").first, "64x64 depth 24 True True");

    // With the half-texel requirement the offset is half the texel size, and a null texture is refused.
    GetGpuCaps().usesHalfTexelOffset = true;
    const auto [half, log] = Logged("HalfTexel");
    EXPECT_EQ(half, "32/1024,64/1024 NullReferenceException") << log;
}
