#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/VertexData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
std::vector<float> ConvertToFloats(const void* source, uint32_t format, uint32_t count)
{
    std::vector<float> out(count, -99.0f);
    EXPECT_TRUE(ConvertVertexChannel(count, static_cast<const uint8_t*>(source), GetChannelFormatSize(format), format,
                                     1, reinterpret_cast<uint8_t*>(out.data()), 4, kChannelFormatFloat, 1, 0.0f));
    return out;
}

std::vector<int> ConvertFromFloats(const std::vector<float>& source, uint32_t format)
{
    std::vector<uint8_t> out(source.size(), 0xAA);
    EXPECT_TRUE(ConvertVertexChannel(static_cast<uint32_t>(source.size()),
                                     reinterpret_cast<const uint8_t*>(source.data()), 4, kChannelFormatFloat, 1,
                                     out.data(), 1, format, 1, 0.0f));
    std::vector<int> values;
    for (uint8_t byte : out)
        values.push_back(format == kChannelFormatByte ? int(int8_t(byte)) : int(byte));
    return values;
}
} // namespace

TEST(VertexConversionTests, HalfToFloatIsExact)
{
    const uint16_t halves[] = {0x3C00, 0xC000, 0x7BFF, 0x0001, 0x8000, 0x7C00, 0xFC00, 0x7E00};
    const std::vector<float> floats = ConvertToFloats(halves, kChannelFormatHalf, 8);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], -2.0f);
    EXPECT_EQ(floats[2], 65504.0f);
    EXPECT_EQ(floats[3], std::ldexp(1.0f, -24));
    EXPECT_EQ(floats[4], 0.0f);
    EXPECT_TRUE(std::signbit(floats[4]));
    EXPECT_EQ(floats[5], std::numeric_limits<float>::infinity());
    EXPECT_EQ(floats[6], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(floats[7]));
    // Every finite half comes back through the float-to-half tables unchanged.
    for (uint32_t half = 0; half < 0x10000; ++half) {
        if ((half & 0x7C00) != 0x7C00) {
            ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(half))), half) << half;
        }
    }
}

TEST(VertexConversionTests, NormalisedBytesToFloat)
{
    const uint8_t colors[] = {0, 128, 255};
    EXPECT_EQ(ConvertToFloats(colors, kChannelFormatColor, 3), (std::vector<float>{0.0f, 128 / 255.0f, 1.0f}));
    const int8_t bytes[] = {-127, 0, 127};
    const std::vector<float> floats = ConvertToFloats(bytes, kChannelFormatByte, 3);
    EXPECT_FLOAT_EQ(floats[0], -1.0f);
    EXPECT_EQ(floats[1], 0.0f);
    EXPECT_FLOAT_EQ(floats[2], 1.0f);
}

TEST(VertexConversionTests, FloatToNormalisedBytesClampsAndRounds)
{
    EXPECT_EQ(ConvertFromFloats({1.5f, -0.2f, 0.5f, 1.0f}, kChannelFormatColor), (std::vector<int>{255, 0, 128, 255}));
    EXPECT_EQ(ConvertFromFloats({-1.0f, 0.5f, -0.5f, -3.0f, 1.0f, 0.0f}, kChannelFormatByte),
              (std::vector<int>{-127, 64, -63, -127, 127, 0}));
    // NaN (which the mesh editing fuzz program found reaching the integer conversion) becomes 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ConvertFromFloats({nan, -nan}, kChannelFormatColor), (std::vector<int>{0, 0}));
    EXPECT_EQ(ConvertFromFloats({nan, -nan}, kChannelFormatByte), (std::vector<int>{0, 0}));
}

TEST(VertexConversionTests, MissingComponentsTakeTheChannelsDefaultFourth)
{
    // Float 3 into Color 4: a position's fourth byte is 1.0 (255), any other channel's 0.
    for (int channel : {int(kShaderChannelVertex), int(kShaderChannelColor)}) {
        VertexChannelFormats sourceFormats = kDefaultChannelFormats;
        sourceFormats.channels[channel] = {kChannelFormatFloat, 3};
        VertexChannelFormats destinationFormats = kDefaultChannelFormats;
        destinationFormats.channels[channel] = {kChannelFormatColor, 4};
        VertexData source;
        VertexData destination;
        ASSERT_TRUE(source.Resize(2, 1u << channel, 0, kDefaultStreamsLayout, sourceFormats));
        ASSERT_TRUE(destination.Resize(2, 1u << channel, 0, kDefaultStreamsLayout, destinationFormats));
        const float values[] = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(source.GetDataPtr(), values, sizeof(values));
        CopyVertexDataChannels(2, 1u << channel, source, destination);
        const uint8_t* bytes = destination.GetDataPtr();
        const uint8_t fourth = channel == kShaderChannelVertex ? 255 : 0;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
                  (std::vector<uint8_t>{0, 128, 255, fourth, 255, 255, 255, fourth}));
    }
}

