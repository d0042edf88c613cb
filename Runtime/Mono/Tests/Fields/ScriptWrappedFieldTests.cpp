#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"

#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/Tests/Support/TestStyleGUI.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "fuzz/ScriptFieldsFuzzClasses.h"

#include <cstdlib>
#include <fstream>

namespace script_wrapped_field_tests {

// A script as some file stored it: the holder's tag, then one field of any stored form under a name (none: the
// field is absent).
template <typename Field> struct StoredScript
{
    int32_t tag = 7;
    Field field{};
    const char* name = nullptr;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "m_Tag");
        if (name)
            transfer.Transfer(field, name);
    }
};

// Reads what was stored into the holder through the stored tree.
template <typename Stored> void ReadStoredWithTree(ScriptHolder& holder, Stored& stored)
{
    TypeTree tree;
    BuildHolderTree(stored, tree);
    EXPECT_TRUE(ReadHolderWithTree(holder, tree, WriteHolder(stored)));
}

// A stored offset without "m_Top".
struct OffsetWithoutTop
{
    int32_t left = 1, right = 2, bottom = 4;
    static const char* GetTypeString() { return "RectOffset"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

// A stored key without "outSlope", and a curve of them without "m_RotationOrder".
struct KeyWithoutOutSlope
{
    float time = 0, value = 0, inSlope = 0;
    static const char* GetTypeString() { return "Keyframe"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
    }
};
struct CurveWithoutRotationOrder
{
    dynamic_array<KeyWithoutOutSlope> keys{kMemTempAlloc};
    int32_t pre = 1, post = 0;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keys, "m_Curve");
        transfer.Transfer(pre, "m_PreInfinity");
        transfer.Transfer(post, "m_PostInfinity");
    }
};

class ScriptWrappedFieldTest : public ScriptFieldsTest
{
protected:
    // A new constructed object of a wrapped class; its native value is set by the caller.
    template <typename W> MonoObject* NewWrapped(MonoClass* klass, const W& value)
    {
        MonoObject* object = NewConstructedObject(klass);
        W* native = GetWrappedNative<W>(object);
        EXPECT_NE(native, nullptr);
        if (native)
            *native = value;
        return object;
    }
    void StoreField(ScriptHolder& holder, const char* name, MonoObject* object)
    {
        StoreScriptingReference(holder.FieldAddress(name), object);
    }
    template <typename W> W* Native(ScriptHolder& holder, const char* name)
    {
        return GetWrappedNative<W>(holder.Get<MonoObject*>(name));
    }
    // The bytes of native values in their engine form.
    template <typename W> Bytes EngineBytes(W value, uint32_t flags = 0)
    {
        StoredScript<W> stored;
        stored.field = value;
        stored.name = "x";
        Bytes bytes = WriteHolder(stored, flags);
        bytes.erase(bytes.begin(), bytes.begin() + 4);
        return bytes;
    }
    static ScriptAnimationCurve TwoKeyCurve()
    {
        ScriptAnimationCurve curve;
        const Keyframe<float> keys[] = {Keyframe<float>(0.0f, 0.0f), Keyframe<float>(1.0f, 1.0f)};
        curve.AssignKeys(keys, keys + 2);
        return curve;
    }
};

