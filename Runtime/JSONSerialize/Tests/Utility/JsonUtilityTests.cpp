#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/JSONSerialize/JsonScriptTransfer.h"
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/Transform.h"

#include <memory>
#include <string>

namespace {
// The runtime with the script classes and the JSON scripts, the JSON module's calls registered.
class JsonUtilityTest : public ScriptBehaviourTest
{
protected:
    void StartJson() { Start(ORBEL_JSON_SCRIPTS_ASSEMBLY, "JsonUtilityScripts.dll"); }

    // A static method of JsonTests.Calls with string and bool arguments; its string result ("<null>" for null).
    template <typename Adder> std::string Call(const char* method, Adder add)
    {
        ManagedCall call(GetScriptingMethod("JsonUtilityScripts.dll", "JsonTests", "Calls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        add(call);
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    static MonoObject* Text(const char* text)
    {
        return text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr;
    }
    std::string Write(const char* className, bool pretty = false)
    {
        return Call("Write", [&](ManagedCall& call) {
            call.AddObject(Text(className));
            call.AddBoolean(pretty);
        });
    }
    std::string Read(const char* className, const std::string& json)
    {
        return Call("Read", [&](ManagedCall& call) {
            call.AddObject(Text(className));
            call.AddObject(Text(json.c_str()));
        });
    }
    std::string Overwrite(const char* className, const std::string& json)
    {
        return Call("Overwrite", [&](ManagedCall& call) {
            call.AddObject(Text(className));
            call.AddObject(Text(json.c_str()));
        });
    }
    std::string Plain(const char* method)
    {
        return Call(method, [](ManagedCall&) {});
    }

    MonoClass* Class(const char* name) { return GameClass("JsonTests", name); }
};

#define START_RUNTIME()                                                                                                \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartJson();                                                                                                       \
    if (HasFatalFailure())                                                                                             \
    return
} // namespace

TEST_F(JsonUtilityTest, ToJsonWritesEveryFieldKindInItsForm)
{
    START_RUNTIME();
    EXPECT_EQ(Write(nullptr), "");
    EXPECT_EQ(Write("Empty"), "{}");
    EXPECT_EQ(Write("Empty", true), "{}");
    EXPECT_EQ(Write("Primitives"),
              "{\"flag\":true,\"letter\":65,\"tiny\":-5,\"small\":200,\"shortValue\":-1234,\"ushortValue\":54321,"
              "\"number\":-5,\"unsignedNumber\":4294967295,\"longValue\":1,\"ulongValue\":18446744073709551615,"
              "\"single\":0.10000000149011612,\"negativeZero\":0.0,\"precise\":-2.25,"
              "\"text\":\"tab\\there \\\"quoted\\\" /\",\"none\":\"\",\"kept\":5}");
    EXPECT_EQ(Write("EngineValues"),
              "{\"v2\":{\"x\":0.0,\"y\":0.0},\"v3\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},"
              "\"v4\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":0.0},"
              "\"rect\":{\"serializedVersion\":\"2\",\"x\":0.0,\"y\":0.0,\"width\":0.0,\"height\":0.0},"
              "\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":0.0},"
              "\"matrix\":{\"e00\":0.0,\"e01\":0.0,\"e02\":0.0,\"e03\":5.0,\"e10\":0.0,\"e11\":0.0,\"e12\":0.0,"
              "\"e13\":0.0,\"e20\":0.0,\"e21\":0.0,\"e22\":0.0,\"e23\":0.0,\"e30\":0.0,\"e31\":0.0,\"e32\":0.0,"
              "\"e33\":0.0},"
              "\"bounds\":{\"m_Center\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"m_Extent\":{\"x\":0.5,\"y\":0.5,\"z\":0.5}},"
              "\"color\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":0.0},\"color32\":{\"r\":1,\"g\":0,\"b\":0,\"a\":255},"
              "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":0}}");
    // A value the printer would refuse prints as null and the fields after it follow.
    EXPECT_EQ(Write("NotFinite"), "{\"before\":1.0,\"nan\":null,\"inf\":null,\"after\":2}");
    EXPECT_EQ(Write("IntHolder", true), "{\n    \"a\": -7\n}");
    // A text written from a callback while its owner is written: each document keeps its own memory.
    const std::string containers = Write("Containers");
    std::string escaped;
    for (char c : containers)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_EQ(Write("Reentrant"), "{\"inner\":\"" + escaped + "\",\"after\":1}");
    EXPECT_EQ(Write("DerivedClass"), "{\"first\":1,\"second\":2}");
    // A behaviour writes its script fields only.
    GameObject* holder = MakeGameObject("Holder");
    MonoBehaviour* behaviour = LoadBehaviour(*holder, Script("JsonTests", "ScoreBehaviour"));
    EXPECT_EQ(Call("WriteObject", [&](ManagedCall& call) { call.AddObject(behaviour->GetInstance()); }),
              "{\"score\":3}");
}

