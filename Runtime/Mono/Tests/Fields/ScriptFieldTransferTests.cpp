#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Serialize/ByteSwap.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {
// The AllKinds instance filled with distinct values.
void FillAllKinds(ScriptHolder& holder)
{
    holder.Set<uint8_t>("flag", 1);
    holder.Set<uint16_t>("letter", 0x263A);
    holder.Set<int8_t>("tiny", -5);
    holder.Set<uint8_t>("small", 200);
    holder.Set<int16_t>("shortValue", -1234);
    holder.Set<uint16_t>("ushortValue", 54321);
    holder.Set<int32_t>("number", -123456);
    holder.Set<uint32_t>("unsignedNumber", 0xDEADBEEF);
    holder.Set<int64_t>("longValue", -0x123456789ALL);
    holder.Set<uint64_t>("ulongValue", 0xFEDCBA9876543210ULL);
    holder.Set<float>("single", 1.5f);
    holder.Set<double>("precise", -2.25);
    holder.SetString("text", "h\xC3\xA9llo");
    float floats[16];
    for (int index = 0; index < 16; ++index)
        floats[index] = static_cast<float>(index) + 0.5f;
    for (const char* name : {"v2", "v3", "v4", "rect", "rotation", "matrix", "bounds", "color"})
        std::memcpy(holder.FieldAddress(name), floats,
                    std::strcmp(name, "matrix") == 0   ? 64
                    : std::strcmp(name, "bounds") == 0 ? 24
                    : std::strcmp(name, "v2") == 0     ? 8
                    : std::strcmp(name, "v3") == 0     ? 12
                                                       : 16);
    const uint8_t packed[4] = {1, 2, 3, 4};
    std::memcpy(holder.FieldAddress("color32"), packed, 4);
    holder.Set<int32_t>("mask", 0x30005);
    holder.Set<uint8_t>("byteEnum", 2);
    holder.Set<int32_t>("intEnum", 70000);
}

struct FieldSpan
{
    const char* name;
    size_t size;
};

constexpr FieldSpan kAllKindsFields[] = {
    {"flag", 1},       {"letter", 2},      {"tiny", 1},     {"small", 1},
    {"shortValue", 2}, {"ushortValue", 2}, {"number", 4},   {"unsignedNumber", 4},
    {"longValue", 8},  {"ulongValue", 8},  {"single", 4},   {"precise", 8},
    {"v2", 8},         {"v3", 12},         {"v4", 16},      {"rect", 16},
    {"rotation", 16},  {"matrix", 64},     {"bounds", 24},  {"color", 16},
    {"color32", 4},    {"mask", 4},        {"byteEnum", 1}, {"intEnum", 4},
};

void ExpectSameFields(ScriptHolder& expected, ScriptHolder& actual, const char* mode)
{
    for (const FieldSpan& field : kAllKindsFields)
        EXPECT_EQ(std::memcmp(expected.FieldAddress(field.name), actual.FieldAddress(field.name), field.size), 0)
            << mode << " " << field.name;
    EXPECT_EQ(expected.GetString("text"), actual.GetString("text")) << mode;
}

} // namespace

TEST_F(ScriptFieldsTest, EveryKindRoundTripsThroughEveryReader)
{
    START_RUNTIME();
    ScriptHolder source(Class("AllKinds"));
    FillAllKinds(source);
    const Bytes plain = WriteHolder(source);
    const Bytes swapped = WriteHolder(source, kSwapByteOrder);
    TypeTree tree;
    BuildHolderTree(source, tree);
    ASSERT_EQ(plain.size(), swapped.size());

    ScriptHolder binary(Class("AllKinds"));
    EXPECT_TRUE(ReadHolder<BinaryStreamReader>(binary, plain));
    ExpectSameFields(source, binary, "binary");
    ScriptHolder reversed(Class("AllKinds"));
    EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(reversed, swapped, kSwapByteOrder));
    ExpectSameFields(source, reversed, "swapped");
    ScriptHolder typed(Class("AllKinds"));
    EXPECT_TRUE(ReadHolderWithTree(typed, tree, plain));
    ExpectSameFields(source, typed, "type tree");
    ScriptHolder typedSwapped(Class("AllKinds"));
    EXPECT_TRUE(ReadHolderWithTree(typedSwapped, tree, swapped, kSwapByteOrder));
    ExpectSameFields(source, typedSwapped, "swapped type tree");

    // A written null string reads back as an empty string, never null.
    source.SetString("text", nullptr);
    ScriptHolder fromNull(Class("AllKinds"));
    fromNull.SetString("text", "old");
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(fromNull, WriteHolder(source)));
    EXPECT_NE(fromNull.Get<MonoString*>("text"), nullptr);
    EXPECT_EQ(fromNull.GetString("text"), "");
}