TEST_F(ScriptWrappedFieldTest, RectOffsetFieldsReadAndWriteInEveryMode)
{
    START_RUNTIME();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptHolder holder(Class("Wrapped"));
    // A null field writes a new offset's zeros and stays null.
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "margin")), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(holder.Get<MonoObject*>("margin"), nullptr);

    // Binary reads, either byte order, store a new object in a null field.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        ScriptHolder source(Class("Wrapped"));
        StoreField(source, "margin", NewWrapped(common.rectOffset, RectOffset{1, 2, 3, 4}));
        const Bytes bytes = WriteHolder(source, swapped ? uint32_t(kSwapByteOrder) : 0u);
        ScriptHolder target(Class("Wrapped"));
        if (swapped)
            EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(target, bytes, kSwapByteOrder));
        else
            EXPECT_TRUE(ReadHolder<BinaryStreamReader>(target, bytes));
        const RectOffset* read = Native<RectOffset>(target, "margin");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, (RectOffset{1, 2, 3, 4}));
    }

    // A stored node without "m_Top" reads 0 there, whatever the object held; the object stays the same one.
    MonoObject* existing = NewWrapped(common.rectOffset, RectOffset{9, 9, 5, 9});
    StoreField(holder, "margin", existing);
    StoredScript<OffsetWithoutTop> partial;
    partial.name = "margin";
    ReadStoredWithTree(holder, partial);
    EXPECT_EQ(holder.Get<MonoObject*>("margin"), existing);
    EXPECT_EQ(*Native<RectOffset>(holder, "margin"), (RectOffset{1, 2, 0, 4}));

    // A stored script without the field leaves the object, and a null field, untouched.
    StoredScript<OffsetWithoutTop> absent;
    ReadStoredWithTree(holder, absent);
    EXPECT_EQ(*Native<RectOffset>(holder, "margin"), (RectOffset{1, 2, 0, 4}));
    ScriptHolder empty(Class("Wrapped"));
    ReadStoredWithTree(empty, absent);
    EXPECT_EQ(empty.Get<MonoObject*>("margin"), nullptr);
}

TEST_F(ScriptWrappedFieldTest, GradientFieldsKeepTheEngineForm)
{
    START_RUNTIME();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptHolder holder(Class("Wrapped"));
    // 66 bytes of data and 2 of padding: a null field writes the default gradient.
    const Bytes defaultBytes = EngineBytes(Gradient());
    ASSERT_EQ(defaultBytes.size(), 68u);
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "glow")), ByteVector(defaultBytes));

    // [g, null] writes count 2, g, then the default gradient.
    Gradient red;
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0}, {0, 0, 1, 1, 1}};
    const GradientAlphaKey alphas[] = {{1, 0}, {0.5f, 1}};
    red.SetKeys(colors, 2, alphas, 2);
    ScriptingArraySlot slot{NewScriptingArray(common.gradient, 2), 2};
    StoreScriptingReference(ScriptingArrayElements(slot.array), NewWrapped(common.gradient, red));
    StoreField(holder, "glows", reinterpret_cast<MonoObject*>(slot.array));
    Bytes expected(kMemTempAlloc);
    const uint8_t count[] = {2, 0, 0, 0};
    expected.insert(expected.end(), count, count + 4);
    const Bytes first = EngineBytes(red);
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), defaultBytes.begin(), defaultBytes.end());
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "glows")), ByteVector(expected));
    EXPECT_EQ(LoadScriptingReference(ScriptingArrayElements(slot.array) + sizeof(void*)), nullptr);

    // A swapped read of a first key stored FF 00 00 FF gives opaque red (the key follows the tag and the offset).
    ScriptHolder empty(Class("Wrapped"));
    Bytes withTag = WriteHolder(empty, kSwapByteOrder);
    const uint8_t redKey[] = {0xFF, 0x00, 0x00, 0xFF};
    std::memcpy(withTag.data() + 4 + 16, redKey, 4);
    ScriptHolder target(Class("Wrapped"));
    EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(target, withTag, kSwapByteOrder));
    const Gradient* read = Native<Gradient>(target, "glow");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetKey(0).r, 255);
    EXPECT_EQ(read->GetKey(0).g, 0);
    EXPECT_EQ(read->GetKey(0).b, 0);
    EXPECT_EQ(read->GetKey(0).a, 255);

    // The reference pass has no command for values without references and leaves a null gradient null.
    const std::vector<std::string> remapped = ListedFieldNames(holder.Class(), kRemapListKey);
    EXPECT_TRUE(remapped.empty());
    RemapHolder(holder, true);
    EXPECT_EQ(holder.Get<MonoObject*>("glow"), nullptr);
}

