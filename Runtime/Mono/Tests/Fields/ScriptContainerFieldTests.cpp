#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace {
MonoClassField* FieldOf(ScriptHolder& holder, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(holder.Class(), name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

ScriptArrayFieldAccessor Accessor(ScriptHolder& holder, const char* name)
{
    MonoClassField* field = FieldOf(holder, name);
    return ScriptArrayFieldAccessor(ScriptInstanceView{true, holder.Instance(), holder.Class()}, field,
                                    static_cast<int32_t>(Mono().mono_field_get_offset(field)));
}

ScriptingArraySlot Slot(ScriptHolder& holder, const char* name)
{
    return Accessor(holder, name).Get();
}

// Puts count plain elements into an array or list field; capacity > count gives a list a longer backing array.
void SetElements(ScriptHolder& holder, const char* name, const void* elements, size_t count, size_t elementSize,
                 size_t capacity = 0)
{
    ScriptArrayFieldAccessor accessor = Accessor(holder, name);
    ScriptingArraySlot slot{NewScriptingArray(accessor.ElementClass(), std::max(count, capacity)),
                            static_cast<int32_t>(count)};
    ASSERT_NE(slot.array, nullptr);
    if (count)
        std::memcpy(ScriptingArrayElements(slot.array), elements, count * elementSize);
    accessor.Set(slot);
}

void SetStrings(ScriptHolder& holder, const char* name, const std::vector<const char*>& texts)
{
    ScriptArrayFieldAccessor accessor = Accessor(holder, name);
    ScriptingArraySlot slot{NewScriptingArray(accessor.ElementClass(), texts.size()),
                            static_cast<int32_t>(texts.size())};
    for (size_t index = 0; index < texts.size(); ++index)
        StoreScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(void*),
                                texts[index] ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(texts[index]))
                                             : nullptr);
    accessor.Set(slot);
}

void SetObjects(ScriptHolder& holder, const char* name, const std::vector<MonoObject*>& objects)
{
    ScriptArrayFieldAccessor accessor = Accessor(holder, name);
    ScriptingArraySlot slot{NewScriptingArray(accessor.ElementClass(), objects.size()),
                            static_cast<int32_t>(objects.size())};
    for (size_t index = 0; index < objects.size(); ++index)
        StoreScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(void*), objects[index]);
    accessor.Set(slot);
}

// The first count elements' bytes ("<null>" without an array).
std::string ElementBytes(ScriptHolder& holder, const char* name, size_t elementSize)
{
    const ScriptingArraySlot slot = Slot(holder, name);
    if (!slot.array)
        return "<null>";
    return std::string(reinterpret_cast<const char*>(ScriptingArrayElements(slot.array)),
                       static_cast<size_t>(slot.count) * elementSize);
}

std::vector<std::string> Strings(ScriptHolder& holder, const char* name)
{
    const ScriptingArraySlot slot = Slot(holder, name);
    std::vector<std::string> texts;
    for (int32_t index = 0; slot.array && index < slot.count; ++index) {
        MonoObject* text = LoadScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(void*));
        texts.push_back(text ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(text)).c_str() : "<null>");
    }
    return texts;
}

MonoObject* Element(const ScriptingArraySlot& slot, size_t index)
{
    return LoadScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(void*));
}

// Reads the written holder back in every reading mode into fresh holders and hands each to the check.
template <typename Fill, typename Check> void RoundTripEveryMode(MonoClass* klass, Fill fill, Check check)
{
    ScriptHolder source(klass);
    fill(source);
    const Bytes plain = WriteHolder(source);
    const Bytes swapped = WriteHolder(source, kSwapByteOrder);
    TypeTree tree;
    BuildHolderTree(source, tree);
    for (ReadMode mode : kReadModes) {
        ScriptHolder target(klass);
        ReadInMode(target, mode, IsSwapped(mode) ? swapped : plain, tree);
        check(source, target, ReadModeName(mode));
    }
}

