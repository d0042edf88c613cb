// Cuts arbitrary program text into its five stage texts and patches the vertex and fragment texts as the core/ES
// device would for its level and GPU: a text is either refused or gives stage texts made only of its own bytes,
// and nothing is read past the given text. The legacy OpenGL device's split (the defines inserted after the
// version line) gives each stage exactly the text around its defines.
#include "FuzzSupport.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/LegacyGlslText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {
// Patching adds at most a version line, a precision line, the define and two line breaks.
constexpr size_t kMostAdded = sizeof("#version 100\n") - 1 + sizeof("precision mediump float;\n") - 1 +
                              sizeof(kAdrenoES3Define) - 1 + 2;

void CheckPatched(const EngineString& patched, std::string_view text)
{
    if (patched.size() < text.size() || patched.size() > text.size() + kMostAdded)
        __builtin_trap();
}

// The stage text is the program text cut at the define point with the defines between the two parts.
void CheckLegacyStage(std::string_view text, bool vertexStage)
{
    const size_t point = FindLegacyGlslDefinePoint(text);
    if (point > text.size() || (point != 0 && text[point - 1] != '\n'))
        __builtin_trap();
    const std::string stage = MakeLegacyGlslStageText(text, vertexStage);
    const std::string defines = std::string("#define highp\n#define mediump\n#define lowp\n") +
                                (vertexStage ? "#define VERTEX\n" : "#define FRAGMENT\n");
    if (stage != std::string(text.substr(0, point)) + defines + std::string(text.substr(point)))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t flags = input.TakeSize(7);
    GlslPatchOptions options;
    options.esLevel = (flags & 1) != 0;
    options.highpFragment = (flags & 2) != 0;
    options.adreno = (flags & 4) != 0;
    // A copy of exactly the rest, so that the address checker sees any read past its end.
    const std::vector<char> bytes(input.Rest(), input.Rest() + input.RestSize());
    const std::string_view text(bytes.data(), bytes.size());

    CheckLegacyStage(text, true);
    CheckLegacyStage(text, false);

    GlslStageTexts stages;
    EngineString error;
    if (!SplitGlslProgramText(text, stages, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    for (const EngineString& stage : stages)
        if (stage.size() > text.size())
            __builtin_trap();
    const std::string_view vertex(stages[kGlslStageTextVertex].data(), stages[kGlslStageTextVertex].size());
    const std::string_view fragment(stages[kGlslStageTextFragment].data(), stages[kGlslStageTextFragment].size());
    const EngineString versionedVertex = AddESDefaultVersion(vertex, options);
    CheckPatched(PatchGlslVertexText({versionedVertex.data(), versionedVertex.size()}, options), vertex);
    const EngineString versionedFragment = AddESDefaultVersion(fragment, options);
    CheckPatched(PatchGlslFragmentText({versionedFragment.data(), versionedFragment.size()}, options), fragment);

    EngineString head;
    EngineString tail;
    SplitLeadingDirectives(text, head, tail);
    if (head.size() + tail.size() != text.size() || EngineString(head + tail) != EngineString(text.data(), text.size()))
        __builtin_trap();
    for (const GlslVertexInput& entry : kGlslVertexInputs)
        CountOccurrences(vertex, entry.firstName);
    return 0;
}
