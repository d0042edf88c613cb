#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderTextParser.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Parses with the property-name table in place, as at player start.
class ShaderTextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasPropertyNameTable()) {
            InitializeFastPropertyNames();
            m_OwnsTable = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsTable)
            CleanupFastPropertyNames();
    }

    std::unique_ptr<ParsedShaderForm> Parse(const std::string& text, int renderer = kGfxRendererOpenGLCore)
    {
        return ParseShaderText(text.data(), text.size(), renderer, &errors);
    }

    // Every record as "E|W <line>: <message>", in the list's order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> result;
        for (const ShaderError& error : errors.GetErrors())
            result.push_back(std::string(error.warning ? "W " : "E ") + std::to_string(error.line) + ": " +
                             error.message);
        return result;
    }

    ShaderErrors errors;

private:
    bool m_OwnsTable = false;
};

// A shader whose one pass holds the body.
inline std::string InPass(const std::string& body)
{
    return "Shader \"S\" { SubShader { Pass { " + body + " } } }";
}
