#include "Runtime/Text/Tests/Support/TextFixture.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/CachedText.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {
class CachedTextTest : public TimedTextTest
{
protected:
    void SetUp() override
    {
        TimedTextTest::SetUp();
        m_Font = MakeFont();
    }
    void AdvanceTo(int frame)
    {
        while (m_Time->GetRenderedFrameCount() < frame)
            m_Time->Update();
    }
    CachedTextRequest Request(const std::string& text)
    {
        m_Text = Utf16(text);
        CachedTextRequest request;
        request.text = m_Text.data();
        request.length = int(m_Text.size());
        request.font = m_Font;
        return request;
    }

    Font* m_Font = nullptr;
    std::vector<uint16_t> m_Text;
};

TEST_F(CachedTextTest, EqualRequestsShareAnEntryAndEveryKeyFieldMakesAnother)
{
    const CachedTextRequest base = Request("Hello");
    CachedText* first = GetCachedText(base);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetCachedText(base));
    EXPECT_EQ(1u, GetCachedTextCount());

    const std::vector<uint16_t> other = Utf16("Hellp");
    const std::vector<std::pair<const char*, std::function<void(CachedTextRequest&)>>> changes = {
        {"colour alpha only", [](CachedTextRequest& r) { r.color.a = 254; }},
        {"anchor", [](CachedTextRequest& r) { r.anchor = 4; }},
        {"alignment", [](CachedTextRequest& r) { r.alignment = 1; }},
        {"wrap width", [](CachedTextRequest& r) { r.wrapWidth = 30.0f; }},
        {"tab size", [](CachedTextRequest& r) { r.tabSize = 8.0f; }},
        {"line spacing", [](CachedTextRequest& r) { r.lineSpacing = 2.0f; }},
        {"rich text", [](CachedTextRequest& r) { r.richText = true; }},
        {"pixel correct", [](CachedTextRequest& r) { r.pixelCorrect = true; }},
        {"pixel grid scale", [](CachedTextRequest& r) { r.pixelGridScale = 2.0f; }},
        {"last character", [&](CachedTextRequest& r) { r.text = other.data(); }},
        {"length", [](CachedTextRequest& r) { r.length = 4; }},
    };
    std::vector<CachedText*> seen = {first};
    for (const auto& [name, change] : changes) {
        CachedTextRequest request = base;
        change(request);
        CachedText* entry = GetCachedText(request);
        ASSERT_NE(nullptr, entry) << name;
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), entry)) << name << " made no new entry";
        EXPECT_EQ(entry, GetCachedText(request)) << name << " is not found again";
        seen.push_back(entry);
    }
    EXPECT_EQ(changes.size() + 1, GetCachedTextCount());
    EXPECT_EQ(first, GetCachedText(base));

    // A script's NaN settings find their entry again instead of adding one on every request.
    CachedTextRequest nan = base;
    nan.wrapWidth = nan.tabSize = nan.lineSpacing = nan.pixelGridScale = std::numeric_limits<float>::quiet_NaN();
    CachedText* nanEntry = GetCachedText(nan);
    EXPECT_EQ(nanEntry, GetCachedText(nan));
    EXPECT_EQ(changes.size() + 2, GetCachedTextCount());
}

TEST_F(CachedTextTest, AnEntryGoesAtTheSixthFrameWithoutARequestWithItsMesh)
{
    AdvanceTo(10);
    CachedText* entry = GetCachedText(Request("Hi"));
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->GetMesh());
    const int meshID = entry->GetMesh()->GetInstanceID();
    EXPECT_EQ(10, entry->GetLastUsedFrame());
    AdvanceTo(11);
    CachedText* kept = GetCachedText(Request("Kept"));
    AdvanceTo(15);
    ExpireCachedTexts();
    EXPECT_EQ(2u, GetCachedTextCount());
    AdvanceTo(16);
    ExpireCachedTexts();
    ASSERT_EQ(1u, GetCachedTextCount()) << "the frame-10 entry goes at 16, the frame-11 one stays";
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(meshID)) << "an expired entry's mesh is destroyed at once";
    EXPECT_EQ(kept, GetCachedText(Request("Kept")));
    EXPECT_EQ(16, kept->GetLastUsedFrame()) << "a hit stamps the entry";
    AdvanceTo(22);
    ExpireCachedTexts();
    EXPECT_EQ(0u, GetCachedTextCount());
}

