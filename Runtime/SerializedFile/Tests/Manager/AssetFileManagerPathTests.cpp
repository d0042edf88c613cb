#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

class AssetFileManagerPaths : public AssetFileManagerTest
{
protected:
    // A preload file listing one object (at the path ID) in each referenced file, in order.
    void WritePreloadReferencing(const std::vector<std::string>& paths, const std::string& name, int64_t pathID = 1)
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        PreloadData* preload = Make<PreloadData>();
        for (size_t index = 0; index < paths.size(); ++index) {
            writer.AddExternal({paths[index]});
            const int instanceID = -1000 - static_cast<int>(index);
            writer.MapExternalObject(instanceID, static_cast<int>(index) + 1, pathID);
            preload->m_Assets.push_back(PPtr<Object>(instanceID));
        }
        writer.AddObject(*preload, PreloadData::kPathID);
        Write(writer, name);
    }

    // The preload file's objects after loading it: 0 for each refused reference.
    InstanceIDArray ReadPreloadAssets(const char* name)
    {
        InstanceIDArray assets;
        if (PreloadData* read = Load<PreloadData>(name, PreloadData::kPathID))
            read->GetAssets(assets);
        return assets;
    }
};

TEST_F(AssetFileManagerPaths, PathsAreKeyedWithoutCaseAndKeepTheirFirstSpelling)
{
    const int index = m_Manager->PathToIndex(EngineString("Assets/A.asset"), true);
    EXPECT_EQ(m_Manager->PathToIndex(EngineString("assets/a.ASSET"), false), index);
    EXPECT_EQ(m_Manager->IndexToPath(index), "Assets/A.asset");

    const size_t count = m_Manager->GetPathCount();
    EXPECT_EQ(m_Manager->PathToIndex(EngineString("Assets/B.asset"), false), -1);
    EXPECT_EQ(m_Manager->GetPathCount(), count);
}

TEST_F(AssetFileManagerPaths, ExternalFileIDsMapToTheFileItselfAndItsReferencesInOrder)
{
    WriteAssets("first.assets", {10, 11, 12, 13, 14});
    WriteAssets("second.assets", {20, 21, 22, 23, 24, 25, 26});

    SerializedFileWriter writer{SerializedFileOptions()};
    PreloadData* preload = Make<PreloadData>();
    LinkAsset* own = Make<LinkAsset>(1);
    writer.AddExternal({"first.assets"});
    writer.AddExternal({"second.assets"});
    const int inFirst = -1000;
    const int inSecond = -1002;
    writer.MapExternalObject(inFirst, 1, 5);
    writer.MapExternalObject(inSecond, 2, 7);
    for (int instanceID : {own->GetInstanceID(), inFirst, inSecond})
        preload->m_Assets.push_back(PPtr<Object>(instanceID));
    writer.AddObject(*preload, PreloadData::kPathID);
    writer.AddObject(*own, 2);
    Write(writer, "main.assets");

    PreloadData* read = Load<PreloadData>("main.assets", PreloadData::kPathID);
    ASSERT_NE(read, nullptr);
    InstanceIDArray assets;
    read->GetAssets(assets);
    ASSERT_EQ(assets.size(), 3u);
    const int mainIndex = IndexOf("main.assets");
    EXPECT_EQ(KeyOf(assets[0]), (StoredObjectKey{mainIndex, 2}));
    EXPECT_EQ(KeyOf(assets[1]), (StoredObjectKey{IndexOf("first.assets"), 5}));
    EXPECT_EQ(KeyOf(assets[2]), (StoredObjectKey{IndexOf("second.assets"), 7}));

    // Only named: the other files are neither opened nor read from.
    EXPECT_FALSE(m_Manager->IsFileOpen(EngineString("first.assets")));
    EXPECT_FALSE(m_Manager->IsFileOpen(EngineString("second.assets")));
    for (int instanceID : assets) {
        EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
        EXPECT_EQ(m_Manager->FindActivatingObject(instanceID), nullptr);
    }
}

TEST_F(AssetFileManagerPaths, AnExternalReferenceOutsideTheDataFolderIsRefused)
{
    WritePreloadReferencing({"../../x"}, "escaping.assets", 3);

    ReportCapture capture;
    const InstanceIDArray assets = ReadPreloadAssets("escaping.assets");
    EXPECT_EQ(AsVector(assets), std::vector<int>{0});
    EXPECT_EQ(m_Manager->PathToIndex(EngineString("../../x"), false), -1);
    EXPECT_TRUE(capture.Contains("'../../x' of 'escaping.assets' is refused"));
}

TEST_F(AssetFileManagerPaths, CompanionFilesExceptStreamedDataAreReadWhole)
{
    WriteAssets("with.assets", {1});
    WriteTextFile(m_Folder / "with.assets.resG", "graphics");
    WriteTextFile(m_Folder / "with.assets.resS", "streamed");

    ASSERT_NE(m_Manager->FileForPath(EngineString("with.assets")), nullptr);
    EXPECT_TRUE(m_Manager->HasResourceImage(EngineString("with.assets"), 0));
    EXPECT_FALSE(m_Manager->HasResourceImage(EngineString("with.assets"), 1));
    EXPECT_FALSE(m_Manager->HasResourceImage(EngineString("with.assets"), 2));
}