TEST_F(ScriptWrappedFieldTest, AnimationCurveFieldsReadTheEngineCurveForm)
{
    START_RUNTIME();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptHolder holder(Class("Wrapped"));
    // A null field writes the default curve: no keys, clamp both ways, rotation order 4.
    const uint8_t defaultCurve[] = {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "flicker")),
              std::vector<uint8_t>(defaultCurve, defaultCurve + sizeof(defaultCurve)));
    EXPECT_EQ(holder.Get<MonoObject*>("flicker"), nullptr);

    // Two keys with 2, 2, 4: exactly 48 bytes.
    StoreField(holder, "flicker", NewWrapped(common.animationCurve, TwoKeyCurve()));
    const Bytes written = WriteFieldCommands(holder, "flicker");
    ASSERT_EQ(written.size(), 48u);
    const uint8_t head[] = {2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(written.data(), head, 4), 0);
    float keys[8];
    std::memcpy(keys, written.data() + 4, 32);
    EXPECT_EQ(std::vector<float>(keys, keys + 8), (std::vector<float>{0, 0, 0, 0, 1, 1, 0, 0}));
    int32_t tail[3];
    std::memcpy(tail, written.data() + 36, 12);
    EXPECT_EQ(std::vector<int32_t>(tail, tail + 3), (std::vector<int32_t>{2, 2, 4}));

    // Reads in both byte orders follow the stored keys, and evaluation follows the read keys.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const Bytes bytes = WriteHolder(holder, swapped ? uint32_t(kSwapByteOrder) : 0u);
        ScriptHolder target(Class("Wrapped"));
        StoreField(target, "flicker", NewWrapped(common.animationCurve, ScriptAnimationCurve()));
        if (swapped)
            EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(target, bytes, kSwapByteOrder));
        else
            EXPECT_TRUE(ReadHolder<BinaryStreamReader>(target, bytes));
        ScriptAnimationCurve* read = Native<ScriptAnimationCurve>(target, "flicker");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(read->Evaluate(0.5f), 0.5f);
    }

    // Keys without "outSlope" read 0 there; a node without "m_RotationOrder" reads the default order.
    ScriptAnimationCurve* existing = Native<ScriptAnimationCurve>(holder, "flicker");
    existing->SetRotationOrder(1);
    StoredScript<CurveWithoutRotationOrder> partial;
    partial.name = "flicker";
    partial.field.keys.push_back(KeyWithoutOutSlope{0.0f, 3.0f, 7.0f});
    partial.field.keys.push_back(KeyWithoutOutSlope{2.0f, 5.0f, 7.0f});
    ReadStoredWithTree(holder, partial);
    const ScriptAnimationCurve* read = Native<ScriptAnimationCurve>(holder, "flicker");
    ASSERT_EQ(read->GetKeyCount(), 2);
    EXPECT_EQ(read->GetKey(1).time, 2.0f);
    EXPECT_EQ(read->GetKey(1).inSlope, 7.0f);
    EXPECT_EQ(read->GetKey(1).outSlope, 0.0f);
    EXPECT_EQ(read->GetRotationOrder(), 4);
    EXPECT_EQ(read->GetPreInfinity(), 1);
}

