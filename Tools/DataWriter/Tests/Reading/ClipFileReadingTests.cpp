#include "Platform/AudioKit/Writer/AudioKitWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <cstring>
#include <string>
#include <vector>

// Audio clips described with their sound: the writer's stored fields and type tree read back by the player's reader,
// and each clip's range of the resource file holds its sound.
namespace {
uint32_t Word(const std::vector<uint8_t>& bytes, uint64_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

std::string Options(bool bigEndian, bool typeTrees)
{
    return std::string("\"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + ", ";
}

// A stereo 16-bit clip, a mono Vorbis clip whose name and preload are given as fields, and one whose resource is
// given outright (as the bad-data fixtures do).
std::string ClipsDescription(bool bigEndian, bool typeTrees)
{
    return "{ " + Options(bigEndian, typeTrees) + R"("objects": [
        { "pathID": 1, "class": "AudioClip", "fields": { "m_Name": "Chord" },
          "audio": { "loadType": 1, "channels": 2, "rate": 22050, "length": 0.5, "encoding": "pcm16",
                     "tone": { "frequency": 330, "volume": 0.5 } } },
        { "pathID": 2, "class": "AudioClip", "fields": { "m_Name": "Hum", "m_PreloadAudioData": false },
          "audio": { "loadType": 2, "rate": 16000, "tone": { "frequency": 220 } } },
        { "pathID": 3, "class": "AudioClip",
          "fields": { "m_Resource": { "m_Source": "../elsewhere.resource", "m_Offset": 7, "m_Size": 9 } },
          "audio": { "encoding": "float", "length": 0.1, "tone": { "frequency": 880 } } } ] })";
}

class ClipFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAudioClassCallbacks();
        RegisterAllClasses();
    }

    bool Write(const std::string& description, std::string& error)
    {
        ObjectModelScope writerModel;
        return WriteSerializedFileFromJson(description, m_Written, error, nullptr, &m_Resources);
    }

    // Reads the object and the names and types of its stored tree's fields.
    template <typename T = AudioClip> T* ReadStored(int64_t pathID, std::vector<std::string>& fields)
    {
        T* object = Produce<T>();
        const TypeTree* stored = nullptr;
        m_File->ReadObject(pathID, 0, true, &stored, nullptr, *object);
        fields.clear();
        if (stored)
            for (TypeTreeIterator field = TypeTreeIterator(stored, 0).FirstChild(); !field.IsNull();
                 field = field.NextSibling())
                fields.push_back(std::string(field.Name()) + ":" + field.Type());
        return object;
    }

    std::vector<uint8_t> m_Written;
    DescribedResources m_Resources{"clips.resource", "", {}};
};

TEST_F(ClipFileReading, StoredFieldsAndTreeReadBackAndEachRangeHoldsItsSound)
{
    const std::vector<std::string> storedFields = {
        "m_Name:string",        "m_LoadType:int",         "m_Channels:int",         "m_Frequency:int",
        "m_BitsPerSample:int",  "m_Length:float",         "m_IsTrackerFormat:bool", "m_SubsoundIndex:int",
        "m_PreloadAudioData:bool", "m_LoadInBackground:bool", "m_Legacy3D:bool",
        "m_Resource:StreamedResource", "m_CompressionFormat:int"};
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            // The reader's model goes (with the clips it read last time) while the writer has its own.
            AssetFileTest::TearDown();
            std::string error;
            const bool written = Write(ClipsDescription(bigEndian, typeTrees), error);
            SetUp();
            ASSERT_TRUE(written) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);
            const std::vector<uint8_t>& resource = m_Resources.bytes;
            std::vector<std::string> fields;

            AudioClip* chord = ReadStored(1, fields);
            EXPECT_EQ(fields, typeTrees ? storedFields : std::vector<std::string>());
            EXPECT_STREQ(chord->GetName(), "Chord");
            EXPECT_EQ(chord->GetLoadType(), 1);
            EXPECT_EQ(chord->GetChannelsStored(), 2);
            EXPECT_EQ(chord->GetFrequencyStored(), 22050);
            EXPECT_FLOAT_EQ(chord->GetLengthStored(), 0.5f);
            EXPECT_EQ(chord->GetCompressionFormat(), 0);
            EXPECT_TRUE(chord->IsPreloadedAndNotStreamed());
            const StreamedResource& chordRange = chord->GetResource();
            EXPECT_EQ(chordRange.m_Source, "clips.resource");
            EXPECT_EQ(chordRange.m_Offset, 0u);
            // The bank: header, one 24-byte entry, 11025 stereo 16-bit frames.
            ASSERT_EQ(chordRange.m_Size, 16u + 24u + 11025u * 4u);
            EXPECT_EQ(std::memcmp(resource.data(), "OSBK", 4), 0);
            EXPECT_EQ(Word(resource, 8), 1u);
            EXPECT_EQ(Word(resource, 16), 1u);     // 16-bit PCM
            EXPECT_EQ(Word(resource, 20), 2u);
            EXPECT_EQ(Word(resource, 24), 22050u);
            EXPECT_EQ(Word(resource, 28), 11025u);

            AudioClip* hum = ReadStored(2, fields);
            EXPECT_STREQ(hum->GetName(), "Hum");
            EXPECT_EQ(hum->GetLoadType(), 2);
            EXPECT_EQ(hum->GetChannelsStored(), 1);
            EXPECT_EQ(hum->GetFrequencyStored(), 16000);
            EXPECT_FLOAT_EQ(hum->GetLengthStored(), 1.0f);
            EXPECT_EQ(hum->GetCompressionFormat(), 1);
            EXPECT_FALSE(hum->IsPreloadedAndNotStreamed());
            const StreamedResource& humRange = hum->GetResource();
            EXPECT_EQ(humRange.m_Offset, chordRange.m_Size); // the banks follow each other
            ASSERT_LE(humRange.m_Offset + humRange.m_Size, resource.size());
            const uint64_t bank = humRange.m_Offset;
            EXPECT_EQ(std::memcmp(resource.data() + bank, "OSBK", 4), 0);
            EXPECT_EQ(Word(resource, bank + 16), 3u); // Vorbis
            EXPECT_EQ(Word(resource, bank + 28), 16000u);
            const uint32_t block = Word(resource, bank + 32);
            ASSERT_LE(bank + block + 4, resource.size());
            EXPECT_EQ(std::memcmp(resource.data() + bank + block, "OggS", 4), 0);

            // A resource given in the fields is stored as given; its sound still takes its place in the file.
            AudioClip* given = ReadStored(3, fields);
            EXPECT_EQ(given->GetResource().m_Source, "../elsewhere.resource");
            EXPECT_EQ(given->GetResource().m_Offset, 7u);
            EXPECT_EQ(given->GetResource().m_Size, 9u);
            EXPECT_EQ(resource.size(), humRange.m_Offset + humRange.m_Size + 16u + 24u + 4410u * 4u);
            CloseFile();
        }
    }
}

