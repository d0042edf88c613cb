#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"

#include <cstring>

#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;

BlendStateDesc Blend(uint8_t source, uint8_t destination, uint8_t op, uint32_t mask = 15)
{
    BlendStateDesc desc;
    desc.renderTargetWriteMask = mask;
    desc.srcBlend = desc.srcBlendAlpha = source;
    desc.dstBlend = desc.dstBlendAlpha = destination;
    desc.blendOp = desc.blendOpAlpha = op;
    return desc;
}

RasterStateDesc Raster(int cullMode, int depthBias = 0, float slopeBias = 0.0f)
{
    RasterStateDesc desc;
    desc.cullMode = cullMode;
    desc.depthBias = depthBias;
    desc.slopeScaledDepthBias = slopeBias;
    return desc;
}
} // namespace

TEST_F(LegacyDeviceTest, BlendStatesAreInternedAndSendOnlyWhatDiffersFromTheCache)
{
    const DeviceBlendState* alpha = m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, 0));
    EXPECT_EQ(m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, 0)), alpha);
    EXPECT_NE(m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, 0, 7)), alpha);

    m_Device->SetBlendState(alpha);
    EXPECT_EQ(Journal().Names(),
              (Names{"glColorMask", "glBlendFuncSeparateEXT", "glBlendEquationSeparateEXT", "glEnable"}));
    EXPECT_EQ(Journal().Count("glEnable", {GL_BLEND}), 1u);
    Journal().Clear();
    m_Device->SetBlendState(alpha);
    EXPECT_TRUE(Journal().Calls().empty());

    // One/Zero on both pairs is no blending at all, whatever the operation says.
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOpMax)));
    EXPECT_EQ(Journal().Names(), Names{"glDisable"});
    EXPECT_EQ(Journal().Count("glDisable", {GL_BLEND}), 1u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GLInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyDeviceTest, AnOperationTheDriverLacksKeepsTheEquationButSendsFactorsAndEnable)
{
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOpRevSub)));
    ASSERT_EQ(GLInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);

    GetGpuCaps().hasBlendSub = false;
    m_Device->InvalidateState();
    Journal().Clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOne, kBlendOpSub)));
    EXPECT_EQ(Journal().Names(), (Names{"glColorMask", "glBlendFuncSeparateEXT", "glEnable"}));
    EXPECT_EQ(GLInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(GLInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // Without separate functions the colour pair and the colour equation go alone.
    GetGpuCaps().hasBlendSub = true;
    GetGpuCaps().hasSeparateAlphaBlend = false;
    Journal().Clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendDstColor, kBlendZero, kBlendOpMin)));
    EXPECT_EQ(Journal().Names(), (Names{"glBlendFunc", "glBlendEquation"}));
    EXPECT_EQ(GLInteger(GL_BLEND_EQUATION_RGB), GL_MIN);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyDeviceTest, RasterStatesFollowTheCullOverrideAndTheCache)
{
    const DeviceRasterState* back = m_Device->CreateRasterState(Raster(kCullBack));
    m_Device->SetCullModeOverride(kCullOff);
    Journal().Clear();
    m_Device->SetRasterState(back);
    EXPECT_EQ(Journal().Count("glEnable", {GL_CULL_FACE}), 0u);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    m_Device->SetCullModeOverride(kCullUnknown);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLInteger(GL_CULL_FACE_MODE), GL_BACK);

    // The same object again sends nothing; a new bias override sends only the offset.
    Journal().Clear();
    m_Device->SetRasterState(back);
    EXPECT_TRUE(Journal().Calls().empty());
    m_Device->SetDepthBiasOverride(2.0f, 0.5f);
    m_Device->SetRasterState(back);
    EXPECT_EQ(Journal().Names(), (Names{"glPolygonOffset", "glEnable"}));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    float units = 0.0f, factor = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(units, 2.0f);
    EXPECT_EQ(factor, 0.5f);

    // A flipped winding faces the other way and keeps culling as it was.
    m_Device->SetInvertedWinding(true);
    EXPECT_EQ(GLInteger(GL_FRONT_FACE), GL_CCW);
    m_Device->SetBackfaceFlip(true);
    EXPECT_EQ(GLInteger(GL_FRONT_FACE), GL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyDeviceTest, DepthAndStencilStates)
{
    DepthStateDesc noTest;
    noTest.depthFunc = kFuncDisabled;
    noTest.depthWrite = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(noTest));
    EXPECT_EQ(Journal().Names(), (Names{"glDisable", "glDepthMask"}));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean write = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_EQ(write, GL_FALSE);

    DepthStateDesc greater;
    greater.depthFunc = kFuncGreater;
    greater.depthWrite = 0;
    Journal().Clear();
    m_Device->SetDepthState(m_Device->CreateDepthState(greater));
    EXPECT_EQ(Journal().Names(), (Names{"glDepthFunc", "glEnable"}));
    EXPECT_EQ(GLInteger(GL_DEPTH_FUNC), GL_GREATER);

    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = kFuncEqual;
    stencil.stencilPassOpBack = kStencilOpIncrWrap;
    stencil.writeMask = 0x0F;
    const DeviceStencilState* object = m_Device->CreateStencilState(stencil);
    m_Device->SetStencilState(object, 3);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GLInteger(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GLInteger(GL_STENCIL_REF), 3);
    EXPECT_EQ(GLInteger(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_INCR_WRAP);
    EXPECT_EQ(GLInteger(GL_STENCIL_WRITEMASK), 0x0F);
    Journal().Clear();
    m_Device->SetStencilState(object, 3);
    EXPECT_TRUE(Journal().Calls().empty());
    m_Device->SetStencilState(object, 4);
    EXPECT_EQ(Journal().Count("glStencilFuncSeparate"), 2u);
    EXPECT_EQ(GLInteger(GL_STENCIL_REF), 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyDeviceTest, ClearRestoresTheMasksItNeedsAndRebindsThemAfterwards)
{
    const DeviceBlendState* redOnly = m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, 0, 8));
    m_Device->SetBlendState(redOnly);
    DepthStateDesc readOnly;
    readOnly.depthWrite = 0;
    const DeviceDepthState* depth = m_Device->CreateDepthState(readOnly);
    m_Device->SetDepthState(depth);

    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Journal().Clear();
    m_Device->Clear(1 | 2, color, 1.0f, 0);
    EXPECT_EQ(Journal().Count("glColorMask", {1, 1, 1, 1}), 1u);
    EXPECT_EQ(Journal().Count("glDepthMask", {GL_TRUE}), 1u);
    EXPECT_EQ(Journal().Count("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}), 1u);
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);

    // Both objects were forgotten, so binding them again sends their masks.
    Journal().Clear();
    m_Device->SetBlendState(redOnly);
    m_Device->SetDepthState(depth);
    EXPECT_EQ(Journal().Count("glColorMask", {1, 0, 0, 0}), 1u);
    EXPECT_EQ(Journal().Count("glDepthMask", {GL_FALSE}), 1u);

    // A stencil-only clear touches no mask and still clears.
    Journal().Clear();
    m_Device->Clear(4, color, 1.0f, 7);
    EXPECT_EQ(Journal().Names(), (Names{"glClearStencil", "glClear"}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The read lands at its place in the image, rows from the bottom; a format it cannot read or a rectangle past the
// image's edge leaves the image as it was.
TEST_F(LegacyDeviceTest, ReadbackCopiesTheFramebufferIntoItsPlaceInTheImage)
{
    const float left[4] = {0.2f, 0.4f, 0.6f, 1.0f}, right[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    m_Device->Clear(1, left, 1.0f, 0);
    glScissor(1, 0, 31, 32);
    glEnable(GL_SCISSOR_TEST);
    m_Device->Clear(1, right, 1.0f, 0);
    glDisable(GL_SCISSOR_TEST);

    Image image(4, 3, kTexFormatRGB24);
    std::memset(image.GetImageData(), 0x11, size_t(image.GetRowBytes()) * 3);
    Journal().Clear();
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 2, 1, 1, 1));
    EXPECT_EQ(Journal().Count("glReadPixels"), 1u);
    const uint8_t expectedLeft[3] = {51, 102, 153}, expectedRight[3] = {255, 0, 128};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.GetRowPtr(1)[3 + c], expectedLeft[c], 1) << c;
        EXPECT_NEAR(image.GetRowPtr(1)[6 + c], expectedRight[c], 1) << c;
    }
    // Everything outside the rectangle is untouched.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            if (row != 1 || (column != 1 && column != 2)) {
                EXPECT_EQ(image.GetRowPtr(row)[column * 3], 0x11) << column << ", " << row;
            }
        }

    const std::vector<uint8_t> before(image.GetImageData(), image.GetImageData() + image.GetRowBytes() * 3);
    uint8_t blockBytes[16] = {};
    ImageBuffer blocks(4, 4, 8, kTexFormatDXT5, blockBytes);
    const struct
    {
        ImageBuffer* image;
        int x, y, width, height, destX, destY;
    } refused[] = {
        {&blocks, 0, 0, 1, 1, 0, 0}, // a block format has no bytes per pixel for the row length
        {&image, 0, 0, 2, 1, 3, 0},  // past the right edge
        {&image, 0, 0, 1, 4, 0, 0},  // past the top
        {&image, 0, 0, 0, 1, 0, 0},  // empty
        {&image, 0, 0, 1, 1, -1, 0}, // before the left edge
    };
    for (const auto& read : refused)
        EXPECT_FALSE(
            m_Device->ReadbackImage(*read.image, read.x, read.y, read.width, read.height, read.destX, read.destY))
            << read.width << " x " << read.height << " at " << read.destX << ", " << read.destY;
    EXPECT_EQ(std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + image.GetRowBytes() * 3), before);
    EXPECT_EQ(GLInteger(GL_PACK_ROW_LENGTH), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyDeviceTest, WireframeAndSRGBWrites)
{
    m_Device->SetWireframe(true);
    EXPECT_TRUE(m_Device->GetWireframe());
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    m_Device->SetWireframe(false);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);

    GetGpuCaps().hasSRGBReadWrite = false;
    Journal().Clear();
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_TRUE(Journal().Calls().empty());
    GetGpuCaps().hasSRGBReadWrite = true;
    m_Device->SetSRGBWrite(true);
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_EQ(Journal().Count("glEnable", {GL_FRAMEBUFFER_SRGB}), 1u);
    m_Device->SetSRGBWrite(false);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
}
