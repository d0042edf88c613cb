#include "Runtime/Text/Tests/Support/TextComponentFixture.h"

#include "Runtime/Objects/DestroyObject.h"

namespace gui_text_tests {

class GUITextTest : public TextComponentTest
{
};

TEST_F(GUITextTest, PixelCorrectTextSitsOnTheRoundedScreenPointPlusItsOffsetAndIsDrawnThere)
{
    struct Case
    {
        float offsetX;
        float x;
    };
    // floor(400 + offset + 0.5): rounded half up.
    for (const Case& c : {Case{0.0f, 400.0f}, Case{0.3f, 400.0f}, Case{0.5f, 401.0f}, Case{-0.6f, 399.0f}}) {
        SCOPED_TRACE(c.offsetX);
        GUIText* text = NewGUIText("AB", Vector3f(0.5f, 0.5f, 0.0f));
        text->m_PixelOffset = Vector2f(c.offsetX, 0.0f);
        const Rectf rect = text->GetScreenRect(m_Camera->GetPixelRect());
        // Upper left anchor: two glyphs of 10, one 16 px line hanging below the point.
        EXPECT_EQ(rect, Rectf(c.x, 284.0f, 20.0f, 16.0f));
        m_Device.worlds.clear();
        text->RenderGUIElement(m_Camera->GetPixelRect());
        ASSERT_EQ(m_Device.worlds.size(), 1u);
        EXPECT_EQ(m_Device.worlds[0].GetPosition(), Vector3f(c.x, 300.0f, 0.0f));
        // y grows downwards in the text's space.
        EXPECT_EQ(m_Device.worlds[0].GetAxisY(), Vector3f(0.0f, -1.0f, 0.0f));
        DestroyObjectWithChecks(&text->GetGameObject());
    }
}

TEST_F(GUITextTest, AnEmptyTextOrNoMaterialDrawsNothingAndHasAZeroRectangle)
{
    GUIText* text = NewGUIText("", Vector3f(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(text->GetScreenRect(m_Camera->GetPixelRect()), Rectf(0, 0, 0, 0));
    m_Layer->Render();
    EXPECT_TRUE(m_Device.draws.empty());
    // The layer draws the same element once it has text, and hits it.
    text->m_Text = "Hi";
    m_Layer->Render();
    EXPECT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(405.0f, 295.0f)), text);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(395.0f, 295.0f)), nullptr);
}

// The font and material are kept between draws: each change of reference, of the font's default material or
// of the objects themselves is seen at the next draw.
TEST_F(GUITextTest, TheKeptFontAndMaterialFollowChangedReferencesAndDestroyedObjects)
{
    GUIText* text = NewGUIText("Hi", Vector3f(0.5f, 0.5f, 0.0f));
    using Look = std::pair<Font*, Material*>;
    EXPECT_EQ(text->GetFontAndMaterial(), Look(m_Font, m_Material));
    Material* fontMaterial = m_Shader.Make(m_Device, {1});
    m_Font->SetDefaultMaterial(fontMaterial);
    EXPECT_EQ(text->GetFontAndMaterial(), Look(m_Font, fontMaterial));
    Material* own = m_Shader.Make(m_Device, {1});
    text->m_Material = own;
    EXPECT_EQ(text->GetFontAndMaterial(), Look(m_Font, own));
    DestroyObjectWithChecks(own);
    EXPECT_EQ(text->GetFontAndMaterial(), Look(m_Font, fontMaterial)) << "a destroyed material falls back";
    m_Layer->Render();
    EXPECT_EQ(m_Device.draws.size(), 1u);
    Font* other = Produce<Font>();
    FillTestFont(*other);
    other->SetDefaultMaterial(m_Material);
    text->m_Font = other;
    EXPECT_EQ(text->GetFontAndMaterial(), Look(other, m_Material));
    DestroyObjectWithChecks(other);
    EXPECT_EQ(text->GetFontAndMaterial(), Look(nullptr, nullptr)) << "no font and no built-in one";
    m_Device.draws.clear();
    m_Layer->Render();
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(GUITextTest, CentredAndRightAlignmentMoveTheLinesCommonCentreOrEndToTheAnchor)
{
    struct Case
    {
        int alignment;
        float firstLineLeft, secondLineLeft; // drawn x of each line's first glyph
    };
    // "ABCD" is 40 wide, "AB" 20: the layout centres or right-aligns them on x = 0 and the draw moves that
    // to the anchor point at x 400.
    for (const Case& c : {Case{0, 400.0f, 400.0f}, Case{1, 400.0f, 410.0f}, Case{2, 400.0f, 420.0f}}) {
        SCOPED_TRACE(c.alignment);
        GUIText* text = NewGUIText("ABCD\nAB", Vector3f(0.5f, 0.5f, 0.0f));
        text->m_Alignment = int16_t(c.alignment);
        m_Device.worlds.clear();
        text->RenderGUIElement(m_Camera->GetPixelRect());
        ASSERT_EQ(m_Device.worlds.size(), 1u);
        // The entry the draw used: the same text and settings.
        std::vector<uint16_t> units;
        ConvertTextToUTF16(text->m_Text, units);
        CachedTextRequest request;
        request.text = units.data();
        request.length = int(units.size());
        request.font = m_Font;
        request.alignment = c.alignment;
        request.richText = true;
        request.pixelCorrect = true;
        const size_t entries = GetCachedTextCount();
        CachedText* cached = GetCachedText(request);
        EXPECT_EQ(GetCachedTextCount(), entries);
        ASSERT_NE(cached, nullptr);
        const Mesh& mesh = *cached->GetMesh();
        const float worldX = m_Device.worlds[0].GetPosition().x;
        const float first = mesh.GetVertexBegin()[0].x + worldX;
        const float second = mesh.GetVertexBegin()[20].x + worldX;
        EXPECT_FLOAT_EQ(first, c.firstLineLeft);
        EXPECT_FLOAT_EQ(second, c.secondLineLeft);
        DestroyObjectWithChecks(&text->GetGameObject());
    }
}

TEST_F(GUITextTest, ScaledTextUsesTheFontsPixelScaleAndTheTransformsScale)
{
    GUIText* text = NewGUIText("AB", Vector3f(0.25f, 0.5f, 0.0f));
    text->m_PixelCorrect = false;
    text->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    // k 0.1: sx = 0.1 x 0.05 x 2 = 0.01 viewport per unit, sy = -0.005.
    const Rectf rect = text->GetScreenRect(m_Camera->GetPixelRect());
    EXPECT_NEAR(rect.x, 200.0f, 1e-3f);
    EXPECT_NEAR(rect.width, 0.01f * 20.0f * 800.0f, 1e-3f);
    EXPECT_NEAR(rect.height, 0.005f * 16.0f * 600.0f, 1e-3f);
    EXPECT_NEAR(rect.y, 300.0f - rect.height, 1e-3f);
    text->RenderGUIElement(m_Camera->GetPixelRect());
    ASSERT_EQ(m_Device.worlds.size(), 1u);
    EXPECT_NEAR(m_Device.worlds[0].GetAxisX().x, 0.01f, 1e-6f);
    EXPECT_NEAR(m_Device.worlds[0].GetAxisY().y, -0.005f, 1e-6f);
    // The projection spans the viewport as 0..1.
    const Vector3f corner = m_Device.projections[0].MultiplyPoint3(Vector3f(1, 1, 0));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
}

} // namespace gui_text_tests
