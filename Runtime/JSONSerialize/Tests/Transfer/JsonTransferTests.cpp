#include "Runtime/JSONSerialize/JsonTransferReader.h"
#include "Runtime/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
std::string Print(const JsonTransferWriter& writer, bool pretty = false)
{
    const EngineString text = writer.PrintDocument(pretty);
    return std::string(text.data(), text.size());
}

// The text's reader (the text is kept alive beside it) or the parse error.
struct Parsed
{
    explicit Parsed(const std::string& json) : text(json)
    {
        reader = ParseJsonDocument(text.data(), text.size(), error);
    }
    std::string text;
    EngineString error;
    std::unique_ptr<JsonTransferReader> reader;
};
} // namespace

TEST(JsonTransferWriterTest, NumbersPrintInTheirShortestFormWithSoundFormsForZeroAndNonFiniteValues)
{
    const struct
    {
        double value;
        bool asFloat;
        const char* expected;
    } kCases[] = {
        {0.1, true, "0.10000000149011612"}, {1.0, true, "1.0"},  {-0.0, true, "0.0"},   {-0.0, false, "0.0"},
        {1e21, false, "1e21"},               {1.5e-7, false, "1.5e-7"}, {-2.5, false, "-2.5"},
        {std::numeric_limits<double>::quiet_NaN(), false, "null"}, {-std::numeric_limits<double>::infinity(), true, "null"},
    };
    for (const auto& test : kCases) {
        JsonTransferWriter writer(kJsonUtilityTransferFlags);
        if (test.asFloat)
            writer.TransferField(static_cast<float>(test.value), "f", 0);
        else
            writer.TransferField(test.value, "f", 0);
        // A later field still follows a value the library would refuse.
        writer.TransferField(int32_t(7), "after", 0);
        EXPECT_EQ(Print(writer), std::string("{\"f\":") + test.expected + ",\"after\":7}") << test.value;
    }
}

TEST(JsonTransferWriterTest, IntegersStringsAndHexadecimal64BitValues)
{
    JsonTransferWriter writer(kJsonUtilityTransferFlags);
    writer.TransferField(int32_t(-5), "i", 0);
    writer.TransferField(uint32_t(4294967295u), "u", 0);
    writer.TransferField(int64_t(1), "l", 0);
    writer.TransferField(int64_t(1), "hex", kJsonHexInt64);
    writer.TransferField(uint64_t(0xFEDCBA9876543210ull), "uhex", kJsonHexInt64);
    writer.TransferField(true, "b", 0);
    const char text[] = "\t\"\x01/\\\xC3\xA9";
    writer.TransferStringField(text, sizeof(text) - 1, "s", 0);
    const char cut[] = "ab\0cd";
    writer.TransferStringField(cut, sizeof(cut) - 1, "cut", 0);
    writer.TransferField(int32_t(9), "hidden", kJsonFieldNotTransferred);
    EXPECT_EQ(Print(writer), "{\"i\":-5,\"u\":4294967295,\"l\":1,\"hex\":\"0100000000000000\","
                             "\"uhex\":\"1032547698badcfe\",\"b\":true,\"s\":\"\\t\\\"\\u0001/\\\\\xC3\xA9\","
                             "\"cut\":\"ab\"}");
}

TEST(JsonTransferWriterTest, DocumentShapesInBothModes)
{
    JsonTransferWriter empty(kJsonUtilityTransferFlags);
    EXPECT_EQ(Print(empty), "{}");
    EXPECT_EQ(Print(empty, true), "{}");

    JsonTransferWriter writer(kJsonUtilityTransferFlags);
    writer.TransferField(int32_t(1), "a", 0);
    writer.TransferField(int32_t(2), "a", 0); // names are never looked up
    ASSERT_TRUE(writer.BeginField("list", 0));
    writer.SetArray();
    writer.TransferField(int32_t(1), "data", 0);
    writer.TransferField(int32_t(2), "data", 0);
    writer.EndField();
    ASSERT_TRUE(writer.BeginField("none", 0));
    writer.SetArray();
    writer.EndField();
    ASSERT_TRUE(writer.BeginField("rect", 0));
    writer.WriteSerializedVersion(2);
    writer.TransferField(0.5f, "x", 0);
    writer.EndField();
    EXPECT_EQ(Print(writer),
              "{\"a\":1,\"a\":2,\"list\":[1,2],\"none\":[],\"rect\":{\"serializedVersion\":\"2\",\"x\":0.5}}");
    EXPECT_EQ(Print(writer, true), "{\n"
                                   "    \"a\": 1,\n"
                                   "    \"a\": 2,\n"
                                   "    \"list\": [\n"
                                   "        1,\n"
                                   "        2\n"
                                   "    ],\n"
                                   "    \"none\": [],\n"
                                   "    \"rect\": {\n"
                                   "        \"serializedVersion\": \"2\",\n"
                                   "        \"x\": 0.5\n"
                                   "    }\n"
                                   "}");
}

