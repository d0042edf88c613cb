#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"
#include "Runtime/Text/Tests/Support/DynamicFontFixture.h"
#include "Runtime/Text/TextModule.h"

#include <sstream>
#include <string>

// Scripts lay text out through the managed TextGenerator and copy its records into their own lists and arrays.
namespace {
class TextGeneratorScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterTextClasses();
        RegisterTextureClassCallbacks();
    }

    void StartTextScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterTextGeneratorScriptBindings),
                                        AddInternalCallRegistration(&RegisterFontScriptBindings), true);
        (void)registered;
        Start(ORBEL_TEXT_SCRIPTS, "TextScripts.dll");
    }

    // Size 16 with line spacing 16: at size s a line is s high; every glyph advances 10.
    Font* MakeFont()
    {
        Font* font = Produce<Font>();
        font->Reset();
        font->SetMetrics(16, 12.0f, 16.0f);
        for (unsigned code = 32; code < 127; ++code) {
            CharacterInfo glyph;
            glyph.index = code;
            glyph.vert = Rectf(0.0f, 12.0f, 8.0f, -14.0f);
            glyph.advance = 10.0f;
            font->CharacterRects().push_back(glyph);
        }
        font->AwakeAfterLoad(0);
        return font;
    }

    std::string Call(const char* method, Object* argument = nullptr)
    {
        ManagedCall call(GetScriptingMethod("TextScripts.dll", "TextTests", "TextCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        if (argument)
            call.AddObject(ScriptingWrapperFor(argument));
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
};
} // namespace

TEST_F(TextGeneratorScriptTest, GeneratorsAnswerTheirStateAndRefuseWhatTheyCannotServe)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextScripts();
    if (HasFatalFailure())
        return;
    Font* font = MakeFont();
    EXPECT_EQ("0 0 0 0 0", Call("NeverPopulated"));
    EXPECT_EQ("NullReferenceException:GetRef", Call("Disposed"));
    EXPECT_EQ("ArgumentException:The results list cannot be null", Call("NullList", font));
    EXPECT_EQ("ArgumentException:The list's elements are not of type UIVertex;ArgumentException:The argument is not a "
              "List;",
              Call("ForeignLists", font));
    ReportCapture capture; // the static font reports each size the search tries
    EXPECT_EQ("True 16", Call("BestFit", font));
}

TEST_F(TextGeneratorScriptTest, RecordsAreCopiedIntoListsAndArrays)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextScripts();
    if (HasFatalFailure())
        return;
    Font* font = MakeFont();
    // Pivot (0, 0) puts the 100-high rectangle above the origin, y up: the first line's top is at 100, the
    // second's 16 lower; 'd' ends the second line at x 10 with its top on the line's top, white and facing the
    // viewer.
    EXPECT_EQ("24 kept 6 2 stale enumerator refused line 3 top 84 d 10,84 255 normal -1 4000001",
              Call("Lists", font));
}

TEST_F(TextGeneratorScriptTest, ScriptsMakeDynamicFontsFromSystemFontsAndReadTheirGlyphs)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextScripts();
    if (HasFatalFailure())
        return;
    const bool ownFiles = !FileSystemExists();
    if (ownFiles)
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    setenv("ORBEL_FONT_FOLDER", TestFontFolder().c_str(), 1);
    CleanupFontFaces();
    GpuCaps caps;
    caps.maxTextureSize = 4096;
    RecordingGfxDevice device(&caps);
    SetGfxDevice(&device);
    const std::string result = Call("DynamicFont");
    // The package folder holds more than one regular-styled "DejaVu Sans" face: the index picks the file.
    const OSFontEntry* entry = FindOSFontFile(FontFaceKey{"DejaVu Sans", 0});
    const std::string path = entry ? entry->path.c_str() : "";
    SetGfxDevice(nullptr);
    DeleteAllObjects();
    CleanupFontFaces();
    unsetenv("ORBEL_FONT_FOLDER");
    if (ownFiles)
        DestroyFileSystem();
    ASSERT_FALSE(path.empty());
    const DirectGlyph c = RenderDirectly(path.c_str(), 'C', 24);
    std::ostringstream expected;
    expected << "True True True 67 " << c.width << " " << c.advance << " False 1 True 200";
    EXPECT_EQ(result, expected.str());
}