TEST_F(JsonUtilityTest, ContainersNestedObjectsAndTheFieldsLeftOut)
{
    START_RUNTIME();
    ReportCapture capture;
    EXPECT_EQ(Write("Containers"),
              "{\"values\":[1,2],\"list\":[],\"flags\":[1,0],\"names\":[\"a\",\"\"],"
              "\"points\":[{\"x\":0.0,\"y\":0.0,\"z\":0.0}],\"colors\":[{\"r\":0,\"g\":0,\"b\":0,\"a\":0}],"
              "\"inners\":[],\"array\":[{\"x\":5},{\"x\":5}]}");
    // Only the declared class's fields; no interface, plain class, abstract class, core-library struct or self.
    EXPECT_EQ(Plain("NullFieldsAfterWrite"),
              "{\"inner\":{\"x\":5},\"declared\":{\"x\":5},\"point\":{\"px\":0,\"py\":0}} | True,True");
    EXPECT_EQ(Write("Enums"), "{\"b\":2,\"i\":70000,\"after\":1}");
    EXPECT_TRUE(capture.Contains("Unsupported enum type 'JsonTests.LongEnum' used for field 'wide' in class 'Enums'"))
        << capture.Finish();
}

TEST_F(JsonUtilityTest, EntryPointsRefuseMisuseAndBadTextLeavingTargetsUnchanged)
{
    START_RUNTIME();
    const struct
    {
        const char* text;
        const char* expected;
    } kOverwrites[] = {
        {"", "{\"a\":-7}"},
        {"   ", "ArgumentException:JSON parse error: The document is empty. | {\"a\":-7}"},
        {"{} 1", "ArgumentException:JSON parse error: The document root must not follow by other values. | {\"a\":-7}"},
        {"[]", "ArgumentException:JSON must represent an object type. | {\"a\":-7}"},
        {"{\"a\":1,", "ArgumentException:JSON parse error: Missing a name for object member. | {\"a\":-7}"},
        {"{\"a\":1}", "{\"a\":1}"},
    };
    for (const auto& test : kOverwrites)
        EXPECT_EQ(Overwrite("IntHolder", test.text), test.expected) << test.text;
    EXPECT_EQ(Read("IntHolder", ""), "<null>");
    EXPECT_EQ(Read("IntHolder", "{}"), "{\"a\":-7}");
    EXPECT_EQ(Read("IntHolder", " x"), "ArgumentException:JSON parse error: Invalid value.");
    EXPECT_EQ(Read("Asset", "{}"), "ArgumentException:Cannot deserialize JSON to new instances of type 'Asset.'");
    EXPECT_EQ(Read("ScoreBehaviour", "{}"),
              "ArgumentException:Cannot deserialize JSON to new instances of type 'ScoreBehaviour.'");
    EXPECT_EQ(Read("AbstractBase", "{}"),
              "ArgumentException:Cannot deserialize JSON to new instances of type 'AbstractBase.'");
    EXPECT_EQ(Read(nullptr, "{}"), "ArgumentNullException:type");
    EXPECT_EQ(Call("OverwriteNull", [](ManagedCall& call) { call.AddObject(Text("{}")); }),
              "ArgumentNullException:objectToOverwrite");
    EXPECT_EQ(Plain("Generic"), "41,9");

    // Engine objects other than scripts are refused.
    GameObject* gameObject = MakeGameObject("Engine");
    EXPECT_EQ(Call("WriteObject", [&](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(gameObject)); }),
              "ArgumentException:JsonUtility.ToJson does not support engine types.");
}

