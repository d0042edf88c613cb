#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/Tests/Support/ScriptedRPCHost.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace rpc_argument_tests {

using K = RPCKind;

RPCType T(RPCKind kind, RPCKind element = RPCKind::kOther)
{
    return ScriptedRPCHost::Type(kind, element);
}

RPCMethod Declared(std::vector<RPCType> parameters)
{
    RPCMethod method;
    method.className = "Courier";
    method.parameters = std::move(parameters);
    return method;
}

std::string Hex(const BitStream& stream)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i) {
        std::snprintf(byte, sizeof(byte), i ? " %02x" : "%02x", stream.GetData()[i]);
        text += byte;
    }
    return text;
}

const int32_t kOne = 1;
const int32_t kOneArray[] = {1};
const uint8_t kTrue = 1;
const float kHalf = 0.5f;
const NetworkViewID kViewID = NetworkViewID::AllocatedID(1);
const int32_t kTwoInts[] = {1, 0x3f800000};

// Typed numbers go most significant byte first; arrays carry a swapped count and their elements as they lie in
// memory.
TEST(RPCArguments, EachKindIsPackedInItsOwnEncoding)
{
    struct Case
    {
        const char* what;
        RPCArgument argument;
        RPCType declared;
        const char* bytes;
    };
    const Case cases[] = {
        {"Int32", Argument(T(K::kInt32), &kOne), T(K::kInt32), "00 00 00 01"},
        {"int[]", Argument(T(K::kArray, K::kInt32), kOneArray, 1), T(K::kArray, K::kInt32), "00 00 00 01 01 00 00 00"},
        {"Boolean", Argument(T(K::kBoolean), &kTrue), T(K::kBoolean), "80"},
        {"Single", Argument(T(K::kSingle), &kHalf), T(K::kSingle), "3f 00 00 00"},
        {"NetworkPlayer", Argument(T(K::kNetworkPlayer), &kOne), T(K::kNetworkPlayer), "00 00 00 01"},
        {"empty array", Argument(T(K::kArray, K::kByte), nullptr, 0), T(K::kArray, K::kByte), "00 00 00 00"},
    };
    for (const Case& c : cases) {
        BitStream stream;
        EXPECT_TRUE(CheckAndPackRPCArguments("Greet", Declared({c.declared}), {c.argument}, &stream)) << c.what;
        EXPECT_EQ(Hex(stream), c.bytes) << c.what;
    }
}

// Every refusal names the call and packs nothing.
TEST(RPCArguments, ArgumentsThatDoNotMatchTheDeclarationAreRefused)
{
    RPCArgument null = StringArgument("x");
    null.isNull = true;
    const RPCType info = T(K::kMessageInfo);
    struct Case
    {
        const char* what;
        std::vector<RPCType> declared;
        std::vector<RPCArgument> supplied;
        const char* message;
    };
    const Case cases[] = {
        {"two fewer",
         {T(K::kString), T(K::kInt32), info},
         {StringArgument("a")},
         "Sending RPC 'Greet' failed because the number of supplied parameters doesn't match the rpc declaration. "
         "Expected 3 but got 1 parameters."},
        {"one fewer, no info",
         {T(K::kString), T(K::kInt32)},
         {StringArgument("a")},
         "Sending RPC 'Greet' failed because the number of supplied parameters doesn't match the RPC declaration. "
         "Expected 2 but got 1 parameters."},
        {"null", {T(K::kString)}, {null}, "Sending RPC failed because 'Greet' parameter 0 was null"},
        {"other type",
         {T(K::kSingle)},
         {Argument(T(K::kInt32), &kOne)},
         "Sending RPC failed because 'Greet' parameter 0 didn't match the RPC declaration. Expected 'System.Single' "
         "but got 'System.Int32'"},
        {"other struct",
         {T(K::kNetworkViewID)},
         {Argument(T(K::kNetworkPlayer), &kOne)},
         "didn't match the RPC declaration. Expected 'OrbelEngine.NetworkViewID' but got 'OrbelEngine.NetworkPlayer'"},
        {"info supplied",
         {T(K::kInt32), info},
         {Argument(T(K::kInt32), &kOne), Argument(info, &kOne)},
         "Sending RPC failed because 'Greet' parameter 1 (OrbelEngine.NetworkMessageInfo) is not supported."},
        {"string array",
         {T(K::kArray, K::kString)},
         {Argument(T(K::kArray, K::kString), nullptr, 1)},
         "Sending RPC failed because 'Greet' parameter 0 (System.String[]) is not supported."},
        {"double",
         {T(K::kOther)},
         {Argument(T(K::kOther), &kOne)},
         "Sending RPC failed because 'Greet' parameter 0 (System.Double) is not supported."},
        {"byte alone",
         {T(K::kByte)},
         {Argument(T(K::kByte), &kTrue)},
         "Sending RPC failed because 'Greet' parameter 0 (System.Byte) is not supported."},
    };
    for (const Case& c : cases) {
        BitStream stream;
        ReportCapture capture;
        EXPECT_FALSE(CheckAndPackRPCArguments("Greet", Declared(c.declared), c.supplied, &stream)) << c.what;
        EXPECT_TRUE(capture.Contains(c.message)) << c.what << ": " << capture.Finish();
    }
}

