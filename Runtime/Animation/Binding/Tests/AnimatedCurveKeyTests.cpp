#include "Runtime/Animation/Binding/AnimatedCurveKey.h"

#include <gtest/gtest.h>

namespace {

AnimatedCurveKey Key(const char* path, const char* attribute, int32_t classID = 4)
{
    AnimatedCurveKey key;
    key.path = path;
    key.attribute = attribute;
    key.classID = classID;
    return key;
}

} // namespace

TEST(AnimatedCurveKey, HashFollowsTheStoredFunctionByteForByte)
{
    struct Case
    {
        const char* path;
        const char* attribute;
        uint32_t hash;
    };
    // Expected values worked out separately; the bytes above 0x7F count negative, and long texts fold their top
    // nibble back in.
    const Case cases[] = {
        {"", "m_LocalPosition", 0x05d9be6au},
        {"Hips/Spine/Chest", "m_LocalRotation", 0x0786f21eu},
        {"", "\xff", 0x0fffff0bu},
        {"Arm\xe9/Hand", "material._Color.a", 0x0924af71u},
        {"", "\x04", 2u}, // 0 is the empty marker's
        {"\x05", "", 2u}, // 1 the deleted marker's
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << '"' << test.path << "\" \"" << test.attribute << '"');
        EXPECT_EQ(test.hash, HashAnimatedCurveKey(Key(test.path, test.attribute)));
    }
    // Neither the class nor the script enters it.
    EXPECT_EQ(HashAnimatedCurveKey(Key("A", "m_Intensity", 108)), HashAnimatedCurveKey(Key("A", "m_Intensity", 114)));
}

TEST(AnimatedCurveKey, TransformClassesAreTransformAndRectTransform)
{
    EXPECT_TRUE(IsTransformClass(4));
    EXPECT_TRUE(IsTransformClass(224));
    EXPECT_FALSE(IsTransformClass(1));
    EXPECT_FALSE(IsTransformClass(114));
}