TEST(JsonTransferWriterTest, AValueInsideAPrimitiveIsReportedAndDropped)
{
    ReportCapture capture;
    JsonTransferWriter writer(kJsonUtilityTransferFlags);
    ASSERT_TRUE(writer.BeginField("n", 0));
    writer.SetInt(3);
    writer.TransferField(int32_t(4), "inner", 0);
    writer.EndField();
    writer.TransferField(int32_t(5), "next", 0);
    EXPECT_EQ(Print(writer), "{\"n\":3,\"next\":5}");
    EXPECT_TRUE(capture.Contains("Unexpected node type."));
}

TEST(JsonTransferReaderTest, ParseErrorsCarryTheParserTexts)
{
    const struct
    {
        const char* text;
        const char* error;
    } kCases[] = {
        {"   ", "JSON parse error: The document is empty."},
        {"{} 1", "JSON parse error: The document root must not follow by other values."},
        {"[]", "JSON must represent an object type."},
        {"12", "JSON must represent an object type."},
        {"x", "JSON parse error: Invalid value."},
        {"{\"a\":}", "JSON parse error: Invalid value."},
        {"{1:2}", "JSON parse error: Missing a name for object member."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u12G4\"}", "JSON parse error: Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800x\"}", "JSON parse error: The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"abc", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":1e999}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"a\":1e}", "JSON parse error: Miss exponent in number."},
        {"{\"a\":NaN}", "JSON parse error: Invalid value."},
        {"// c\n{}", "JSON parse error: Invalid value."},
    };
    for (const auto& test : kCases) {
        Parsed parsed(test.text);
        EXPECT_EQ(parsed.reader, nullptr) << test.text;
        EXPECT_EQ(parsed.error, test.error) << test.text;
    }
    EXPECT_STREQ(GetJsonParseErrorText(99), "Unknown error.");
}

TEST(JsonTransferReaderTest, DeepNestingParsesOrFailsWithoutRecursion)
{
    constexpr int kDepth = 100000;
    for (const char* open : {"[", "{\"a\":"}) {
        const std::string opening = open;
        const char close = opening == "[" ? ']' : '}';
        std::string closed = "{\"deep\":";
        std::string unclosed = closed;
        for (int level = 0; level < kDepth; ++level) {
            closed += opening;
            unclosed += opening;
        }
        closed += "1";
        if (close == ']')
            closed.pop_back(); // an empty innermost array
        closed.append(kDepth, close);
        closed += "}";
        Parsed good(closed);
        EXPECT_NE(good.reader, nullptr) << open << " " << good.error;
        Parsed bad(unclosed);
        EXPECT_EQ(bad.reader, nullptr) << open;
        EXPECT_FALSE(bad.error.empty()) << open;
    }
}