TEST_F(ScriptWrappedFieldTest, ArraysOfWrappedValuesRoundTripAndRefuseHostileCounts)
{
    START_RUNTIME();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptHolder source(Class("Wrapped"));
    ScriptingArraySlot margins{NewScriptingArray(common.rectOffset, 2), 2};
    StoreScriptingReference(ScriptingArrayElements(margins.array),
                            NewWrapped(common.rectOffset, RectOffset{1, 2, 3, 4}));
    StoreField(source, "margins", reinterpret_cast<MonoObject*>(margins.array));
    ScriptingArraySlot curves{NewScriptingArray(common.animationCurve, 1), 1};
    StoreScriptingReference(ScriptingArrayElements(curves.array), NewWrapped(common.animationCurve, TwoKeyCurve()));
    StoreField(source, "curves", reinterpret_cast<MonoObject*>(curves.array));

    TypeTree tree;
    BuildHolderTree(source, tree);
    EXPECT_EQ(std::string(FindNode(tree, "margins").Type()), "vector");
    EXPECT_EQ(std::string(FindNode(tree, "margins.Array.data").Type()), "RectOffset");
    EXPECT_EQ(std::string(FindNode(tree, "curves.Array.data").Type()), "AnimationCurve");
    EXPECT_EQ(std::string(FindNode(tree, "glow").Type()), "GradientNEW");

    for (const ReadMode mode : {ReadMode::kBinary, ReadMode::kSwapped, ReadMode::kTypeTree}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Bytes bytes = WriteHolder(source, mode == ReadMode::kSwapped ? uint32_t(kSwapByteOrder) : 0u);
        ScriptHolder target(Class("Wrapped"));
        ReadInMode(target, mode, bytes, tree, mode == ReadMode::kSwapped ? uint32_t(kSwapByteOrder) : 0u);
        MonoArray* read = reinterpret_cast<MonoArray*>(target.Get<MonoObject*>("margins"));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(ScriptingArrayLength(read), 2u);
        const uint8_t* elements = ScriptingArrayElements(read);
        EXPECT_EQ(*GetWrappedNative<RectOffset>(LoadScriptingReference(elements)), (RectOffset{1, 2, 3, 4}));
        // The null element came back as a new object with the default value.
        const RectOffset* second = GetWrappedNative<RectOffset>(LoadScriptingReference(elements + sizeof(void*)));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(*second, RectOffset{});
        MonoArray* readCurves = reinterpret_cast<MonoArray*>(target.Get<MonoObject*>("curves"));
        ASSERT_NE(readCurves, nullptr);
        EXPECT_EQ(GetWrappedNative<ScriptAnimationCurve>(LoadScriptingReference(ScriptingArrayElements(readCurves)))
                      ->GetKeyCount(),
                  2);
    }

    // A list field reads like an array: a new list holding new objects.
    StoredScript<WrappedVector<RectOffset>> list;
    list.name = "offsetList";
    list.field.push_back(RectOffset{5, 6, 7, 8});
    ScriptHolder listed(Class("Wrapped"));
    ReadStoredWithTree(listed, list);
    ASSERT_NE(listed.Get<MonoObject*>("offsetList"), nullptr);
    EXPECT_EQ(ByteVector(WriteFieldCommands(listed, "offsetList")), ByteVector(EngineBytes(list.field)));

    // A curve count beyond the bytes left sizes nothing and stores nothing.
    const Bytes bytes = WriteHolder(source);
    const size_t countAt = 4 + 16 + 68; // the tag, the null margin, the null gradient
    Bytes cut(kMemTempAlloc);
    cut.assign(bytes.begin(), bytes.begin() + countAt + 12);
    const int32_t huge = 0x10000000;
    std::memcpy(cut.data() + countAt, &huge, 4);
    ScriptHolder target(Class("Wrapped"));
    EXPECT_FALSE(ReadHolder<BinaryStreamReader>(target, cut));
    EXPECT_EQ(target.Get<MonoObject*>("flicker"), nullptr);
}