// The engine's end destroys every object before the text module's end flushes the cache: an entry whose mesh went
// neither destroys it again nor hands it out, and a later request builds a new one.
TEST_F(CachedTextTest, AnEntryWhoseMeshWasDestroyedElsewhereLetsItGo)
{
    CachedText* entry = GetCachedText(Request("Gone"));
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->GetMesh());
    DestroyObjectWithChecks(entry->GetMesh());
    EXPECT_EQ(nullptr, entry->GetMesh());
    FlushCachedTexts();
    EXPECT_EQ(0u, GetCachedTextCount());
    CachedText* again = GetCachedText(Request("Gone"));
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, again->GetMesh());
}

TEST_F(CachedTextTest, StaticFontsDropSizeAndStyleOverridesWithOneWarningPerNewEntry)
{
    const std::string warning = "Font size and style overrides are only supported for dynamic fonts.";
    CachedTextRequest sized = Request("Hi");
    sized.fontSize = 30;
    CachedText* entry = nullptr;
    {
        ReportCapture capture;
        entry = GetCachedText(sized);
        const std::string& text = capture.Finish();
        const size_t at = text.find(warning);
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_EQ(std::string::npos, text.find(warning, at + 1)) << "reported once, not per glyph: " << text;
    }
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0, entry->GetFontSize());
    EXPECT_FLOAT_EQ(16.0f, entry->GetTextRect().height) << "laid out at the font's own size";
    {
        ReportCapture capture;
        EXPECT_EQ(entry, GetCachedText(sized));
        EXPECT_EQ(entry, GetCachedText(Request("Hi"))) << "the dropped override is stored as size 0";
        EXPECT_FALSE(capture.Contains(warning)) << "a hit reports nothing";
    }
    CachedTextRequest styled = Request("Other");
    styled.fontStyle = 1;
    ReportCapture capture;
    EXPECT_EQ(0, GetCachedText(styled)->GetFontStyle());
    EXPECT_TRUE(capture.Contains(warning));
}

TEST_F(CachedTextTest, AnchorNineMatchesAnyAnchorAndAlignmentThreeTakesTheAnchorsColumn)
{
    CachedTextRequest any = Request("Any");
    any.anchor = 9;
    CachedText* stored = GetCachedText(any);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(0, stored->GetAnchor()) << "a new entry for anchor 9 is stored as 0";

    CachedTextRequest right = Request("Right");
    right.anchor = 5;
    right.alignment = 3;
    CachedText* middleRight = GetCachedText(right);
    EXPECT_EQ(2, middleRight->GetAlignment());
    right.alignment = 2;
    EXPECT_EQ(middleRight, GetCachedText(right));
    right.anchor = 9;
    right.alignment = 0;
    EXPECT_EQ(middleRight, GetCachedText(right)) << "anchor and alignment are not compared for anchor 9";
    EXPECT_EQ(2u, GetCachedTextCount());
}

