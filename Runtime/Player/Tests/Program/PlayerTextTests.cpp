// The sample's label through the real program: its script lays the title out with the courtyard's baked font and
// shows it on the HUD canvas.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The line the label logs for 'C' of "DejaVu Sans" at 24 px, from FreeType itself: the file is the first in path
// order of the package folder holding a scalable regular face of that family (a later one only when its style is
// named "Regular"), the glyph rendered unhinted.
std::string ExpectedSystemFontLine()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/dejavu"))
        if (entry.is_regular_file() && entry.path().extension() == ".ttf")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return "no FreeType";
    std::string chosen;
    for (const std::string& file : files) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
            continue;
        const bool regular = face->family_name && std::string(face->family_name) == "DejaVu Sans" &&
                             (face->face_flags & FT_FACE_FLAG_SCALABLE) &&
                             !(face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC));
        if (regular && (chosen.empty() || std::string(face->style_name ? face->style_name : "") == "Regular"))
            chosen = file;
        FT_Done_Face(face);
    }
    std::ostringstream line;
    FT_Face face = nullptr;
    if (!chosen.empty() && FT_New_Face(library, chosen.c_str(), 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, 24 * 64, 72, 72);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, 'C'), FT_LOAD_NO_HINTING);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        line << "Label OS font DejaVu Sans listed True; 'C' at 24 px " << face->glyph->bitmap.width << " x "
             << face->glyph->bitmap.rows << ", advance "
             << std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f) << "\n";
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return line.str();
}
} // namespace

class PlayerTextTest : public PlayerSceneTest
{
};

TEST_F(PlayerTextTest, TheSamplesLabelLaysOutItsTitleWithTheBakedFont)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    // "COURTYARD" and one for the end of the text: a quad and a character record each, on one line.
    EXPECT_NE(result.output.find("Label laid out 40 vertices, 10 characters, 1 line\n"), std::string::npos)
        << result.output;
    // The quads become a mesh of two triangles each for the label's canvas renderer.
    EXPECT_NE(result.output.find("Label mesh 40 vertices, 60 indices\n"), std::string::npos) << result.output;
    // The label's renderer on the overlay canvas "HUD", dressed with the default canvas material.
    EXPECT_NE(result.output.find("Label on HUD: overlay True, root True, 1 material\n"), std::string::npos)
        << result.output;
    // The overlay's display and the pixels it covers, read through the canvas's script members.
    EXPECT_NE(result.output.find("Label canvas display 0, pixel rect (0, 0, 640, 480)\n"), std::string::npos)
        << result.output;
    // The label (x 16-416, y 404-464 on the 640 x 480 overlay) holds the first screen point, not the second.
    EXPECT_NE(result.output.find("Label holds screen point (100, 440): True, (100, 100): False\n"), std::string::npos)
        << result.output;
    // A dynamic font made from the system's fonts packs the title's glyphs as FreeType renders them.
    const std::string systemFont = ExpectedSystemFontLine();
    EXPECT_NE(result.output.find(systemFont), std::string::npos) << systemFont << result.output;
}
