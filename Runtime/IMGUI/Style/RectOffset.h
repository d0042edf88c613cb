#pragma once

#include <cstdint>

// Four sides in pixels, stored as "RectOffset" with four "int" children; zero by default.
struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    static constexpr size_t kMinimumStoredSize = 4 * sizeof(int32_t);
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }

    bool operator==(const RectOffset& other) const = default;
};