TEST_F(JsonUtilityTest, ReadingConvertsEveryJsonKindLeniently)
{
    START_RUNTIME();
    const struct
    {
        const char* className;
        const char* json;
        const char* expected;
    } kCases[] = {
        {"IntHolder", "{\"a\":1}", "{\"a\":1}"},
        {"IntHolder", "{\"a\":\"12abc\"}", "{\"a\":12}"},
        {"IntHolder", "{\"a\":true}", "{\"a\":0}"},
        {"IntHolder", "{\"a\":2.9}", "{\"a\":2}"},
        {"IntHolder", "{\"a\":-2.9}", "{\"a\":-2}"},
        {"IntHolder", "{\"a\":\"99999999999\"}", "{\"a\":2147483647}"},
        {"IntHolder", "{\"a\":1e300}", "{\"a\":0}"},
        {"IntHolder", "{\"a\":3,\"a\":4}", "{\"a\":3}"},
        {"IntHolder", "{\"b\":3}", "{\"a\":-7}"},
        {"BoolHolder", "{\"b\":\"TRUE\"}", "{\"b\":true}"},
        {"BoolHolder", "{\"b\":5}", "{\"b\":true}"},
        {"BoolHolder", "{\"b\":null}", "{\"b\":false}"},
        {"FloatHolder", "{\"f\":\"1.5e3\"}", "{\"f\":1.5}"},
        {"FloatHolder", "{\"f\":1.5e3}", "{\"f\":1500.0}"},
        {"StringHolder", "{\"s\":12}", "{\"s\":\"12\"}"},
        {"StringHolder", "{\"s\":1.5}", "{\"s\":\"1.500000\"}"},
        {"StringHolder", "{\"s\":null}", "{\"s\":\"\"}"},
        {"StringHolder", "{\"s\":\"\\u00e9\\n\"}", "{\"s\":\"\xC3\xA9\\n\"}"},
        {"ByteHolder", "{\"v\":300}", "{\"v\":44}"},
        {"MaskHolder", "{\"mask\":{\"serializedVersion\":1,\"m_Bits\":32}}",
         "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":4294901792}}"},
        {"MaskHolder", "{\"mask\":{\"m_Bits\":32}}", "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":4294901792}}"},
        {"MaskHolder", "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}",
         "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}"},
        {"MaskHolder", "{\"mask\":{\"m_Bits\":8}}", "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":8}}"},
    };
    for (const auto& test : kCases)
        EXPECT_EQ(Read(test.className, test.json), test.expected) << test.json;
    // Members missing from a value keep its previous parts.
    const std::string values = Read("EngineValues", "{\"v3\":{\"y\":7},\"color32\":{\"g\":9}}");
    EXPECT_NE(values.find("\"v3\":{\"x\":1.0,\"y\":7.0,\"z\":3.0}"), std::string::npos) << values;
    EXPECT_NE(values.find("\"color32\":{\"r\":1,\"g\":9,\"b\":0,\"a\":255}"), std::string::npos) << values;
}

TEST_F(JsonUtilityTest, ReadingContainersAndNestedObjects)
{
    START_RUNTIME();
    ReportCapture capture;
    const struct
    {
        const char* json;
        const char* expected;
    } kCases[] = {
        // null empties, a number is reported and keeps the array; a missing list still becomes a list.
        {"{\"values\":null}", "\"values\":[],\"list\":[]"},
        {"{\"values\":5}", "\"values\":[1,2],\"list\":[]"},
        {"{\"values\":[3,\"4\",true],\"list\":[7]}", "\"values\":[3,4,0],\"list\":[7]"},
        {"{\"flags\":[true,5]}", "\"flags\":[0,1]"},
        {"{\"names\":[1,null,\"x\"]}", "\"names\":[\"1\",\"\",\"x\"]"},
        {"{\"colors\":[{\"rgba\":67305985},{\"r\":7,\"a\":8},5]}",
         "\"colors\":[{\"r\":1,\"g\":2,\"b\":3,\"a\":4},{\"r\":7,\"g\":0,\"b\":0,\"a\":8},{\"r\":0,\"g\":0,\"b\":0,\"a\":0}]"},
        {"{\"inners\":[{\"x\":1},{}],\"array\":[{\"x\":9}]}", "\"inners\":[{\"x\":1},{\"x\":5}],\"array\":[{\"x\":9}]"},
        {"{\"array\":null}", "\"array\":[]"},
        {"{\"array\":{}}", "\"array\":[{\"x\":5},{\"x\":5}]"},
    };
    for (const auto& test : kCases) {
        const std::string result = Overwrite("Containers", test.json);
        EXPECT_NE(result.find(test.expected), std::string::npos) << test.json << "\n" << result;
    }
    EXPECT_TRUE(capture.Contains("Unexpected node type.")) << capture.Finish();
    EXPECT_EQ(Plain("SameCountKeepsArrays"), "True,False,0");
    // A field declared with a class reads that class's fields only; a struct reads in place.
    EXPECT_EQ(Overwrite("Outer", "{\"declared\":{\"x\":1,\"y\":2},\"point\":{\"py\":4},\"self\":{\"inner\":{}}}"),
              "{\"inner\":{\"x\":5},\"declared\":{\"x\":1},\"point\":{\"px\":0,\"py\":4}}");
}

