// Attaches arbitrary bytes as a flattened property sheet: a block is refused or every property it lists reads
// within the block without changing it, and setters stay within bounds.
#include "FuzzSupport.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Blocks are 32-bit aligned, as command streams keep them.
    std::vector<uint32_t> block((size + 3) / 4);
    if (size > 0)
        std::memcpy(block.data(), data, size);
    const std::vector<uint32_t> original = block;
    ShaderPropertySheet sheet(kMemRenderer);
    if (!sheet.AttachFlattened(block.data(), size))
        return 0;
    float sum = 0.0f;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i) {
        if (i < sheet.GetRangeEnd(kShaderPropFloat))
            sum += sheet.GetFloatAt(i);
        else if (i < sheet.GetRangeEnd(kShaderPropVector))
            sum += sheet.GetVectorAt(i).x;
        else if (i < sheet.GetRangeEnd(kShaderPropMatrix))
            sum += sheet.GetMatrixAt(i).m_Data[15];
        else if (i < sheet.GetRangeEnd(kShaderPropTexture))
            sum += static_cast<float>(sheet.GetTextureAt(i).texture);
        else
            sum += static_cast<float>(sheet.GetBufferAt(i));
    }
    (void)sum;
    sheet.ComputeHash();
    if (block != original)
        __builtin_trap();
    // Setters write in place or grow into owned memory; either way within bounds.
    FastPropertyName name;
    name.SetIndex(static_cast<int>(block[0] & 15));
    sheet.SetFloat(name, 1.0f);
    sheet.SetTexture(name, nullptr);
    sheet.SetTextureScaleAndOffset(name, Vector2f(2.0f, 2.0f), Vector2f(0.5f, 0.5f));
    return 0;
}