TEST_F(CachedTextTest, TheMeshHoldsTheLayout)
{
    CachedTextRequest request = Request("ab");
    request.color = PackedColor32(10, 20, 30, 40);
    CachedText* entry = GetCachedText(request);
    ASSERT_NE(nullptr, entry);
    const Mesh& mesh = *entry->GetMesh();
    EXPECT_EQ(61, mesh.GetHideFlags());
    EXPECT_EQ(kMemBaseObject, mesh.GetMemoryLabel());
    EXPECT_EQ(12u, mesh.GetVertexCount()) << "four per character plus the end";
    EXPECT_EQ(13u, mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(12u, mesh.GetIndexCount()) << "two triangles for each of the two glyphs";
    const Rectf& rect = entry->GetTextRect();
    EXPECT_FLOAT_EQ(rect.x + rect.width / 2, mesh.GetBounds().m_Center.x);
    EXPECT_FLOAT_EQ(rect.height / 2, mesh.GetBounds().m_Extent.y);
    PackedColor32 colors[12];
    mesh.GetColors32(colors);
    EXPECT_EQ(30, colors[0].b);
    EXPECT_EQ(40, colors[0].a);
    Vector3f positions[12];
    mesh.GetVertices(positions);
    EXPECT_FLOAT_EQ(10.0f, positions[4].x) << "the second glyph starts one advance along";
    EXPECT_EQ(3u, entry->GetCursorPositions().size());
}

TEST_F(CachedTextTest, ALongTextFillsAtMostTheMeshLimit)
{
    CachedTextRequest request = Request(std::string(20000, 'x'));
    ReportCapture capture;
    CachedText* entry = GetCachedText(request);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(65532u, entry->GetMesh()->GetVertexCount());
    EXPECT_EQ(20000u, entry->GetTextLength());
    const Vector2f end = entry->GetCursorPosition(Rectf(0, 0, 0, 0), 19999);
    EXPECT_TRUE(std::isfinite(end.x)) << "an index past the cut answers the last cursor";
}

// Material 0's triangles pass through scratch on the stack (up to 165 characters) or from the temporary
// allocator (longer, and past the mesh limit): every pair names its own glyph's four vertices once the scratch is gone.
TEST_F(CachedTextTest, EveryGlyphKeepsItsTrianglesWhateverTheLength)
{
    const struct
    {
        int length;
        uint32_t glyphs;
    } cases[] = {{1, 1}, {165, 165}, {166, 166}, {1000, 1000}, {20000, 16382}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ReportCapture capture;
        CachedText* entry = GetCachedText(Request(std::string(size_t(c.length), 'x')));
        ASSERT_NE(nullptr, entry);
        const Mesh& mesh = *entry->GetMesh();
        ASSERT_EQ(1, mesh.GetSubMeshCount());
        ASSERT_EQ(c.glyphs * 6, mesh.GetSubMeshIndexCount(0));
        const uint16_t* indices = mesh.GetSubMeshIndexData(0);
        ASSERT_NE(nullptr, indices);
        uint32_t wrong = 0;
        for (uint32_t glyph = 0; glyph < c.glyphs; ++glyph) {
            const uint32_t base = glyph * 4;
            const uint16_t* pair = indices + glyph * 6;
            const uint16_t expected[6] = {uint16_t(base + 1), uint16_t(base + 2), uint16_t(base),
                                          uint16_t(base + 2), uint16_t(base + 3), uint16_t(base)};
            wrong += std::memcmp(pair, expected, sizeof(expected)) != 0;
        }
        EXPECT_EQ(0u, wrong) << "triangle pairs that name another glyph's vertices";
        FlushCachedTexts();
    }
}

TEST_F(CachedTextTest, WithoutAnyFontThereIsNoEntry)
{
    CachedTextRequest request = Request("Hi");
    request.font = nullptr;
    EXPECT_EQ(nullptr, GetCachedText(request));
    EXPECT_EQ(0u, GetCachedTextCount());
}

TEST_F(CachedTextTest, TheModuleServesTheCacheAndASceneLoadFlushesIt)
{
    InitializeTextRenderingModule();
    TextRenderingInterface* text = GetTextRenderingInterface();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(&ExpireCachedTexts, GetPlayerLoopCallbacks().TextEarlyUpdate);
    const CachedTextRequest r = Request("Hi");
    CachedText* entry =
        text->GetGenerator(r.text, r.length, m_Font, 0, 0, 0.0f, 4.0f, 1.0f, false, false, r.color, 1.0f, 0, 0);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, GetCachedText(r));
    const int meshID = entry->GetMesh()->GetInstanceID();
    EngineEventCallbacks::Get().levelObjectsIntegrated.Invoke();
    EXPECT_EQ(0u, GetCachedTextCount());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(meshID));
    GetCachedText(r);
    text->FlushCachedTexts();
    EXPECT_EQ(0u, GetCachedTextCount());
    CleanupTextRenderingModule();
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().TextEarlyUpdate);
}