class RemapTo : public GenerateIDFunctor
{
public:
    RemapTo(int from, int to) : m_From(from), m_To(to) {}
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID == m_From ? m_To : instanceID;
    }
    std::vector<int> seen;

private:
    int m_From, m_To;
};

class ScriptContainerFieldsTest : public ScriptFieldsTest
{
protected:
    // A game object with its transform, both with managed wrappers.
    Transform* MakeTransform()
    {
        GameObject* gameObject = Produce<GameObject>();
        Transform* transform = Produce<Transform>();
        gameObject->AddComponentInternal(transform);
        return transform;
    }
};
} // namespace

TEST_F(ScriptContainerFieldsTest, ArraysWriteCountThenPackedElementsInEveryByteOrder)
{
    START_RUNTIME();
    ScriptHolder holder(Class("Containers"));
    const uint8_t flags[] = {1, 1, 0};
    const int16_t oneShort[] = {0x0102};
    const int16_t twoShorts[] = {0x0102, 0x0304};
    float matrix[16];
    for (int index = 0; index < 16; ++index)
        matrix[index] = static_cast<float>(index);
    struct Case
    {
        const char* field;
        const void* elements;
        size_t count;
        size_t elementSize;
        std::vector<uint8_t> plain;
    };
    std::vector<uint8_t> matrixBytes = {1, 0, 0, 0};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const float value = matrix[column * 4 + row];
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            matrixBytes.insert(matrixBytes.end(), bytes, bytes + 4);
        }
    const Case cases[] = {
        {"flags", flags, 3, 1, {3, 0, 0, 0, 1, 1, 0, 0}},
        {"shorts", oneShort, 1, 2, {1, 0, 0, 0, 2, 1, 0, 0}},
        {"shorts", twoShorts, 2, 2, {2, 0, 0, 0, 2, 1, 4, 3}},
        {"matrices", matrix, 1, 64, matrixBytes},
        {"numbers", nullptr, 0, 4, {0, 0, 0, 0}},
    };
    for (const Case& entry : cases) {
        if (entry.elements)
            SetElements(holder, entry.field, entry.elements, entry.count, entry.elementSize);
        EXPECT_EQ(ByteVector(WriteFieldCommands(holder, entry.field)), entry.plain) << entry.field << " " << entry.count;
        // The other byte order reverses the count and each element's words, never the padding.
        const std::vector<uint8_t> swapped = ByteVector(WriteFieldCommands(holder, entry.field, kSwapByteOrder));
        ASSERT_EQ(swapped.size(), entry.plain.size()) << entry.field;
        EXPECT_TRUE(std::equal(swapped.begin(), swapped.begin() + 4, entry.plain.rbegin() + (entry.plain.size() - 4)))
            << entry.field;
    }
    // Null array and null list fields write an empty array; a null string element is written as "".
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "list")), (std::vector<uint8_t>{0, 0, 0, 0}));
    SetStrings(holder, "texts", {"ab", nullptr});
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "texts")),
              (std::vector<uint8_t>{2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0}));

    // And every kind reads back equal through every reader, the stored trees included.
    RoundTripEveryMode(
        Class("Containers"),
        [&](ScriptHolder& source) {
            SetElements(source, "flags", flags, 3, 1);
            SetElements(source, "shorts", oneShort, 1, 2);
            const uint8_t bytes[] = {7, 8, 9, 10, 11};
            SetElements(source, "bytes", bytes, 5, 1);
            const int32_t numbers[] = {-1, 2, 70000};
            SetElements(source, "numbers", numbers, 3, 4);
            const float floats[] = {0.5f, -2.0f};
            SetElements(source, "floats", floats, 2, 4);
            const int64_t longs[] = {-0x123456789ALL};
            SetElements(source, "longs", longs, 1, 8);
            SetElements(source, "matrices", matrix, 1, 64);
            const uint8_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8};
            SetElements(source, "colors", colors, 2, 4);
            SetStrings(source, "texts", {"h\xC3\xA9llo", nullptr, ""});
            const int32_t enums[] = {70000, 1};
            SetElements(source, "enums", enums, 2, 4);
            const float points[] = {1, 2, 3, 4, 5, 6};
            SetElements(source, "points", points, 2, 12, 8);
        },
        [&](ScriptHolder& source, ScriptHolder& target, const char* mode) {
            for (auto [name, size] : {std::pair{"flags", 1}, {"shorts", 2}, {"bytes", 1}, {"numbers", 4},
                                      {"floats", 4}, {"longs", 8}, {"matrices", 64}, {"colors", 4}, {"enums", 4},
                                      {"points", 12}})
                EXPECT_EQ(ElementBytes(target, name, size), ElementBytes(source, name, size)) << mode << " " << name;
            EXPECT_EQ(Strings(target, "texts"), (std::vector<std::string>{"h\xC3\xA9llo", "", ""})) << mode;
            // A null list reads as a new empty list.
            EXPECT_EQ(Slot(target, "list").count, 0) << mode;
        });
}