TEST_F(JsonUtilityTest, CallbacksRunAroundTheFieldsInBothDirections)
{
    START_RUNTIME();
    EXPECT_EQ(Write("Logged"), "{\"stamp\":\"stamped\",\"nested\":{\"n\":1}}");
    EXPECT_EQ(Plain("TakeLog"), "before(initial);nestedBefore(1);nestedAfter(1);after(stamped);");
    // Activator's constructor call writes nothing to the log; reading stamps, then the fields overwrite.
    EXPECT_EQ(Read("Logged", "{\"stamp\":\"read\",\"nested\":{\"n\":4}}"), "{\"stamp\":\"stamped\",\"nested\":{\"n\":4}}");
    EXPECT_EQ(Plain("TakeLog"), "before(initial);nestedBefore(1);nestedAfter(4);after(read);"
                                "before(read);nestedBefore(4);nestedAfter(4);after(stamped);");
}

TEST_F(JsonUtilityTest, ReferencesAreWrittenAsFileIDsAndReadOnlyIntoTheirClass)
{
    START_RUNTIME();
    GameObject* gameObject = MakeGameObject("Target");
    Transform* transform = static_cast<Transform*>(&gameObject->GetComponentAtIndex(0));
    const std::string result = Call("References", [&](ManagedCall& call) {
        call.AddObject(ScriptingWrapperFor(gameObject));
        call.AddObject(ScriptingWrapperFor(transform));
    });
    EXPECT_EQ(result, "{\"target\":{\"m_FileID\":" + std::to_string(gameObject->GetInstanceID()) +
                          ",\"m_PathID\":0},\"transformTarget\":{\"m_FileID\":" +
                          std::to_string(transform->GetInstanceID()) + ",\"m_PathID\":0},\"objects\":[]} | True,True");
    EXPECT_EQ(Call("ReferenceOfAnotherClass",
                   [&](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(transform)); }),
              "1,True,True");
}

TEST_F(JsonUtilityTest, HostileTextsFailOrReadWithoutHarm)
{
    START_RUNTIME();
    constexpr int kDepth = 100000;
    std::string deepObjects = "{\"inner\":";
    std::string deepArrays = "{\"values\":";
    for (int level = 0; level < kDepth; ++level) {
        deepObjects += "{\"x\":";
        deepArrays += "[";
    }
    const std::string unclosedObjects = deepObjects;
    const std::string unclosedArrays = deepArrays;
    deepObjects += "1" + std::string(kDepth, '}') + "}";
    deepArrays += std::string(kDepth, ']') + "}";
    // The nested member is an object where a number is wanted: 0.
    EXPECT_EQ(Overwrite("Outer", deepObjects),
              "{\"inner\":{\"x\":0},\"declared\":{\"x\":5},\"point\":{\"px\":0,\"py\":0}}");
    const std::string arrays = Overwrite("Containers", deepArrays);
    EXPECT_NE(arrays.find("\"values\":[0]"), std::string::npos) << arrays.substr(0, 200);
    EXPECT_EQ(Overwrite("IntHolder", unclosedObjects), "ArgumentException:JSON parse error: Invalid value. | {\"a\":-7}");
    EXPECT_EQ(Overwrite("IntHolder", unclosedArrays), "ArgumentException:JSON parse error: Invalid value. | {\"a\":-7}");
}

TEST_F(JsonUtilityTest, CacheBuildersAddTheJsonLists)
{
    START_RUNTIME();
    MonoClass* klass = Class("Primitives");
    ASSERT_NE(klass, nullptr);
    RegisterSerializationCommandBuilder(&JsonReadCommandBuilder);
    RegisterSerializationCommandBuilder(&JsonWriteCommandBuilder);
    TransferCommandCacheSlot slot{nullptr};
    bool reported = false;
    const dynamic_array<TransferCommand>* read = GetTransferCommandList(&slot, klass, kJsonReadListKey, reported);
    const dynamic_array<TransferCommand>* write = GetTransferCommandList(&slot, klass, kJsonWriteListKey, reported);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(write, nullptr);
    TransferCommandList built;
    BuildJsonWriteCommands(klass, built);
    EXPECT_EQ(write->size(), built.commands.size());
    EXPECT_EQ(read->size(), 16u); // every serialized field of the class
    UnregisterSerializationCommandBuilder(&JsonReadCommandBuilder);
    UnregisterSerializationCommandBuilder(&JsonWriteCommandBuilder);
    DestroyTransferCommandCache(slot.load());
}
