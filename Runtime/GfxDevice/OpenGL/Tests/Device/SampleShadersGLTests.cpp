// Every shader of the sample game carries an "opengl" sub-program beside each "glcore" one; each of their texts
// compiles and links on the legacy device.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"

#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct SubProgramText
{
    std::string shader;
    std::string text;
};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The texts of the platform's sub-programs in a shader's source: SubProgram "<platform>" { [Keywords { ... }]
// "<text>" }. The sample's GLSL texts hold no quotation marks.
std::vector<std::string> SubProgramTexts(const std::string& source, const std::string& platform)
{
    std::vector<std::string> texts;
    const std::string opening = "SubProgram \"" + platform + "\" { ";
    for (size_t at = source.find(opening); at != std::string::npos; at = source.find(opening, at + 1)) {
        size_t start = source.find('"', at + opening.size());
        size_t keywords = source.find("Keywords {", at + opening.size());
        if (keywords != std::string::npos && keywords < start)
            start = source.find('"', source.find('}', keywords));
        const size_t end = source.find('"', start + 1);
        if (start == std::string::npos || end == std::string::npos)
            break;
        texts.push_back(source.substr(start + 1, end - start - 1));
    }
    return texts;
}

using SampleShaderTest = LegacyDeviceTest;
} // namespace

TEST_F(SampleShaderTest, EverySampleShaderHasLegacyTextsThatCompile)
{
    SetRealGfxDevice(m_Device);
    size_t compiled = 0;
    for (const char* file : {"level0.json", "sharedassets0.assets.json", "Resources/orbel default resources.json"}) {
        rapidjson::Document description;
        description.Parse(ReadText(std::string(ORBEL_SAMPLE_DESCRIPTIONS) + "/" + file).c_str());
        ASSERT_FALSE(description.HasParseError()) << file;
        for (const rapidjson::Value& object : description["objects"].GetArray()) {
            if (!object.HasMember("fields") || !object["fields"].HasMember("m_Script") ||
                !object["fields"]["m_Script"].IsString())
                continue;
            const std::string source = object["fields"]["m_Script"].GetString();
            if (source.rfind("Shader", 0) != 0)
                continue;
            const std::string name = source.substr(0, source.find('\n'));
            const std::vector<std::string> legacy = SubProgramTexts(source, "opengl");
            EXPECT_EQ(legacy.size(), SubProgramTexts(source, "glcore").size()) << name;
            for (const std::string& text : legacy) {
                if (text.empty())
                    continue;
                GpuProgramInfo info;
                ReportCapture capture;
                GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramLegacyGL, text.data(), text.size(), info);
                std::string log = capture.Finish();
                ASSERT_NE(program, nullptr) << name;
                EXPECT_TRUE(program->IsSupported()) << name << "\n" << text << "\n" << log;
                EXPECT_EQ(log.find("GLSL"), std::string::npos) << name << "\n" << log;
                m_Device->DeleteGpuProgram(program);
                ++compiled;
            }
        }
    }
    EXPECT_GE(compiled, 100u);
    SetRealGfxDevice(nullptr);
}