// What the receiver's declaration says decides how the bytes arrive: an int array read as a float array keeps its
// bits, and the trailing message info is filled, not read.
TEST(RPCArguments, ArrivingArgumentsFollowTheReceiversDeclaration)
{
    BitStream stream;
    ASSERT_TRUE(CheckAndPackRPCArguments(
        "Greet", Declared({T(K::kString), T(K::kArray, K::kInt32), T(K::kNetworkViewID), T(K::kMessageInfo)}),
        {StringArgument("courtyard"), Argument(T(K::kArray, K::kInt32), kTwoInts, 2),
         Argument(T(K::kNetworkViewID), &kViewID)},
        &stream));
    ScriptedRPCHost host;
    RPCArgumentArena arena;
    std::vector<void*> arguments(8);
    const RPCMessageInfo info{1.5, 3, kViewID};
    const RPCMethod receiver =
        Declared({T(K::kString), T(K::kArray, K::kSingle), T(K::kNetworkViewID), T(K::kMessageInfo)});
    ASSERT_TRUE(UnpackRPCArguments(receiver, stream, host, arena, info, arguments.data()));
    std::string text;
    for (size_t i = 0; i < receiver.parameters.size(); ++i)
        text += ScriptedRPCHost::Text(receiver.parameters[i], arguments[i]) + " ";
    EXPECT_EQ(text, "\"courtyard\" [0.000000,1.000000] AllocatedID: 1 info(3,AllocatedID: 1) ");
    EXPECT_EQ(static_cast<const RPCMessageInfo*>(arguments[3])->timestamp, 1.5);
}

// A string past the limit is reported and still goes, cut to what the limit carries.
TEST(RPCArguments, OverlongStringsAreReportedAndStillSent)
{
    const std::string text(4096, 'x');
    BitStream stream;
    ReportCapture capture;
    ASSERT_TRUE(CheckAndPackRPCArguments("Greet", Declared({T(K::kString)}), {StringArgument(text)}, &stream));
    EXPECT_TRUE(capture.Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
    ScriptedRPCHost host;
    RPCArgumentArena arena;
    std::vector<void*> arguments(8);
    ASSERT_TRUE(UnpackRPCArguments(Declared({T(K::kString)}), stream, host, arena, {}, arguments.data()));
    EXPECT_EQ(*static_cast<const std::string*>(arguments[0]), text.substr(0, 4095));

    ReportCapture quiet;
    BitStream shorter;
    ASSERT_TRUE(
        CheckAndPackRPCArguments("Greet", Declared({T(K::kString)}), {StringArgument(text.substr(0, 4095))}, &shorter));
    EXPECT_FALSE(quiet.Contains("Strings sent via RPC calls"));
}

// Counts from a peer are checked against the bytes present before any array is made; short bodies fail.
TEST(RPCArguments, ArrivingBodiesThatClaimMoreThanTheyHoldAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        RPCType declared;
    };
    const Case cases[] = {
        {"huge count, short body", {0x7f, 0xff, 0xff, 0xff, 1, 2, 3, 4}, T(K::kArray, K::kVector3)},
        {"negative count", {0xff, 0xff, 0xff, 0xfe}, T(K::kArray, K::kInt32)},
        {"one element short", {0x00, 0x00, 0x00, 0x02, 1, 2, 3, 4}, T(K::kArray, K::kInt32)},
        {"short Int32", {0x00, 0x01}, T(K::kInt32)},
        {"short quaternion", {0, 0, 0, 0, 0, 0, 0, 0}, T(K::kQuaternion)},
        {"unsupported", {0, 0, 0, 0, 0, 0, 0, 0}, T(K::kOther)},
    };
    for (const Case& c : cases) {
        BitStream stream(c.bytes.data(), c.bytes.size());
        ScriptedRPCHost host;
        RPCArgumentArena arena;
        std::vector<void*> arguments(8);
        EXPECT_FALSE(UnpackRPCArguments(Declared({c.declared}), stream, host, arena, {}, arguments.data())) << c.what;
        EXPECT_TRUE(host.arrays.empty()) << c.what;
    }
}

// Values take aligned places in blocks of 1024 bytes; a value that does not fit opens a new block.
TEST(RPCArguments, TheArenaChainsBlocks)
{
    RPCArgumentArena arena;
    auto* first = static_cast<uint8_t*>(arena.Allocate(1, 4));
    auto* second = static_cast<uint8_t*>(arena.Allocate(4, 4));
    EXPECT_EQ(second - first, 4);
    arena.Allocate(1000, 4);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    arena.Allocate(100, 4);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    arena.Allocate(4096, 4);
    EXPECT_EQ(arena.GetBlockCount(), 3u);
}

} // namespace rpc_argument_tests