TEST_F(AssetFileManagerPaths, ARedirectKeepsItsFirstTargetUntilRemoved)
{
    WriteAssets("one.assets", {1});
    WriteAssets("two.assets", {2});
    const EngineString name("virtual.assets");

    m_Manager->SetPathRedirect(name, m_Folder / "one.assets");
    m_Manager->SetPathRedirect(EngineString("VIRTUAL.assets"), m_Folder / "two.assets");
    EXPECT_EQ(m_Manager->ResolvePath(name), m_Folder / "one.assets");
    LinkAsset* read = Load<LinkAsset>("virtual.assets", 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_Value, 1);

    m_Manager->SetPathRedirect(name, EngineString());
    EXPECT_EQ(m_Manager->ResolvePath(name), m_Folder / "virtual.assets");
}

TEST_F(AssetFileManagerPaths, AStreamFileOpensOnce)
{
    WriteAssets("bundle.data", {5});
    const EngineString name("archive:/bundle/cab");
    EXPECT_TRUE(m_Manager->OpenStreamFile(name, m_Folder / "bundle.data", 0, 0, -1));
    EXPECT_TRUE(m_Manager->IsStreamFile(name));

    ReportCapture capture;
    EXPECT_FALSE(m_Manager->OpenStreamFile(name, m_Folder / "bundle.data", 0, 0, -1));
    EXPECT_TRUE(capture.Contains("Tryng to load a stream which is already loaded."));
    LinkAsset* read = Load<LinkAsset>("archive:/bundle/cab", 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_Value, 5);
}