TEST_F(ScriptContainerFieldsTest, ListsUseTheirBackingArrayUpToTheirSize)
{
    START_RUNTIME();
    ScriptHolder source(Class("Containers"));
    const int32_t two[] = {5, 6};
    SetElements(source, "list", two, 2, 4, 8);
    EXPECT_EQ(ByteVector(WriteFieldCommands(source, "list")), (std::vector<uint8_t>{2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
    const Bytes written = WriteHolder(source);

    // Two stored into a list of size 2 on 8: the backing array stays and takes them.
    ScriptHolder same(Class("Containers"));
    const int32_t old[] = {1, 2};
    SetElements(same, "list", old, 2, 4, 8);
    MonoArray* backing = Slot(same, "list").array;
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(same, written));
    EXPECT_EQ(Slot(same, "list").array, backing);
    EXPECT_EQ(ScriptingArrayLength(backing), 8u);
    EXPECT_EQ(ElementBytes(same, "list", 4), ElementBytes(source, "list", 4));

    // Three stored: a new backing array of exactly three and size 3; a null list becomes a constructed one.
    const int32_t three[] = {7, 8, 9};
    SetElements(source, "list", three, 3, 4);
    const Bytes threeWritten = WriteHolder(source);
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(same, threeWritten));
    EXPECT_NE(Slot(same, "list").array, backing);
    EXPECT_EQ(ScriptingArrayLength(Slot(same, "list").array), 3u);
    EXPECT_EQ(Slot(same, "list").count, 3);
    ScriptHolder fresh(Class("Containers"));
    ASSERT_EQ(fresh.Get<MonoObject*>("list"), nullptr);
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(fresh, threeWritten));
    ASSERT_NE(fresh.Get<MonoObject*>("list"), nullptr);
    EXPECT_EQ(ElementBytes(fresh, "list", 4), std::string(reinterpret_cast<const char*>(three), 12));
    EXPECT_EQ(ScriptingArrayLength(Slot(fresh, "list").array), 3u);

    // An array of the stored length is filled in place; another length replaces it.
    const int32_t numbers[] = {1, 2, 3};
    SetElements(source, "numbers", numbers, 3, 4);
    ScriptHolder target(Class("Containers"));
    const int32_t old3[] = {9, 9, 9};
    SetElements(target, "numbers", old3, 3, 4);
    MonoArray* kept = Slot(target, "numbers").array;
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(target, WriteHolder(source)));
    EXPECT_EQ(Slot(target, "numbers").array, kept);
    EXPECT_EQ(ElementBytes(target, "numbers", 4), ElementBytes(source, "numbers", 4));
    SetElements(source, "numbers", numbers, 2, 4);
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(target, WriteHolder(source)));
    EXPECT_NE(Slot(target, "numbers").array, kept);
    EXPECT_EQ(Slot(target, "numbers").count, 2);
}