// A 100 x 40 rectangle at (10.3, 20.6); the one-line text is 16 high.
TEST_F(CachedTextTest, TheTextOffsetFollowsTheAnchor)
{
    const Rectf rect(10.3f, 20.6f, 100.0f, 40.0f);
    struct Row
    {
        int anchor;
        float x, y;           // exact
        float roundX, roundY; // pixel correct
    };
    const Row rows[] = {
        {0, 10.3f, 20.6f, 10.0f, 21.0f}, {1, 60.3f, 20.6f, 60.0f, 21.0f}, {2, 110.3f, 20.6f, 110.0f, 21.0f},
        {3, 10.3f, 32.6f, 10.0f, 33.0f}, {4, 60.3f, 32.6f, 60.0f, 33.0f}, {5, 110.3f, 32.6f, 110.0f, 33.0f},
        {6, 10.3f, 44.6f, 10.0f, 45.0f}, {7, 60.3f, 44.6f, 60.0f, 45.0f}, {8, 110.3f, 44.6f, 110.0f, 45.0f},
    };
    for (const Row& row : rows) {
        for (bool pixelCorrect : {false, true}) {
            CachedTextRequest request = Request("Hi");
            request.anchor = row.anchor;
            request.pixelCorrect = pixelCorrect;
            CachedText* entry = GetCachedText(request);
            ASSERT_FLOAT_EQ(16.0f, entry->GetTextRect().height);
            const Vector2f offset = entry->GetTextOffset(rect);
            EXPECT_NEAR(pixelCorrect ? row.roundX : row.x, offset.x, 1e-4f) << row.anchor << " " << pixelCorrect;
            EXPECT_NEAR(pixelCorrect ? row.roundY : row.y, offset.y, 1e-4f) << row.anchor << " " << pixelCorrect;
        }
    }
}

TEST_F(CachedTextTest, CursorsClampTheirIndexAndFindTheCharacterUnderAPoint)
{
    // Two lines: "ab" then "cd" (the line feed is index 2); glyphs advance 10.
    CachedText* entry = GetCachedText(Request("ab\ncd"));
    ASSERT_NE(nullptr, entry);
    const dynamic_array<Vector2f>& cursors = entry->GetCursorPositions();
    ASSERT_EQ(6u, cursors.size());
    const Rectf rect(100.0f, 200.0f, 300.0f, 100.0f);
    const float top = 200.0f;
    const float secondLine = top + cursors[3].y;
    ASSERT_GT(cursors[3].y, cursors[0].y);

    EXPECT_FLOAT_EQ(100.0f + cursors[0].x, entry->GetCursorPosition(rect, -5).x);
    EXPECT_FLOAT_EQ(100.0f + cursors[5].x, entry->GetCursorPosition(rect, 100).x);
    EXPECT_FLOAT_EQ(secondLine, entry->GetCursorPosition(rect, 4).y);

    struct Row
    {
        const char* where;
        Vector2f point;
        int index;
    };
    const Row rows[] = {
        {"left of the first line", Vector2f(50.0f, top + cursors[0].y + 8.0f), 0},
        {"on the second glyph", Vector2f(112.0f, top + cursors[0].y + 8.0f), 1},
        {"left of the second line", Vector2f(50.0f, secondLine + 8.0f), 3},
        {"right of the second line", Vector2f(500.0f, secondLine + 8.0f), 5},
        {"below the last line", Vector2f(112.0f, secondLine + 500.0f), 5},
        {"NaN", Vector2f(std::nanf(""), std::nanf("")), 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.index, entry->GetCursorIndex(rect, row.point)) << row.where;
}

// The engine's shutdown destroys every object before the module flushes its cache: an entry whose mesh went first
// leaves it alone.
TEST_F(CachedTextTest, AnEntryWhoseMeshWasDestroyedFirstIsFlushedWithoutTouchingIt)
{
    CachedText* entry = GetCachedText(Request("Gone"));
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->GetMesh());
    DestroyObjectWithChecks(entry->GetMesh());
    // A mesh made meanwhile may take the freed memory; it is not the entry's.
    auto* other = static_cast<Mesh*>(ProduceInstance<Mesh>(kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(other);
    FlushCachedTexts();
    EXPECT_EQ(0u, GetCachedTextCount());
    EXPECT_EQ(other, FindObjectInInstanceIDMap(other->GetInstanceID()));
    DestroyObjectWithChecks(other);
}
} // namespace