TEST_F(AssetFileManagerPaths, OpenErrorTextFollowsTheOpenResult)
{
    WriteAssets("future.assets", {1});
    {
        // The header's format version (big-endian, at byte 8) from a later engine.
        std::fstream file((m_Folder / "future.assets").c_str(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(8);
        const char version[4] = {0, 0, 0, 100};
        file.write(version, 4);
    }
    // An unreadable header.
    WriteTextFile(m_Folder / "garbage.assets", std::string(4, '\xff') + std::string(16, '\0'));

    EXPECT_EQ(m_Manager->FileForPath(EngineString("future.assets")), nullptr);
    EXPECT_EQ(m_Manager->OpenErrorText(EngineString("future.assets")),
              "Failed to load 'future.assets' because its serialized file version is higher than what this version of "
              "Orbel supports.");
    EXPECT_EQ(m_Manager->FileForPath(EngineString("garbage.assets")), nullptr);
    EXPECT_EQ(m_Manager->OpenErrorText(EngineString("garbage.assets")),
              "Unknown error occurred while loading 'garbage.assets'.");
    // A missing file was never opened: no text.
    EXPECT_EQ(m_Manager->FileForPath(EngineString("missing.scene")), nullptr);
    EXPECT_EQ(m_Manager->OpenErrorText(EngineString("missing.scene")), "");
}

TEST_F(AssetFileManagerPaths, IdleFilesCloseButStreamsAndFilesWithDestroyedObjectsStay)
{
    WriteAssets("plain.assets", {1});
    WriteAssets("destroyed.assets", {2, 3});
    WriteAssets("stream.data", {4});
    ASSERT_TRUE(m_Manager->OpenStreamFile(EngineString("stream"), m_Folder / "stream.data", 0, 0, -1));
    ASSERT_NE(m_Manager->FileForPath(EngineString("plain.assets")), nullptr);
    LinkAsset* doomed = Load<LinkAsset>("destroyed.assets", 1);
    ASSERT_NE(doomed, nullptr);
    DeleteObject(doomed);

    ReportCapture capture;
    m_Manager->CloseIdleFiles();
    EXPECT_EQ(capture.Finish(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n");
    EXPECT_FALSE(m_Manager->IsFileOpen(EngineString("plain.assets")));
    EXPECT_TRUE(m_Manager->IsFileOpen(EngineString("destroyed.assets")));
    EXPECT_TRUE(m_Manager->IsFileOpen(EngineString("stream")));
}

TEST_F(AssetFileManagerPaths, AClosedFileReopensUnderItsIndex)
{
    WriteAssets("reopened.assets", {7, 8});
    ASSERT_NE(Load<LinkAsset>("reopened.assets", 1), nullptr);
    const int index = IndexOf("reopened.assets");
    m_Manager->CloseFile(EngineString("reopened.assets"), true);
    EXPECT_FALSE(m_Manager->IsFileOpen(EngineString("reopened.assets")));

    LinkAsset* second = Load<LinkAsset>("reopened.assets", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Value, 8);
    EXPECT_EQ(IndexOf("reopened.assets"), index);
    EXPECT_EQ(KeyOf(second->GetInstanceID()), (StoredObjectKey{index, 2}));
}

TEST_F(AssetFileManagerPaths, StoredObjectsExistOnlyInOpenFilesAndAreNotLoadedByAsking)
{
    WriteAssets("held.assets", {1, 2});
    const int first = IDOf("held.assets", 1);
    const int missing = IDOf("held.assets", 9);
    // Not open yet: asking must not open it.
    EXPECT_FALSE(m_Manager->HasObjectForInstanceID(first));
    EXPECT_FALSE(m_Manager->IsFileOpen(EngineString("held.assets")));

    ASSERT_NE(m_Manager->FileForPath(EngineString("held.assets")), nullptr);
    EXPECT_TRUE(m_Manager->HasObjectForInstanceID(first));
    EXPECT_EQ(FindObjectInInstanceIDMap(first), nullptr);
    EXPECT_FALSE(m_Manager->HasObjectForInstanceID(missing));
    EXPECT_FALSE(m_Manager->HasObjectForInstanceID(0));
    EXPECT_FALSE(m_Manager->HasObjectForInstanceID(-12));

    LinkAsset* loaded = Load<LinkAsset>("held.assets", 1);
    ASSERT_NE(loaded, nullptr);
    DeleteObject(loaded);
    EXPECT_FALSE(m_Manager->HasObjectForInstanceID(first));
}

// A link in the data folder may lead only to another place inside it; a pipe is never opened, since its open
// would wait for a writer. The reference is refused with the usual report, the other references still map.
TEST_F(AssetFileManagerPaths, ReferencesThroughLinksOutOfTheDataFolderOrToPipesAreRefused)
{
    TemporaryFolder outside;
    WriteAssets("own.assets", {7});
    for (const char* name : {"secret.assets", "stolen.assets.resG"})
        WriteTextFile(outside / name, "outside");
    ASSERT_EQ(symlink((outside / "secret.assets").c_str(), (m_Folder / "linked.assets").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (m_Folder / "linked-folder").c_str()), 0);
    ASSERT_EQ(symlink((m_Folder / "own.assets").c_str(), (m_Folder / "inside.assets").c_str()), 0);
    ASSERT_EQ(mkfifo((m_Folder / "pipe.assets").c_str(), 0600), 0);

    struct Reference
    {
        const char* path;
        bool refused;
    };
    const Reference references[] = {
        {"linked.assets", true},
        {"linked-folder/secret.assets", true},
        {"LINKED-FOLDER/secret.assets", true}, // reads match names without case
        {"linked-folder/missing.assets", true},
        {"pipe.assets", true},
        {"inside.assets", false},
        {"missing.assets", false},
    };
    std::vector<std::string> paths;
    for (const Reference& reference : references)
        paths.push_back(reference.path);
    WritePreloadReferencing(paths, "main.assets");

    ReportCapture capture;
    const InstanceIDArray assets = ReadPreloadAssets("main.assets");
    ASSERT_EQ(assets.size(), std::size(references));
    for (size_t index = 0; index < std::size(references); ++index) {
        const Reference& reference = references[index];
        SCOPED_TRACE(reference.path);
        EXPECT_EQ(assets[index] == 0, reference.refused);
        EXPECT_EQ(capture.Contains(std::string("'") + reference.path + "' of 'main.assets' is refused"),
                  reference.refused);
    }
    LinkAsset* inside = static_cast<LinkAsset*>(LoadObjectByInstanceID(assets[5]));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->m_Value, 7);
}

// Files the engine names itself are data folder files too: a linked one, or a linked companion, stays closed.
TEST_F(AssetFileManagerPaths, DataFilesAndCompanionsLinkedOutOfTheDataFolderStayClosed)
{
    TemporaryFolder outside;
    WriteAssets("level1", {1});
    WriteAssets("with.assets", {2});
    {
        // Written here, then moved out: the real file is a valid one, only its place is wrong.
        const EngineString moved = outside / "level1";
        ASSERT_EQ(rename((m_Folder / "level1").c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(moved.c_str(), (m_Folder / "level1").c_str()), 0);
    }
    WriteTextFile(outside / "with.assets.resG", "graphics");
    ASSERT_EQ(symlink((outside / "with.assets.resG").c_str(), (m_Folder / "with.assets.resG").c_str()), 0);

    ReportCapture capture;
    EXPECT_EQ(Load<LinkAsset>("level1", 1), nullptr);
    EXPECT_EQ(Load<LinkAsset>("level1", 1), nullptr);
    ASSERT_NE(m_Manager->FileForPath(EngineString("with.assets")), nullptr);
    EXPECT_FALSE(m_Manager->HasResourceImage(EngineString("with.assets"), 0));

    const std::string& text = capture.Finish();
    const std::string refusal = "The data file 'level1' is refused: the path leads outside its folder through a link";
    const size_t first = text.find(refusal);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(refusal, first + 1), std::string::npos) << "reported once";
    EXPECT_NE(text.find("The data file 'with.assets.resG' is refused"), std::string::npos) << text;
}