// The GUI module as the style fields see it: it names the style class, nothing else.
// Adds seeds to fuzz/ScriptFieldsFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to write to: the mode byte, the
// class byte, then the fields of a Wrapped script holding every wrapped kind, alone and in arrays, in each byte order.
TEST_F(ScriptWrappedFieldTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_RUNTIME();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    const unsigned char selector = ScriptFieldsFuzzSelector("Wrapped");
    ASSERT_LT(selector, kScriptFieldsFuzzClassCount);
    ScriptHolder holder(Class("Wrapped"));
    StoreField(holder, "margin", NewWrapped(common.rectOffset, RectOffset{4, 4, 2, 2}));
    StoreField(holder, "glow", NewWrapped(common.gradient, Gradient()));
    StoreField(holder, "flicker", NewWrapped(common.animationCurve, TwoKeyCurve()));
    ScriptingArraySlot margins{NewScriptingArray(common.rectOffset, 2), 2};
    StoreScriptingReference(ScriptingArrayElements(margins.array),
                            NewWrapped(common.rectOffset, RectOffset{1, 2, 3, 4}));
    StoreField(holder, "margins", reinterpret_cast<MonoObject*>(margins.array));
    ScriptingArraySlot glows{NewScriptingArray(common.gradient, 1), 1};
    StoreField(holder, "glows", reinterpret_cast<MonoObject*>(glows.array));
    ScriptingArraySlot curves{NewScriptingArray(common.animationCurve, 1), 1};
    StoreScriptingReference(ScriptingArrayElements(curves.array), NewWrapped(common.animationCurve, TwoKeyCurve()));
    StoreField(holder, "curves", reinterpret_cast<MonoObject*>(curves.array));
    for (const ReadMode mode :
         {ReadMode::kBinary, ReadMode::kSwapped, ReadMode::kTypeTree, ReadMode::kSwappedTypeTree}) {
        const bool swapped = mode == ReadMode::kSwapped || mode == ReadMode::kSwappedTypeTree;
        Bytes fields(kMemTempAlloc);
        MemoryCacheWriter cache(fields);
        BinaryStreamWriter writer(swapped ? uint32_t(kSwapByteOrder) : 0u, kMemTempAlloc);
        writer.SetCacheWriter(cache);
        TransferScriptFields(writer, holder.Instance(), holder.Class(), nullptr);
        ASSERT_TRUE(writer.CompleteWriting());
        std::ofstream out(std::string(folder) + "/wrapped-" + std::to_string(static_cast<int>(mode)), std::ios::binary);
        const char header[] = {static_cast<char>(mode), static_cast<char>(selector)};
        out.write(header, sizeof(header));
        out.write(reinterpret_cast<const char*>(fields.data()), static_cast<std::streamsize>(fields.size()));
    }
}

// Turns one instance ID into another.
class RenameID : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t) override { return instanceID == 5 ? 9 : instanceID; }
};

// A stored style that lacks "m_RichText".
struct StyleWithoutRichText
{
    EngineString name;
    bool wordWrap = true;
    static const char* GetTypeString() { return "GUIStyle"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(wordWrap, "m_WordWrap");
    }
};

class ScriptStyleFieldTest : public ScriptWrappedFieldTest
{
protected:
    // Publishes the stand-in style class as the GUI module's.
    void PublishStyles()
    {
        BindTestStyleCalls();
        m_StyleClass = Class("TestStyle");
        m_GUI = std::make_unique<StyleOnlyGUI>(m_StyleClass);
        SetIMGUIModuleInterface(m_GUI.get());
    }
    void TearDown() override
    {
        SetIMGUIModuleInterface(nullptr);
        ScriptWrappedFieldTest::TearDown();
    }
    int32_t AfterReads(MonoObject* style)
    {
        ManagedInstance view(m_StyleClass, style);
        return view.Get<int32_t>("afterReads");
    }
    int32_t MadeAtStep(MonoObject* style)
    {
        ManagedInstance view(m_StyleClass, style);
        return view.Get<int32_t>("madeAtStep");
    }

    MonoClass* m_StyleClass = nullptr;
    std::unique_ptr<StyleOnlyGUI> m_GUI;
};

TEST_F(ScriptStyleFieldTest, StyleFieldsExistOnlyWithTheGUIModule)
{
    START_RUNTIME();
    ScriptHolder holder(Class("Styled"));
    EXPECT_TRUE(ListedFieldNames(holder.Class(), kBinaryWriteListKey).empty());
    EXPECT_TRUE(ListedFieldNames(holder.Class(), kRemapListKey).empty());
    PublishStyles();
    // Styles hold references: the reference pass visits them too.
    EXPECT_EQ(ListedFieldNames(holder.Class(), kBinaryWriteListKey), (std::vector<std::string>{"style", "styles"}));
    EXPECT_EQ(ListedFieldNames(holder.Class(), kRemapListKey), (std::vector<std::string>{"style", "styles"}));
}