TEST(VertexConversionTests, ColorIntoFloatDividesEachKeptByte)
{
    const uint8_t colors[] = {255, 0, 51, 102};
    for (uint32_t dimension : {4u, 3u}) {
        std::vector<float> out(4, -1.0f);
        ASSERT_TRUE(ConvertVertexChannel(1, colors, 4, kChannelFormatColor, 4, reinterpret_cast<uint8_t*>(out.data()),
                                         16, kChannelFormatFloat, dimension, 0.0f));
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[2], 0.2f);
        EXPECT_EQ(out[3], dimension == 4 ? 0.4f : -1.0f);
    }
}

TEST(VertexConversionTests, PairsWithoutConversionReportAndLeaveTheDestination)
{
    const uint32_t pairs[][2] = {
        {kChannelFormatByte, kChannelFormatHalf},      {kChannelFormatColor, kChannelFormatHalf},
        {kChannelFormatFloat, kChannelFormatHalf},     {kChannelFormatColor, kChannelFormatByte},
        {kChannelFormatHalf, kChannelFormatColor},     {kChannelFormatOpaque32, kChannelFormatFloat},
        {kChannelFormatFloat, kChannelFormatOpaque32},
    };
    for (const auto& pair : pairs) {
        const uint8_t source[4] = {1, 2, 3, 4};
        uint8_t destination[16] = {};
        ReportCapture capture;
        EXPECT_FALSE(ConvertVertexChannel(1, source, 4, pair[0], 1, destination, 16, pair[1], 4, 1.0f));
        EXPECT_TRUE(capture.Contains("Unsupported conversion of vertex formats"));
        EXPECT_EQ(std::vector<uint8_t>(destination, destination + 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(VertexConversionTests, UnsupportedChannelDoesNotStopTheOthers)
{
    VertexChannelFormats sourceFormats = kDefaultChannelFormats;
    sourceFormats.channels[kShaderChannelColor] = {kChannelFormatByte, 4};
    VertexData source;
    VertexData destination;
    ASSERT_TRUE(source.Resize(1, 0x05, 0, kDefaultStreamsLayout, sourceFormats));
    ASSERT_TRUE(destination.Resize(1, 0x05, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    const float position[] = {1.0f, 2.0f, 3.0f};
    std::memcpy(source.GetDataPtr(), position, sizeof(position));
    ReportCapture capture;
    CopyVertexDataChannels(1, 0x05, source, destination);
    EXPECT_TRUE(capture.Contains("Unsupported conversion of vertex formats"));
    EXPECT_EQ(std::memcmp(destination.GetDataPtr(), position, sizeof(position)), 0);
}

TEST(VertexConversionTests, SameFormatCopiesMoveExactlyTheChannelBytes)
{
    // Interleaved position, normal and UV0 out of and back into packed arrays of exactly the vertex count, so
    // that a word copy running past an element shows in the neighbours (and under the address sanitizer).
    for (uint32_t vertexCount : {1u, 2u, 5u}) {
        VertexData mesh;
        ASSERT_TRUE(mesh.Resize(vertexCount, 0x0B, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
        for (uint32_t index = 0; index < mesh.GetDataSize(); ++index)
            mesh.GetDataPtr()[index] = static_cast<uint8_t>(index + 1);
        for (int channel : {int(kShaderChannelVertex), int(kShaderChannelTexCoord0)}) {
            const uint32_t size = GetChannelSize(mesh.GetChannel(channel));
            std::vector<uint8_t> packed(size_t(vertexCount) * size);
            VertexData wrapped;
            wrapped.WrapChannel(packed.data(), vertexCount, channel, kChannelFormatFloat, size / 4);
            CopyVertexDataChannels(vertexCount, 1u << channel, mesh, wrapped);
            for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
                uint32_t stride = 0;
                const uint8_t* stored = mesh.GetChannelData(channel, vertex, stride);
                EXPECT_EQ(std::memcmp(packed.data() + vertex * size, stored, size), 0) << vertex;
            }
            // Back into the mesh: the normal between the two channels keeps its bytes.
            std::vector<uint8_t> before(mesh.GetDataPtr(), mesh.GetDataPtr() + mesh.GetDataSize());
            std::fill(packed.begin(), packed.end(), 0xEE);
            CopyVertexDataChannels(vertexCount, 1u << channel, wrapped, mesh);
            uint32_t stride = 0;
            const uint8_t* normal = mesh.GetChannelData(kShaderChannelNormal, vertexCount - 1, stride);
            EXPECT_EQ(std::memcmp(normal, before.data() + (normal - mesh.GetDataPtr()), 12), 0);
            EXPECT_EQ(mesh.GetChannelData(channel, vertexCount - 1, stride)[size - 1], 0xEE);
        }
    }
}
