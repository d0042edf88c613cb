#include "Runtime/Text/Tests/Support/TextFixture.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Text/FreeTypeMemory.h"

#include <fstream>
#include <iterator>

namespace {
using TextModuleTest = TextTest;

TEST_F(TextModuleTest, FreeTypeAllocatesThroughTheLayer)
{
    ASSERT_NE(nullptr, GetFontLibrary());
    const size_t before = GetFreeTypeLiveBlockCount();
    std::ifstream file(ORBEL_TEST_FONT, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Memory_Face(GetFontLibrary(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    FT_Long(bytes.size()), 0, &face));
    EXPECT_GT(GetFreeTypeLiveBlockCount(), before) << "the face's blocks count under Font";
    FT_Done_Face(face);
    EXPECT_EQ(before, GetFreeTypeLiveBlockCount());
}

TEST_F(TextModuleTest, FailedRecordAllocationIsReported)
{
    FT_Library library = reinterpret_cast<FT_Library>(this);
    FailNextFreeTypeRecordAllocationForTests();
    {
        ReportCapture capture;
        EXPECT_EQ(7, CreateFreeTypeLibrary(&library, MakeFreeTypeMemoryRecord()));
        EXPECT_TRUE(capture.Contains("FT_Init_FreeType: cannot allocate memory manager"));
    }
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ(0, ReleaseFreeTypeLibrary(nullptr));

    CleanupFontLibrary();
    FailNextFreeTypeRecordAllocationForTests();
    ReportCapture capture;
    InitializeFontLibrary();
    EXPECT_TRUE(capture.Contains("Could not initialize FreeType"));
    EXPECT_EQ(nullptr, GetFontLibrary());
}

TEST_F(TextModuleTest, LibrariesReleaseEveryBlock)
{
    const size_t before = GetFreeTypeLiveBlockCount();
    FT_Library library = nullptr;
    ASSERT_EQ(0, CreateFreeTypeLibrary(&library, MakeFreeTypeMemoryRecord()));
    EXPECT_GT(GetFreeTypeLiveBlockCount(), before);
    EXPECT_EQ(0, ReleaseFreeTypeLibrary(library));
    EXPECT_EQ(before, GetFreeTypeLiveBlockCount());
}

TEST_F(TextModuleTest, InterfaceMeasuresUntilCleanup)
{
    ASSERT_EQ(nullptr, GetTextRenderingInterface());
    InitializeTextRenderingModule();
    ASSERT_NE(nullptr, GetTextRenderingInterface());
    Font* font = MakeFont();
    const std::vector<uint16_t> text = Utf16("abcd");
    EXPECT_EQ(2, GetTextRenderingInterface()->GetCharacterCountThatFits(*font, text.data(), 4, 25.0f, 0, 0));
    CleanupTextRenderingModule();
    EXPECT_EQ(nullptr, GetTextRenderingInterface());
}
} // namespace