TEST_F(ClipFileReading, EmbeddedSoundFilesAreStoredAsTheyAre)
{
    TemporaryFolder folder;
    const std::vector<float> tone = AudioKitWriter::MakeTone(800, 1, 8000);
    std::vector<uint8_t> wav, ogg;
    ASSERT_TRUE(AudioKitWriter::EncodeWav(tone.data(), 800, 1, 8000, false, wav));
    ASSERT_TRUE(AudioKitWriter::EncodeOggVorbis(tone.data(), 800, 1, 8000, 0.4f, ogg));
    WriteTextFile(folder.Path() + "/tone.wav", std::string(wav.begin(), wav.end()));
    WriteTextFile(folder.Path() + "/tone.ogg", std::string(ogg.begin(), ogg.end()));
    m_Resources.folder = folder.Path().c_str();
    AssetFileTest::TearDown();
    std::string error;
    const bool written = Write(R"({ "objects": [
        { "pathID": 1, "class": "AudioClip", "audio": { "channels": 1, "rate": 8000, "length": 0.1, "file": "tone.wav" } },
        { "pathID": 2, "class": "AudioClip", "audio": { "channels": 1, "rate": 8000, "length": 0.1, "file": "tone.ogg" } } ] })",
                      error);
    SetUp();
    ASSERT_TRUE(written) << error;
    ASSERT_EQ(Open(m_Written), kAssetFileOpened);
    std::vector<std::string> fields;
    AudioClip* wavClip = ReadStored(1, fields);
    AudioClip* oggClip = ReadStored(2, fields);
    EXPECT_EQ(wavClip->GetCompressionFormat(), 0);
    EXPECT_EQ(oggClip->GetCompressionFormat(), 1);
    ASSERT_EQ(wavClip->GetResource().m_Size, wav.size());
    ASSERT_EQ(oggClip->GetResource().m_Offset, wav.size());
    std::vector<uint8_t> both = wav;
    both.insert(both.end(), ogg.begin(), ogg.end());
    EXPECT_EQ(m_Resources.bytes, both);
}

