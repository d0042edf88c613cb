#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
TEST(ShaderErrors, ErrorsComeFirstAndRepeatsAreKeptOnce)
{
    ShaderErrors errors;
    errors.AddError("late warning", 1, true, 0);
    EXPECT_FALSE(errors.HasErrors());
    errors.AddError("b", 7, false, 0);
    errors.AddError("a", 7, false, 3);
    errors.AddError("a", 7, false, 5); // differs only in platform
    errors.AddError("z", 2, false, 0);
    std::vector<std::string> order;
    for (const ShaderError& error : errors.GetErrors())
        order.push_back(error.message);
    EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "b", "late warning"}));
    EXPECT_TRUE(errors.HasErrors());
    EXPECT_EQ(errors.GetErrors().begin()->number, -1);
    errors.Clear();
    EXPECT_FALSE(errors.HasErrors());
}

TEST(ShaderTag, FixedIDsAndCaseInsensitiveNames)
{
    ShaderTag::Cleanup();
    EXPECT_EQ(ShaderTag::GetOrCreateID("LightMode"), 0);
    EXPECT_EQ(ShaderTag::GetOrCreateID("vertex"), 3);
    EXPECT_EQ(ShaderTag::GetOrCreateID("SHADOWSUPPORT"), 11);
    const int fresh = ShaderTag::GetOrCreateID("RenderType");
    EXPECT_EQ(fresh, 12);
    EXPECT_EQ(ShaderTag::GetOrCreateID("RENDERTYPE"), fresh);
    EXPECT_STREQ(ShaderTag::GetName(fresh), "RenderType");
    EXPECT_STREQ(ShaderTag::GetName(fresh + 1), "<unknown tag>");
    EXPECT_STREQ(ShaderTag::GetName(-1), "<unknown tag>");
    ShaderTag::Cleanup();
}
} // namespace
