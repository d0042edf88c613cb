#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderTextParser.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
// A parse on the main thread and one on a loading thread run at once without meeting.
TEST(ShaderTextThreads, ParsesOnTwoThreadsAtOnce)
{
    const bool ownsTable = !HasPropertyNameTable();
    if (ownsTable)
        InitializeFastPropertyNames();
    auto parseMany = [](const std::string& text, int expectedZWrite, bool* ok) {
        for (int i = 0; i < 200; ++i) {
            ShaderErrors errors;
            auto form = ParseShaderText(text.data(), text.size(), kGfxRendererOpenGLCore, &errors);
            const auto* pass = form && !form->subShaders.empty()
                                   ? static_cast<const NormalPassDecl*>(form->subShaders[0]->passes.at(0).get())
                                   : nullptr;
            if (!pass || pass->state.zWrite.val != expectedZWrite || errors.HasErrors())
                *ok = false;
        }
    };
    const std::string first = "Shader \"A\" { Category { ZWrite Off Tags { A = B } SubShader { Pass { "
                              "AlphaTest Greater [_CutA] } } } }";
    const std::string second = "Shader \"B\" { SubShader { Tags { C = D } Pass { Blend [_Src] One "
                               "Program \"vp\" { SubProgram { Keywords { \"K1\" \"K2\" } } } } } }";
    bool firstOk = true;
    bool secondOk = true;
    std::thread loading(parseMany, second, 1, &secondOk);
    parseMany(first, 0, &firstOk);
    loading.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    if (ownsTable)
        CleanupFastPropertyNames();
}
} // namespace