TEST_F(ScriptContainerFieldsTest, TreesDescribeContainersAndDifferingTreesStillRead)
{
    START_RUNTIME();
    ScriptHolder containers(Class("Containers"));
    ScriptHolder references(Class("References"));
    ScriptHolder nested(Class("Nested"));
    TypeTree containerTree, referenceTree, nestedTree;
    BuildHolderTree(containers, containerTree);
    BuildHolderTree(references, referenceTree);
    BuildHolderTree(nested, nestedTree);
    struct Expected
    {
        const TypeTree* tree;
        const char* path;
        const char* type;
    };
    const Expected nodes[] = {
        {&containerTree, "numbers", "vector"},
        {&containerTree, "numbers.Array", "Array"},
        {&containerTree, "numbers.Array.size", "int"},
        {&containerTree, "numbers.Array.data", "int"},
        {&containerTree, "points.Array.data", "Vector3f"},
        {&containerTree, "texts.Array.data", "string"},
        {&referenceTree, "target", "PPtr<$Transform>"},
        {&referenceTree, "target.m_FileID", "int"},
        {&referenceTree, "target.m_PathID", "SInt64"},
        {&referenceTree, "targets.Array.data", "PPtr<$Transform>"},
        {&referenceTree, "objects.Array.data.m_PathID", "SInt64"},
        {&nestedTree, "pair", "Pair"},
        {&nestedTree, "pair.second", "int"},
        {&nestedTree, "point.y", "float"},
        {&nestedTree, "pairs", "Pair"},
        {&nestedTree, "pairs.Array.size", "int"},
        {&nestedTree, "pairs.Array.data", "Generic Mono"},
        {&nestedTree, "pairs.Array.data.first", "int"},
        {&nestedTree, "anchor.where", "PPtr<$Transform>"},
    };
    for (const Expected& node : nodes) {
        const TypeTreeIterator found = FindNode(*node.tree, node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(found.Type(), node.type) << node.path;
    }
    EXPECT_TRUE(FindNode(containerTree, "numbers.Array").Node().m_IsArray);
    EXPECT_EQ(FindNode(referenceTree, "target.m_FileID").Node().m_MetaFlag & 1, 1u);
    for (const char* absent : {"plain", "abstractPair", "shape"})
        EXPECT_TRUE(FindNode(nestedTree, absent).IsNull()) << absent;

    // A stored "vector" without "Array" gives an empty array; an absent one leaves the field.
    const int32_t numbers[] = {4, 5};
    SetElements(containers, "numbers", numbers, 2, 4);
    SetElements(containers, "floats", numbers, 2, 4);
    const Bytes data = WriteHolder(containers);
    containerTree.Nodes()[FindNode(containerTree, "numbers.Array").Index()].m_NameStrOffset =
        containerTree.GetStringOffset("Other");
    containerTree.Nodes()[FindNode(containerTree, "floats").Index()].m_NameStrOffset =
        containerTree.GetStringOffset("gone");
    ScriptHolder target(Class("Containers"));
    SetElements(target, "numbers", numbers, 1, 4);
    SetElements(target, "floats", numbers, 1, 4);
    ASSERT_TRUE(ReadHolderWithTree(target, containerTree, data));
    EXPECT_EQ(Slot(target, "numbers").count, 0);
    EXPECT_NE(Slot(target, "numbers").array, nullptr);
    EXPECT_EQ(Slot(target, "floats").count, 1);
}

TEST_F(ScriptContainerFieldsTest, ReferencesStoreInstanceIDsAndReadOnlyTheirOwnClass)
{
    START_RUNTIME();
    Transform* first = MakeTransform();
    Transform* second = MakeTransform();
    MonoObject* firstWrapper = ScriptingWrapperFor(first);
    MonoObject* secondWrapper = ScriptingWrapperFor(second);
    MonoObject* gameObject = ScriptingWrapperFor(&first->GetGameObject());
    ASSERT_NE(firstWrapper, nullptr);
    ASSERT_NE(gameObject, nullptr);

    ScriptHolder holder(Class("References"));
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "target")), std::vector<uint8_t>(12, 0));
    StoreScriptingReference(holder.FieldAddress("target"), firstWrapper);
    SetObjects(holder, "objects", {gameObject, nullptr});
    const Bytes objects = WriteFieldCommands(holder, "objects");
    ASSERT_EQ(objects.size(), 4u + 2 * 12);
    int32_t words[3];
    std::memcpy(words, objects.data(), 12);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], first->GetGameObject().GetInstanceID());
    std::memcpy(words, objects.data() + 16, 12);
    EXPECT_EQ(words[0], 0);

    RoundTripEveryMode(
        Class("References"),
        [&](ScriptHolder& source) {
            StoreScriptingReference(source.FieldAddress("target"), firstWrapper);
            SetObjects(source, "targets", {secondWrapper, nullptr, gameObject}); // the last of another class
            SetObjects(source, "objects", {gameObject, nullptr});
        },
        [&](ScriptHolder&, ScriptHolder& target, const char* mode) {
            EXPECT_EQ(target.Get<MonoObject*>("target"), firstWrapper) << mode;
            const ScriptingArraySlot targets = Slot(target, "targets");
            ASSERT_EQ(targets.count, 3) << mode;
            EXPECT_EQ(Element(targets, 0), secondWrapper) << mode;
            EXPECT_EQ(Element(targets, 1), nullptr) << mode;
            EXPECT_EQ(Element(targets, 2), nullptr) << mode;
            const ScriptingArraySlot objects = Slot(target, "objects");
            ASSERT_EQ(objects.count, 2) << mode;
            EXPECT_EQ(Element(objects, 0), gameObject) << mode;
        });

    // A single field holding an object of another class reads null; null reads null.
    StoreScriptingReference(holder.FieldAddress("target"), gameObject);
    ScriptHolder other(Class("References"));
    StoreScriptingReference(other.FieldAddress("target"), secondWrapper);
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(other, WriteHolder(holder)));
    EXPECT_EQ(other.Get<MonoObject*>("target"), nullptr);

    // A stored tree naming another class for the reference still reads it.
    ScriptHolder otherClass(Class("OtherReference"));
    StoreScriptingReference(otherClass.FieldAddress("target"), firstWrapper);
    TypeTree otherTree;
    BuildHolderTree(otherClass, otherTree);
    EXPECT_STREQ(FindNode(otherTree, "target").Type(), "PPtr<$Containers>");
    ScriptHolder fromOther(Class("References"));
    ASSERT_TRUE(ReadHolderWithTree(fromOther, otherTree, WriteHolder(otherClass)));
    EXPECT_EQ(fromOther.Get<MonoObject*>("target"), firstWrapper);

    // Remap: the field takes the returned object only when references are written back.
    for (bool writeBack : {true, false}) {
        ScriptHolder remapped(Class("References"));
        StoreScriptingReference(remapped.FieldAddress("target"), firstWrapper);
        SetObjects(remapped, "targets", {firstWrapper});
        RemapTo functor(first->GetInstanceID(), second->GetInstanceID());
        ReferenceRemapTransfer remap(0, writeBack, &functor);
        remapped.Transfer(remap);
        MonoObject* expected = writeBack ? secondWrapper : firstWrapper;
        EXPECT_EQ(remapped.Get<MonoObject*>("target"), expected) << writeBack;
        EXPECT_EQ(Element(Slot(remapped, "targets"), 0), expected) << writeBack;
        EXPECT_EQ(functor.seen.size(), 2u); // the field and the array's element; the null list is empty
    }
    // Wrappers fill an array from a start index on; the rest of it is cleared.
    MonoArray* wrappers = NewScriptingArray(Mono().mono_object_get_class(firstWrapper), 4);
    const ScriptingArraySlot all{wrappers, 4};
    for (size_t index = 0; index < 4; ++index)
        StoreScriptingReference(ScriptingArrayElements(wrappers) + index * sizeof(void*), secondWrapper);
    Object* const natives[] = {first};
    EXPECT_EQ(FillScriptingArrayWithWrappers(wrappers, natives, 1, 1), 1u);
    EXPECT_EQ(Element(all, 0), secondWrapper);
    EXPECT_EQ(Element(all, 1), firstWrapper);
    EXPECT_EQ(Element(all, 2), nullptr);
    EXPECT_EQ(Element(all, 3), nullptr);

    EXPECT_EQ(ListedFieldNames(Class("References"), kRemapListKey),
              (std::vector<std::string>{"target", "targets", "objects"}));
}

