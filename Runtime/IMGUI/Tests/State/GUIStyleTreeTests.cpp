#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <gtest/gtest.h>

namespace gui_style_tree_tests {

// A state's background reference stores its two fields with meta flag 1, the style's font reference with none.
TEST(GUIStyleTree, BackgroundReferenceFieldsCarryMetaFlagOneAndTheFontsNone)
{
    GUIStyle style;
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(style, "style");
    const TypeTreeIterator root(&tree, 0);
    for (const char* state : {"m_Normal", "m_OnFocused"}) {
        SCOPED_TRACE(state);
        const TypeTreeIterator background = root.FindChildByPath((std::string(state) + ".m_Background").c_str());
        ASSERT_FALSE(background.IsNull());
        EXPECT_EQ(background.Node().m_MetaFlag, 0u);
        for (const char* field : {"m_FileID", "m_PathID"}) {
            const TypeTreeIterator child = background.FindChildByPath(field);
            ASSERT_FALSE(child.IsNull()) << field;
            EXPECT_EQ(child.Node().m_MetaFlag, 1u) << field;
        }
    }
    const TypeTreeIterator font = root.FindChildByPath("m_Font.m_FileID");
    ASSERT_FALSE(font.IsNull());
    EXPECT_EQ(font.Node().m_MetaFlag, 0u);
}

} // namespace gui_style_tree_tests