TEST(JsonTransferReaderTest, PrimitiveConversionsOfEveryJsonKind)
{
    Parsed parsed("{\"one\":1,\"text\":\"12abc\",\"yes\":true,\"frac\":2.9,\"neg\":-2.9,\"big\":\"99999999999\","
                  "\"small\":\"-99999999999\",\"minus\":-1,\"wide\":300,\"upper\":\"TRUE\",\"five\":5,\"nul\":null,"
                  "\"exp\":\"1.5e3\",\"num\":1.5e3,\"half\":1.5,\"twelve\":12,\"huge\":1e300,\"arr\":[1],"
                  "\"hexv\":\"0100000000000000\",\"short\":\"01\",\"u64\":18446744073709551615}");
    ASSERT_NE(parsed.reader, nullptr) << parsed.error;
    JsonTransferReader& reader = *parsed.reader;
    const struct
    {
        const char* name;
        int32_t asInt;
        uint32_t asUInt;
        bool asBool;
        float asFloat;
        const char* asString;
    } kCases[] = {
        {"one", 1, 1, true, 1.0f, "1"},
        {"text", 12, 12, false, 12.0f, "12abc"},
        {"yes", 0, 0, true, 0.0f, "true"},
        {"frac", 2, 2, true, 2.9f, "2.900000"},
        {"neg", -2, 4294967294u, true, -2.9f, "-2.900000"},
        {"big", 2147483647, 2147483647u, false, 99999999999.0f, "99999999999"},
        {"small", INT32_MIN, 0x80000000u, false, -99999999999.0f, "-99999999999"},
        {"minus", -1, 4294967295u, true, -1.0f, "-1"},
        {"upper", 0, 0, true, 0.0f, "TRUE"},
        {"five", 5, 5, true, 5.0f, "5"},
        {"nul", 0, 0, false, 0.0f, ""},
        {"exp", 1, 1, false, 1.5f, "1.5e3"},
        {"num", 1500, 1500, true, 1500.0f, "1500.000000"},
        {"half", 1, 1, true, 1.5f, "1.500000"},
        {"huge", 0, 0, true, std::numeric_limits<float>::infinity(), nullptr},
        {"arr", 0, 0, false, 0.0f, ""},
        {"u64", -1, 4294967295u, true, 18446744073709551615.0f, "18446744073709551615"},
    };
    for (const auto& test : kCases) {
        int32_t asInt = -77;
        uint32_t asUInt = 77;
        bool asBool = !test.asBool;
        float asFloat = -77.0f;
        reader.TransferField(asInt, test.name, 0);
        EXPECT_TRUE(reader.WasFound()) << test.name;
        reader.TransferField(asUInt, test.name, 0);
        reader.TransferField(asBool, test.name, 0);
        reader.TransferField(asFloat, test.name, 0);
        EXPECT_EQ(asInt, test.asInt) << test.name;
        EXPECT_EQ(asUInt, test.asUInt) << test.name;
        EXPECT_EQ(asBool, test.asBool) << test.name;
        EXPECT_EQ(asFloat, test.asFloat) << test.name;
        if (test.asString) {
            ASSERT_TRUE(reader.BeginField(test.name, "string", 0));
            EXPECT_EQ(reader.ReadString(), test.asString) << test.name;
            reader.EndField();
        }
    }
    uint8_t narrow = 0;
    reader.TransferField(narrow, "wide", 0);
    EXPECT_EQ(narrow, 44);
    int64_t wide = 0;
    reader.TransferField(wide, "hexv", kJsonHexInt64);
    EXPECT_EQ(wide, 1);
    reader.TransferField(wide, "short", kJsonHexInt64);
    EXPECT_EQ(wide, 0);
    reader.TransferField(wide, "huge", 0);
    EXPECT_EQ(wide, 0); // outside the 64-bit range
    double precise = 0;
    reader.TransferField(precise, "exp", 0);
    EXPECT_EQ(precise, 1.5); // the string form rounds through float, as for floats
}

TEST(JsonTransferReaderTest, LookupsKeepMissingValuesAndTakeFirstDuplicates)
{
    Parsed parsed("{\"a\":1,\"a\":2,\"o\":{\"serializedVersion\":1},\"s\":{\"serializedVersion\":\"2\"},"
                  "\"n\":{},\"arr\":[5,6]}");
    ASSERT_NE(parsed.reader, nullptr);
    JsonTransferReader& reader = *parsed.reader;
    int32_t value = 9;
    reader.TransferField(value, "a", 0);
    EXPECT_EQ(value, 1);
    reader.TransferField(value, "missing", 0);
    EXPECT_FALSE(reader.WasFound());
    EXPECT_EQ(value, 1);
    reader.TransferField(value, "a", kJsonFieldNotTransferred);
    EXPECT_FALSE(reader.WasFound());
    for (const auto& [name, version] : {std::pair{"o", 1}, std::pair{"s", 2}, std::pair{"n", 1}}) {
        ASSERT_TRUE(reader.BeginField(name, "BitField", 0));
        EXPECT_EQ(reader.GetSerializedVersion(), version) << name;
        reader.EndField();
    }
    // Inside an array names are not used; one position walks on, and a lookup past the end finds nothing.
    ASSERT_TRUE(reader.BeginField("arr", "vector", 0));
    int32_t first = 0, second = 0, third = 0;
    reader.TransferField(first, "x", 0);
    reader.TransferField(second, "y", 0);
    reader.TransferField(third, "z", 0);
    EXPECT_FALSE(reader.WasFound());
    reader.EndField();
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(third, 0);
}
