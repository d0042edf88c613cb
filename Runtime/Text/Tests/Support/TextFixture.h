#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <string>
#include <vector>

// The object model with Font registered (its class set-up makes the FreeType library) and textures for fonts
// that name one.
class TextTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterTextClasses();
        RegisterTextureClassCallbacks();
        SerializeTest::SetUp();
        // Font's class set-up makes the FreeType library and registers the older field names.
        InitializeAllClasses();
    }

    // A new font filled by FillTestFont.
    Font* MakeFont();
};

// A static font of size 16 (line spacing 16, ascent 12): printable ASCII at 10 units each, the space at 5, every
// glyph 8 wide and 14 high with its top 12 above the baseline.
inline void FillTestFont(Font& font)
{
    font.Reset();
    font.SetMetrics(16, 12.0f, 16.0f);
    for (unsigned code = 32; code < 127; ++code) {
        CharacterInfo glyph;
        glyph.index = code;
        glyph.uv = Rectf(float(code) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
        glyph.vert = code == ' ' ? Rectf() : Rectf(0.0f, 12.0f, 8.0f, -14.0f);
        glyph.advance = code == ' ' ? 5.0f : 10.0f;
        font.CharacterRects().push_back(glyph);
    }
    font.AwakeAfterLoad(0);
}

inline Font* TextTest::MakeFont()
{
    Font* font = Produce<Font>();
    FillTestFont(*font);
    return font;
}

// With the real time manager the text cache reads its frames from (frozen), and the cache emptied afterwards.
class TimedTextTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        // Made directly: the object-model fixture registers a stand-in under its class ID.
        m_Time = static_cast<TimeManager*>(ProduceInstance<TimeManager>(kMemBaseObject, ObjectCreationMode::Default));
        Object::IssueInstanceID(m_Time);
        m_Time->SetFrozen(true);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        FlushCachedTexts();
        CleanupCachedTexts();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Time);
        TextTest::TearDown();
    }

    TimeManager* m_Time = nullptr;
};

inline std::vector<uint16_t> Utf16(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// One layout of a text with the font, its buffer and its generator kept for inspection.
struct Layout
{
    Layout(Font& font, const std::string& text, TextGenerationSettings settings = {})
        : Layout(font, Utf16(text), settings)
    {
    }
    Layout(Font& font, std::vector<uint16_t> text, TextGenerationSettings settings)
        : characters(std::move(text)), vertices(characters.size() * 4 + 4, UIVertex())
    {
        settings.text = characters.data();
        settings.length = int(characters.size());
        settings.font = &font;
        if (settings.extents.x == 0.0f && settings.extents.y == 0.0f)
            settings.extents = Vector2f(0.0f, 1.0e6f);
        generator = std::make_unique<TextMeshGenerator>(settings, vertices);
        prepared = generator->Prepare();
        generated = prepared && generator->Generate();
    }
    const UIVertex& Corner(int character, int corner) const { return vertices[size_t(character) * 4 + corner]; }

    std::vector<uint16_t> characters;
    dynamic_array<UIVertex> vertices;
    std::unique_ptr<TextMeshGenerator> generator;
    bool prepared = false;
    bool generated = false;
};
