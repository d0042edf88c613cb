#pragma once

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/Tests/Support/TextFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#ifndef ORBEL_TEST_FONT
#define ORBEL_TEST_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

inline std::string TestFontFolder()
{
    return std::filesystem::path(ORBEL_TEST_FONT).parent_path().string();
}

inline std::vector<char> ReadFontFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What FreeType gives for a character at a pixel size, unhinted, from a library of the test's own.
struct DirectGlyph
{
    int width = 0;
    int rows = 0;
    float advance = 0.0f;
};
inline DirectGlyph RenderDirectly(const char* path, unsigned character, int size, FT_Matrix* matrix = nullptr)
{
    DirectGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Face(library, path, 0, &face) == 0) {
        FT_Set_Transform(face, matrix, nullptr);
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_NO_HINTING) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            glyph.width = int(face->glyph->bitmap.width);
            glyph.rows = int(face->glyph->bitmap.rows);
            glyph.advance = std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}
// Dynamic fonts over a recording device and a font folder of the test's own (ORBEL_FONT_FOLDER), so that the
// OS index sees only the files a test puts there.
class DynamicFontTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        GpuCaps caps;
        caps.maxTextureSize = 16384;
        m_Device = std::make_unique<RecordingGfxDevice>(&caps);
        SetGfxDevice(m_Device.get());
        if (!FileSystemExists()) {
            CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
            m_OwnFileSystem = true;
        }
        m_Folder =
            std::filesystem::temp_directory_path() / ("orbel-fonts-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        setenv("ORBEL_FONT_FOLDER", m_Folder.c_str(), 1);
        CleanupFontFaces();
    }
    void TearDown() override
    {
        DeleteAllObjects();
        CleanupFontFaces();
        unsetenv("ORBEL_FONT_FOLDER");
        std::filesystem::remove_all(m_Folder);
        if (m_OwnFileSystem)
            DestroyFileSystem();
        SetGfxDevice(nullptr);
        m_Device.reset();
        TextTest::TearDown();
    }

    // Copies a font of the package's folder into the test's folder under a name.
    void AddOSFont(const char* packageFile, const char* name)
    {
        std::filesystem::copy_file(TestFontFolder() + "/" + packageFile, m_Folder / name);
    }

    // A dynamic font of the given size over DejaVu Sans' bytes (or the given ones), with its own texture.
    Font* MakeDynamicFont(int size, const std::vector<char>* data = nullptr, const char* name = "Dynamic")
    {
        const std::vector<char> bytes = data ? *data : ReadFontFile(ORBEL_TEST_FONT);
        Font* font = Produce<Font>();
        font->Reset();
        font->SetName(name);
        font->SetConvertCase(Font::kDynamicConvertCase);
        font->SetFontData(bytes.data(), bytes.size());
        font->SetFontSize(size);
        font->SetMetrics(size, 0.0f, 0.0f);
        font->SetFontNames(FontNameList{EngineString("Dynamic Test")});
        font->SetTexture(Produce<Texture2D>());
        font->AwakeAfterLoad(0);
        return font;
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::filesystem::path m_Folder;
    bool m_OwnFileSystem = false;
};