TEST_F(ScriptFieldsTest, StoredBytesFollowTheEngineForms)
{
    START_RUNTIME();
    ScriptHolder holder(Class("AllKinds"));
    FillAllKinds(holder);
    holder.SetString("text", nullptr);
    const uint8_t matrixBytes[] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    float matrix[16];
    for (int index = 0; index < 16; ++index)
        matrix[index] = static_cast<float>(index);
    std::memcpy(holder.FieldAddress("matrix"), matrix, sizeof(matrix));
    std::vector<uint8_t> matrixStored;
    for (uint8_t index : matrixBytes) {
        float value = static_cast<float>(index);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        matrixStored.insert(matrixStored.end(), bytes, bytes + 4);
    }
    std::vector<uint8_t> colorSwapped;
    for (int index = 0; index < 4; ++index) {
        float value = static_cast<float>(index) + 0.5f;
        SwapEndianBytes(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        colorSwapped.insert(colorSwapped.end(), bytes, bytes + 4);
    }
    const struct
    {
        const char* field;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"flag", 0, {1, 0, 0, 0}},
        {"small", 0, {200, 0, 0, 0}},
        {"text", 0, {0, 0, 0, 0}},
        {"matrix", 0, matrixStored},
        {"color32", 0, {1, 2, 3, 4}},
        {"color32", kSwapByteOrder, {1, 2, 3, 4}},
        {"color", kSwapByteOrder, colorSwapped},
        {"mask", kSwapByteOrder, {0x00, 0x03, 0x00, 0x05}},
        {"byteEnum", 0, {2, 0, 0, 0}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ByteVector(WriteFieldCommands(holder, entry.field, entry.flags)), entry.bytes)
            << entry.field << " flags " << entry.flags;

    holder.SetString("text", "abcde");
    EXPECT_EQ(ByteVector(WriteFieldCommands(holder, "text")),
              (std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    ScriptHolder twoBytes(Class("TwoBytes"));
    EXPECT_EQ(WriteHolder(twoBytes).size(), sizeof(int32_t) + 8);
}

TEST_F(ScriptFieldsTest, TypeTreeNodesCarryTheKindsNamesAndFlags)
{
    START_RUNTIME();
    ScriptHolder holder(Class("AllKinds"));
    TypeTree tree;
    BuildHolderTree(holder, tree);
    const struct
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
        int16_t version;
    } cases[] = {
        {"flag", "UInt8", 1, 0x4900, 1},         {"letter", "UInt16", 2, 0x2004800, 1},
        {"longValue", "SInt64", 8, 0x800, 1},    {"text", "string", -1, 0x8800, 1},
        {"text.Array", "Array", -1, 0x4801, 1},  {"text.Array.data", "char", 1, 0x801, 1},
        {"v3", "Vector3f", 12, 0x200800, 1},     {"v3.z", "float", 4, 0x200800, 1},
        {"rect", "Rectf", 16, 0x800, 2},         {"matrix.e10", "float", 4, 0x800, 1},
        {"bounds", "AABB", 24, 0x800, 1},        {"bounds.m_Extent", "Vector3f", 12, 0x200800, 1},
        {"color", "ColorRGBA", 16, 0x200800, 1}, {"color.a", "float", 4, 0x200801, 1},
        {"color32", "ColorRGBA", 4, 0x800, 2},   {"color32.rgba", "unsigned int", 4, 0x801, 1},
        {"mask", "BitField", 4, 0x800, 2},       {"mask.m_Bits", "unsigned int", 4, 0x400801, 1},
        {"byteEnum", "UInt8", 1, 0x4800, 1},     {"intEnum", "int", 4, 0x800, 1},
    };
    for (const auto& entry : cases) {
        const TypeTreeIterator node = FindNode(tree, entry.path);
        ASSERT_FALSE(node.IsNull()) << entry.path;
        EXPECT_STREQ(node.Type(), entry.type) << entry.path;
        EXPECT_EQ(node.Node().m_ByteSize, entry.byteSize) << entry.path;
        EXPECT_EQ(node.Node().m_MetaFlag, entry.metaFlags) << entry.path;
        EXPECT_EQ(node.Node().m_Version, entry.version) << entry.path;
    }
    EXPECT_STREQ(FindNode(tree, "matrix").FirstChild().NextSibling().Name(), "e01");
}

TEST_F(ScriptFieldsTest, StoredTreesThatDifferReadWhatMatchesAndKeepTheRest)
{
    START_RUNTIME();
    ScriptHolder source(Class("AllKinds"));
    FillAllKinds(source);
    const int32_t seven = 7;
    std::memcpy(source.FieldAddress("single"), &seven, sizeof(seven)); // stored as an "int" below
    const Bytes data = WriteHolder(source);
    TypeTree tree;
    BuildHolderTree(source, tree);
    auto retype = [&](const char* path, const char* type) {
        ASSERT_FALSE(FindNode(tree, path).IsNull()) << path;
        tree.Nodes()[FindNode(tree, path).Index()].m_TypeStrOffset = tree.GetStringOffset(type);
    };
    auto rename = [&](const char* path, const char* name) {
        ASSERT_FALSE(FindNode(tree, path).IsNull()) << path;
        tree.Nodes()[FindNode(tree, path).Index()].m_NameStrOffset = tree.GetStringOffset(name);
    };
    rename("v3.z", "q");
    retype("single", "int");
    rename("number", "gone");
    retype("precise", "SInt64"); // no converter from it
    retype("tiny", "Vector3f");  // a leaf where a number was: same size, other kind

    ScriptHolder target(Class("AllKinds"));
    const float oldVector[3] = {-1.0f, -2.0f, -3.0f};
    std::memcpy(target.FieldAddress("v3"), oldVector, sizeof(oldVector));
    target.Set<int32_t>("number", 99);
    target.Set<double>("precise", 4.5);
    target.Set<int8_t>("tiny", 3);
    ASSERT_TRUE(ReadHolderWithTree(target, tree, data));
    float readVector[3];
    std::memcpy(readVector, target.FieldAddress("v3"), sizeof(readVector));
    EXPECT_EQ(readVector[0], 0.5f);
    EXPECT_EQ(readVector[1], 1.5f);
    EXPECT_EQ(readVector[2], -3.0f);
    EXPECT_EQ(target.Get<float>("single"), 7.0f);
    EXPECT_EQ(target.Get<int32_t>("number"), 99);
    EXPECT_EQ(target.Get<double>("precise"), 4.5);
    EXPECT_EQ(target.Get<int8_t>("tiny"), 3);
    EXPECT_EQ(target.Get<uint64_t>("ulongValue"), 0xFEDCBA9876543210ULL);
}

TEST_F(ScriptFieldsTest, FieldSelectionFollowsVisibilityAttributesAndKinds)
{
    START_RUNTIME();
    ReportLog log;
    EXPECT_EQ(ListedFieldNames(Class("Selection"), kBinaryWriteListKey),
              (std::vector<std::string>{"visible", "kept", "narrow", "normal", "self", "numbers"}));
    EXPECT_EQ(log.Count("Unsupported enum type 'Game.ShortEnum' used for field 'wide' in class 'Selection'"), 1);
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(ListedFieldNames(Class("PrivateKept"), kBinaryWriteListKey), (std::vector<std::string>{"secret"}));
    EXPECT_EQ(ListedFieldNames(Class("DerivedFields"), kTypeTreeBuildListKey),
              (std::vector<std::string>{"first", "second", "third"}));
    // Value kinds hold no references: the remap list has no field commands.
    EXPECT_TRUE(ListedFieldNames(Class("AllKinds"), kRemapListKey).empty());

    // A field named with a dot is never serialized, whatever its visibility.
    MonoClass* selection = Class("Selection");
    TransferCommandList list;
    ScriptFieldInfo info =
        MakeScriptFieldInfo(Mono().mono_class_get_field_from_name(selection, "visible"), kBinaryWriteListKey, 0);
    EXPECT_TRUE(IsSerializedScriptField(list, selection, 0, info, GetCommonScriptingClasses()));
    EXPECT_EQ(info.metaFlags, kScriptFieldMetaFlag);
    info.name = "compiler.made";
    EXPECT_FALSE(IsSerializedScriptField(list, selection, 0, info, GetCommonScriptingClasses()));
}

TEST_F(ScriptFieldsTest, DepthLimitDropsNestingFieldsOnceReportedPerList)
{
    START_RUNTIME();
    ReportLog log;
    MonoClass* chain = Class("Chain");
    auto judge = [&](TransferCommandList& list, const char* name, int depth) {
        ScriptFieldInfo info =
            MakeScriptFieldInfo(Mono().mono_class_get_field_from_name(chain, name), kBinaryWriteListKey, depth);
        return IsSerializedScriptField(list, chain, depth, info, GetCommonScriptingClasses());
    };
    TransferCommandList shallow;
    EXPECT_TRUE(judge(shallow, "next", 7));
    EXPECT_TRUE(judge(shallow, "list", 7));
    EXPECT_FALSE(judge(shallow, "self", 0)); // a plain class holding its own type
    EXPECT_EQ(log.Messages().size(), 0u);

    TransferCommandList deep;
    EXPECT_FALSE(judge(deep, "next", 8));
    EXPECT_FALSE(judge(deep, "list", 8));
    EXPECT_TRUE(judge(deep, "number", 8));
    EXPECT_TRUE(judge(deep, "text", 8));
    EXPECT_TRUE(deep.depthLimitReported);
    EXPECT_EQ(log.Count("Serialization depth limit exceeded at 'Game::Chain'. There may be an object composition "
                        "cycle in one or more of your serialized classes."),
              1);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(ScriptFieldsTest, SerializationCallbacksRunWhereEachModeCallsThem)
{
    START_RUNTIME();
    ScriptHolder holder(Class("Callbacks"));
    holder.Set<int32_t>("value", 5);
    const Bytes written = WriteHolder(holder);
    EXPECT_EQ(holder.Get<int32_t>("before"), 1);
    EXPECT_EQ(holder.Get<int32_t>("after"), 0);
    int32_t storedValue;
    std::memcpy(&storedValue, written.data() + sizeof(int32_t), sizeof(storedValue));
    EXPECT_EQ(storedValue, 105); // the callback ran before the fields were written

    ScriptHolder reader(Class("Callbacks"));
    ASSERT_TRUE(ReadHolder<BinaryStreamReader>(reader, written));
    EXPECT_EQ(reader.Get<int32_t>("after"), 1);
    EXPECT_EQ(reader.Get<int32_t>("valueSeenAfter"), 105); // after every field was read
    EXPECT_EQ(reader.Get<int32_t>("before"), 1);           // as stored

    TypeTree tree;
    BuildHolderTree(holder, tree);
    EXPECT_EQ(holder.Get<int32_t>("before"), 1);
    EXPECT_EQ(holder.Get<int32_t>("after"), 0);

    RemapHolder(holder, false);
    EXPECT_EQ(holder.Get<int32_t>("before"), 2);
    EXPECT_EQ(holder.Get<int32_t>("after"), 0);
    RemapHolder(holder, true);
    EXPECT_EQ(holder.Get<int32_t>("before"), 3);
    EXPECT_EQ(holder.Get<int32_t>("after"), 1);

    // An exception in a callback is logged and the transfer goes on.
    ReportCapture capture;
    ScriptHolder throwing(Class("Throwing"));
    throwing.Set<int32_t>("value", 42);
    const Bytes thrown = WriteHolder(throwing);
    EXPECT_TRUE(capture.Contains("before"));
    ASSERT_EQ(thrown.size(), 2 * sizeof(int32_t));
    int32_t thrownValue;
    std::memcpy(&thrownValue, thrown.data() + sizeof(int32_t), sizeof(thrownValue));
    EXPECT_EQ(thrownValue, 42);
}

TEST_F(ScriptFieldsTest, CachedListsAreBuiltOnceAndTheSwappedListEachTime)
{
    START_RUNTIME();
    ScriptHolder writer(Class("Callbacks"), false);
    const Bytes swapped = WriteHolder(writer, kSwapByteOrder);
    // The first transfer is a swapped read: it installs the cache of the other lists, and runs its own.
    ScriptHolder holder(Class("Callbacks"));
    const int before = GetTransferCommandCacheBuildCount();
    EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(holder, swapped, kSwapByteOrder));
    EXPECT_EQ(holder.Get<int32_t>("after"), 1);
    EXPECT_EQ(GetTransferCommandCacheBuildCount(), before + 1);
    TransferCommandCache* cache = holder.Cache().load();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->count, 5);
    const TransferListKey keys[] = {1, 3, 6, 0x107, 5};
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(cache->entries[index].key, keys[index]);
    TypeTree tree;
    BuildHolderTree(holder, tree);
    EXPECT_TRUE(ReadHolder<BinaryStreamReader>(holder, WriteHolder(holder)));
    EXPECT_TRUE(ReadHolder<SwappedBinaryStreamReader>(holder, swapped, kSwapByteOrder));
    EXPECT_EQ(GetTransferCommandCacheBuildCount(), before + 1);
    EXPECT_EQ(holder.Cache().load(), cache);

    // A class without serialized fields or callbacks runs nothing: only the holder's own field is written.
    ScriptHolder empty(Class("Empty"));
    EXPECT_EQ(WriteHolder(empty).size(), sizeof(int32_t));
    for (int index = 0; index < empty.Cache().load()->count; ++index)
        EXPECT_EQ(empty.Cache().load()->entries[index].commands.size(), 0u);

    // Without a shared cache every transfer compiles its own list.
    ScriptHolder unshared(Class("AllKinds"), false);
    const int beforeUnshared = GetTransferCommandCacheBuildCount();
    WriteHolder(unshared);
    EXPECT_EQ(GetTransferCommandCacheBuildCount(), beforeUnshared);
}

namespace {
void AddJsonLists(MonoClass*, TransferCommandCache& cache, bool&)
{
    dynamic_array<TransferCommand> none;
    AddTransferCommandCacheEntry(cache, kJsonWriteListKey, none);
    AddTransferCommandCacheEntry(cache, kJsonReadListKey, none);
}

void AddTooManyLists(MonoClass*, TransferCommandCache& cache, bool&)
{
    dynamic_array<TransferCommand> none;
    for (TransferListKey key = 20; key < 23; ++key)
        AddTransferCommandCacheEntry(cache, key, none);
}
} // namespace

TEST_F(ScriptFieldsTest, ExtraBuildersAddListsAndATenthIsRefused)
{
    START_RUNTIME();
    ReportLog log;
    RegisterSerializationCommandBuilder(&AddJsonLists);
    RegisterSerializationCommandBuilder(&AddTooManyLists);
    bool reported = false;
    TransferCommandCache* cache = BuildTransferCommandCache(Class("AllKinds"), reported);
    UnregisterSerializationCommandBuilder(&AddJsonLists);
    UnregisterSerializationCommandBuilder(&AddTooManyLists);
    EXPECT_EQ(cache->count, TransferCommandCache::kMaxLists);
    EXPECT_EQ(cache->entries[5].key, kJsonWriteListKey);
    EXPECT_EQ(cache->entries[8].key, 21);
    EXPECT_EQ(log.Count("Transfer command cache is full"), 1);
    DestroyTransferCommandCache(cache);

    TransferCommandCache* plain = BuildTransferCommandCache(Class("AllKinds"), reported);
    EXPECT_EQ(plain->count, 5);
    DestroyTransferCommandCache(plain);
}

namespace {
void AddFirstKeyList(MonoClass*, TransferCommandCache& cache, bool&)
{
    AddTransferCommandCacheEntry(cache, 30, dynamic_array<TransferCommand>());
}

void AddSecondKeyList(MonoClass*, TransferCommandCache& cache, bool& reported)
{
    AddTransferCommandCacheEntry(cache, 31, dynamic_array<TransferCommand>());
    reported = true;
}

bool HasBuilder(SerializationCommandBuilder builder)
{
    const std::vector<SerializationCommandBuilder> builders = GetSerializationCommandBuilders();
    return std::find(builders.begin(), builders.end(), builder) != builders.end();
}
} // namespace

TEST_F(ScriptFieldsTest, BuilderRegistryKeepsEachBuilderOnceAndRunsThemInAddressOrder)
{
    START_RUNTIME();
    // Twice in, once out: none left. Removing an absent builder changes nothing.
    RegisterSerializationCommandBuilder(&AddFirstKeyList);
    RegisterSerializationCommandBuilder(&AddFirstKeyList);
    EXPECT_TRUE(HasBuilder(&AddFirstKeyList));
    UnregisterSerializationCommandBuilder(&AddFirstKeyList);
    EXPECT_FALSE(HasBuilder(&AddFirstKeyList));
    // Nothing in this program registers builders of its own.
    ASSERT_TRUE(GetSerializationCommandBuilders().empty());
    UnregisterSerializationCommandBuilder(&AddSecondKeyList);
    EXPECT_TRUE(GetSerializationCommandBuilders().empty());

    // Registered against their address order, they still run in it; lookups by key do not care.
    const bool firstIsLower = std::less<SerializationCommandBuilder>()(&AddFirstKeyList, &AddSecondKeyList);
    SerializationCommandBuilder lower = firstIsLower ? &AddFirstKeyList : &AddSecondKeyList;
    SerializationCommandBuilder higher = firstIsLower ? &AddSecondKeyList : &AddFirstKeyList;
    RegisterSerializationCommandBuilder(higher);
    RegisterSerializationCommandBuilder(lower);
    bool reported = false;
    TransferCommandCache* cache = BuildTransferCommandCache(Class("AllKinds"), reported);
    ASSERT_EQ(cache->count, 7);
    EXPECT_EQ(cache->entries[5].key, firstIsLower ? 30 : 31);
    EXPECT_EQ(cache->entries[6].key, firstIsLower ? 31 : 30);
    EXPECT_TRUE(reported);
    DestroyTransferCommandCache(cache);

    // Nine lists less the five built in: a fifth builder is refused.
    ReportLog log;
    RegisterSerializationCommandBuilder(&AddJsonLists);
    RegisterSerializationCommandBuilder(&AddTooManyLists);
    EXPECT_EQ(log.Count("Too many serialization command builders"), 0);
    RegisterSerializationCommandBuilder([](MonoClass*, TransferCommandCache&, bool&) {});
    EXPECT_EQ(GetSerializationCommandBuilders().size(), size_t(kMaxSerializationCommandBuilders));
    EXPECT_EQ(log.Count("Too many serialization command builders"), 1);
    for (SerializationCommandBuilder builder : {lower, higher, &AddJsonLists, &AddTooManyLists})
        UnregisterSerializationCommandBuilder(builder);
    EXPECT_TRUE(GetSerializationCommandBuilders().empty());
}

TEST_F(ScriptFieldsTest, BuilderRecordIsMadeByItsCreateCallbackOrTheFirstRegisterAndFreedByItsDestroy)
{
    START_RUNTIME();
    SerializationCommandBuilderRecord& record = GetSerializationCommandBuilderRecord();
    EXPECT_EQ(record.label, kMemSerialization);
    EXPECT_EQ(record.alignment, 16u);
    const std::vector<SerializationCommandBuilder> kept = GetSerializationCommandBuilders();

    CleanupSerializationCommandBuilders(&record);
    EXPECT_EQ(record.instance, nullptr);
    // Without a set no builder runs and asking makes none.
    EXPECT_TRUE(GetSerializationCommandBuilders().empty());
    bool reported = false;
    TransferCommandCache* plain = BuildTransferCommandCache(Class("AllKinds"), reported);
    EXPECT_EQ(plain->count, 5);
    DestroyTransferCommandCache(plain);
    EXPECT_EQ(record.instance, nullptr);

    // A register after the destroy makes a new set, which the create callback keeps.
    RegisterSerializationCommandBuilder(&AddFirstKeyList);
    void* made = record.instance;
    ASSERT_NE(made, nullptr);
    InitializeSerializationCommandBuilders(&record);
    EXPECT_EQ(record.instance, made);
    EXPECT_TRUE(HasBuilder(&AddFirstKeyList));

    // A record of its own: the create callback makes an empty set, the destroy callback frees it.
    SerializationCommandBuilderRecord other{nullptr, kMemSerialization, 16, "", ""};
    InitializeSerializationCommandBuilders(&other);
    EXPECT_NE(other.instance, nullptr);
    EXPECT_NE(other.instance, made);
    CleanupSerializationCommandBuilders(&other);
    EXPECT_EQ(other.instance, nullptr);

    UnregisterSerializationCommandBuilder(&AddFirstKeyList);
    for (SerializationCommandBuilder builder : kept)
        RegisterSerializationCommandBuilder(builder);
}

TEST_F(ScriptFieldsTest, ThreadsAskingAtOnceShareOneInstalledCache)
{
    START_RUNTIME();
    MonoClass* klass = Class("AllKinds");
    TransferCommandCacheSlot slot{nullptr};
    constexpr int kThreads = 4;
    const dynamic_array<TransferCommand>* lists[kThreads] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&, index] {
            MonoThread* attached = Mono().mono_thread_attach(Mono().mono_get_root_domain());
            ++ready;
            while (ready.load() < kThreads) {
            }
            bool reported = false;
            lists[index] = GetTransferCommandList(&slot, klass, kBinaryWriteListKey, reported);
            Mono().mono_thread_detach(attached);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(slot.load(), nullptr);
    for (const auto* list : lists)
        EXPECT_EQ(list, &slot.load()->entries[1].commands);
    EXPECT_EQ(slot.load()->entries[1].commands.size(), 25u);
    DestroyTransferCommandCache(slot.load());
}