TEST_F(ScriptStyleFieldTest, StylesReadWholeAndRunTheirAfterReadStep)
{
    START_RUNTIME();
    PublishStyles();
    ScriptHolder holder(Class("Styled"));
    // The default style's bytes: word wrap off, rich text on, stretch width on.
    const Bytes written = WriteFieldCommands(holder, "style");
    EXPECT_EQ(holder.Get<MonoObject*>("style"), nullptr);
    Bytes expected(kMemTempAlloc);
    auto add = [&](std::initializer_list<uint8_t> bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    auto zeros = [&](size_t count) { expected.resize_initialized(expected.size() + count, 0); };
    zeros(4);
    for (int state = 0; state < GUIStyle::kStateCount; ++state) {
        zeros(12 + 12);
        add({0x00, 0x00, 0x80, 0x3F});
    }
    zeros(64 + 12 + 12);
    add({0x00, 0x01, 0x00, 0x00});
    zeros(8 + 16);
    add({0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(ByteVector(written), ByteVector(expected));

    // A read replaces the whole record: the clip offset is not stored and goes back to zero.
    MonoObject* existing = NewConstructedObject(m_StyleClass);
    GetWrappedNative<GUIStyle>(existing)->m_ClipOffset = Vector2f(3.0f, 4.0f);
    StoreField(holder, "style", existing);
    Bytes stream = WriteHolder(holder);
    EXPECT_TRUE(ReadHolder<BinaryStreamReader>(holder, stream));
    EXPECT_EQ(holder.Get<MonoObject*>("style"), existing);
    EXPECT_EQ(GetWrappedNative<GUIStyle>(existing)->m_ClipOffset, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(AfterReads(existing), 1);

    // A stored style without "m_RichText" reads it as on.
    GetWrappedNative<GUIStyle>(existing)->m_RichText = false;
    StoredScript<StyleWithoutRichText> partial;
    partial.name = "style";
    ReadStoredWithTree(holder, partial);
    EXPECT_TRUE(GetWrappedNative<GUIStyle>(existing)->m_RichText);
    EXPECT_TRUE(GetWrappedNative<GUIStyle>(existing)->m_WordWrap);
    EXPECT_EQ(AfterReads(existing), 2);

    // The reference pass stores a remapped background and runs the step once more.
    GetWrappedNative<GUIStyle>(existing)->m_Hover.m_Background.instanceID = 5;
    RenameID rename;
    ReferenceRemapTransfer remap(0, true, &rename);
    holder.Transfer(remap);
    EXPECT_EQ(GetWrappedNative<GUIStyle>(existing)->m_Hover.m_Background.instanceID, 9);
    EXPECT_EQ(AfterReads(existing), 3);

    // An array of three styles: each element's step runs once, after all three are made and stored.
    StoredScript<WrappedVector<GUIStyle>> three;
    three.name = "styles";
    three.field.resize(3);
    three.field[1].m_FontSize = 12;
    ReadStoredWithTree(holder, three);
    MonoArray* styles = reinterpret_cast<MonoArray*>(holder.Get<MonoObject*>("styles"));
    ASSERT_NE(styles, nullptr);
    ASSERT_EQ(ScriptingArrayLength(styles), 3u);
    for (size_t index = 0; index < 3; ++index) {
        MonoObject* element = LoadScriptingReference(ScriptingArrayElements(styles) + index * sizeof(void*));
        EXPECT_EQ(AfterReads(element), 1) << index;
        EXPECT_EQ(MadeAtStep(element),
                  MadeAtStep(LoadScriptingReference(ScriptingArrayElements(styles) + 2 * sizeof(void*))))
            << index;
        EXPECT_EQ(GetWrappedNative<GUIStyle>(element)->m_FontSize, index == 1 ? 12 : 0);
    }
}

} // namespace script_wrapped_field_tests