TEST_F(ScriptContainerFieldsTest, NestedClassesCompileInlineAndTransferInPlace)
{
    START_RUNTIME();
    ReportLog log;
    TransferCommandList list;
    BuildTransferCommandListForKey(Class("Nested"), kBinaryWriteListKey, list);
    std::vector<std::string> names;
    for (const TransferCommand& command : list.commands)
        names.push_back(std::string(command.data.fieldName) + ":" + std::to_string(command.data.nestedCommandCount));
    EXPECT_EQ(names, (std::vector<std::string>{"pair:2", "first:0", "second:0", "point:2", "x:0", "y:0", "pairs:2",
                                               "first:0", "second:0", "points:2", "x:0", "y:0", "anchor:1",
                                               "where:0"}));
    // Only what holds references is visited; a class without any gives no command.
    EXPECT_EQ(ListedFieldNames(Class("Nested"), kRemapListKey), (std::vector<std::string>{"anchor", "where"}));
    EXPECT_TRUE(ListedFieldNames(Class("Unserialized"), kBinaryWriteListKey).empty());
    EXPECT_TRUE(IsSerializableNestedClass(Class("Pair")));
    for (const char* name : {"PlainPair", "AbstractPair", "IShape", "Nested"})
        EXPECT_FALSE(IsSerializableNestedClass(Class(name))) << name;
    EXPECT_EQ(log.Messages().size(), 0u);

    // A null nested field holds a constructed object once written; three elements, one null, write three.
    ScriptHolder holder(Class("Nested"));
    ASSERT_EQ(holder.Get<MonoObject*>("pair"), nullptr);
    const Bytes pair = WriteFieldCommands(holder, "pair");
    EXPECT_EQ(ByteVector(pair), (std::vector<uint8_t>{0, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_NE(holder.Get<MonoObject*>("pair"), nullptr);
    MonoClass* pairClass = Class("Pair");
    MonoObject* made = Mono().mono_object_new(Mono().mono_domain_get(), pairClass);
    RunDefaultConstructorLogged(made);
    SetObjects(holder, "pairs", {made, nullptr, made});
    EXPECT_EQ(WriteFieldCommands(holder, "pairs").size(), 4u + 3 * 8);
    EXPECT_NE(Element(Slot(holder, "pairs"), 1), nullptr);

    RoundTripEveryMode(
        Class("Nested"),
        [&](ScriptHolder& source) {
            const struct
            {
                int32_t x;
                float y;
            } point{3, 4.5f};
            std::memcpy(source.FieldAddress("point"), &point, sizeof(point));
            SetObjects(source, "pairs", {made, nullptr});
            const int32_t points[] = {1, 0x40000000, 2, 0x40400000};
            SetElements(source, "points", points, 2, 8);
        },
        [&](ScriptHolder& source, ScriptHolder& target, const char* mode) {
            EXPECT_EQ(std::memcmp(target.FieldAddress("point"), source.FieldAddress("point"), 8), 0) << mode;
            EXPECT_EQ(ElementBytes(target, "points", 8), ElementBytes(source, "points", 8)) << mode;
            const ScriptingArraySlot pairs = Slot(target, "pairs");
            ASSERT_EQ(pairs.count, 2) << mode;
            ASSERT_NE(Element(pairs, 1), nullptr) << mode;
            ASSERT_NE(target.Get<MonoObject*>("pair"), nullptr) << mode;
        });

    // Two stored into an array of three nested objects: a new array of two.
    ScriptHolder target(Class("Nested"));
    SetObjects(target, "pairs", {made, made, made});
    MonoArray* three = Slot(target, "pairs").array;
    SetObjects(holder, "pairs", {nullptr, nullptr});
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(target, WriteHolder(holder)));
    EXPECT_NE(Slot(target, "pairs").array, three);
    EXPECT_EQ(ScriptingArrayLength(Slot(target, "pairs").array), 2u);
}