TEST_F(ClipFileReading, BadSoundDescriptionsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* object;
        const char* reason;
    } cases[] = {
        {R"("class": "PreloadData", "audio": { "tone": {} })", "objects[0].audio: only an \"AudioClip\" has a sound"},
        {R"("class": "AudioClip", "audio": { "tone": {}, "file": "a.wav" })",
         "objects[0].audio.give either \"tone\" or \"file\""},
        {R"("class": "AudioClip", "audio": { })", "objects[0].audio.give either \"tone\" or \"file\""},
        {R"("class": "AudioClip", "audio": { "channels": 9, "tone": {} })",
         "objects[0].audio.channels: expected an integer from 1 to 8"},
        {R"("class": "AudioClip", "audio": { "encoding": "mp3", "tone": {} })",
         "objects[0].audio.encoding: expected \"pcm16\", \"float\" or \"vorbis\""},
        {R"("class": "AudioClip", "audio": { "length": 600, "channels": 8, "tone": {} })",
         "objects[0].audio.length: from one frame to 16777216 samples"},
        {R"("class": "AudioClip", "audio": { "length": 0, "tone": {} })", "objects[0].audio.length: expected a number"},
        {R"("class": "AudioClip", "audio": { "tone": { "pitch": 3 } })", "objects[0].audio.tone.unknown member \"pitch\""},
        {R"("class": "AudioClip", "audio": { "file": "a.wav" })", "objects[0].audio.file: give the file's \"channels\" too"},
        {R"("class": "AudioClip", "audio": { "channels": 1, "rate": 8000, "length": 1, "file": "missing.wav" })",
         "objects[0].audio.file: cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        std::string error;
        EXPECT_FALSE(Write(std::string(R"({ "objects": [ { "pathID": 1, )") + c.object + " } ] }", error));
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_TRUE(m_Written.empty());
        EXPECT_TRUE(m_Resources.bytes.empty());
    }
    // Without a resource file to write to, a clip's sound has nowhere to go.
    ObjectModelScope writerModel;
    std::string error;
    EXPECT_FALSE(WriteSerializedFileFromJson(
        R"({ "objects": [ { "pathID": 1, "class": "AudioClip", "audio": { "tone": {} } } ] })", m_Written, error));
    EXPECT_EQ(error, "objects[0].audio: a clip's sound needs a resource file beside the written file");
}

// A source as the sample describes one: its clip in another file, and curves given as the stored keys with their
// slopes and wrap modes, read back field by field in both byte orders.
TEST_F(ClipFileReading, SourceFieldsAndCurvesReadBackAsStored)
{
    const std::vector<std::string> storedFields = {
        "m_GameObject:PPtr<GameObject>",   "m_Enabled:UInt8",
        "OutputAudioMixerGroup:PPtr<AudioMixerGroup>", "m_audioClip:PPtr<AudioClip>",
        "m_PlayOnAwake:bool",              "m_Volume:float",
        "m_Pitch:float",                   "Loop:bool",
        "Mute:bool",                       "Spatialize:bool",
        "Priority:int",                    "DopplerLevel:float",
        "MinDistance:float",               "MaxDistance:float",
        "Pan2D:float",                     "rolloffMode:int",
        "BypassEffects:bool",              "BypassListenerEffects:bool",
        "BypassReverbZones:bool",          "rolloffCustomCurve:AnimationCurve",
        "panLevelCustomCurve:AnimationCurve", "spreadCustomCurve:AnimationCurve",
        "reverbZoneMixCustomCurve:AnimationCurve"};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        AssetFileTest::TearDown();
        std::string error;
        const bool written = Write("{ " + Options(bigEndian, true) + R"("externals": [ { "path": "clips.assets" } ],
            "objects": [ { "pathID": 1, "class": "AudioSource", "fields": {
                "m_audioClip": { "m_FileID": 1, "m_PathID": 2 }, "Loop": true, "MinDistance": 10, "MaxDistance": 50,
                "rolloffMode": 2,
                "rolloffCustomCurve": { "m_Curve": [ { "time": 0, "value": 1, "inSlope": 0, "outSlope": -2 },
                                                     { "time": 1, "value": 0, "inSlope": -0.5, "outSlope": 0 } ],
                                        "m_PreInfinity": 0, "m_PostInfinity": 1 },
                "panLevelCustomCurve": { "m_Curve": [ { "time": 0, "value": 1, "inSlope": 0, "outSlope": 0 } ] }
            } } ] })",
                                   error);
        SetUp();
        ASSERT_TRUE(written) << error;
        ASSERT_EQ(Open(m_Written), kAssetFileOpened);
        std::vector<std::string> fields;
        AudioSource* source = ReadStored<AudioSource>(1, fields);
        EXPECT_EQ(fields, storedFields);
        EXPECT_TRUE(source->GetLoop());
        EXPECT_TRUE(source->GetPlayOnAwake());
        EXPECT_FLOAT_EQ(source->GetMinDistance(), 10.0f);
        EXPECT_FLOAT_EQ(source->GetMaxDistance(), 50.0f);
        EXPECT_EQ(source->GetRolloffMode(), kRolloffCustom);
        const AnimationCurve<float>& rolloff = source->GetCurve(kAudioSourceCurveRolloff);
        ASSERT_EQ(rolloff.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(rolloff.GetKey(0).outSlope, -2.0f);
        EXPECT_FLOAT_EQ(rolloff.GetKey(1).time, 1.0f);
        EXPECT_FLOAT_EQ(rolloff.GetKey(1).inSlope, -0.5f);
        EXPECT_EQ(rolloff.GetPreInfinity(), 0);
        EXPECT_EQ(rolloff.GetPostInfinity(), 1);
        const AnimationCurve<float>& blend = source->GetCurve(kAudioSourceCurveSpatialBlend);
        ASSERT_EQ(blend.GetKeyCount(), 1);
        EXPECT_FLOAT_EQ(blend.GetKey(0).value, 1.0f);
        // Curves not given keep what a fresh source stores.
        EXPECT_EQ(source->GetCurve(kAudioSourceCurveReverbZoneMix).GetKeyCount(), 1);
        CloseFile();
    }
}
} // namespace
