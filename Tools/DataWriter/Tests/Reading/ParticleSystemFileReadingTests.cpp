#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace particle_system_file_reading_tests {

// Particle systems described by their "particleSystem" member and loaded by the player from the written file, and
// a system whose stored data a fixture cuts short.
namespace {
constexpr int64_t kSystemPath = 2;

std::string Description(bool bigEndian, bool typeTrees, const std::string& system, const std::string& more = "")
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "ParticleSystem", "particleSystem": )" +
           system + more + " } ] }";
}

// Every value differs from the one a new system starts with, so a value the reader drops shows.
const char* const kSpray = R"({ "lengthInSec": 2, "looping": false, "randomSeed": 7, "prewarm": true,
    "playOnAwake": false,
    "initial": { "startLifetime": 1.2, "startSpeed": 3, "startSize": 0.15, "gravityModifier": 1,
                 "maxParticles": 250 },
    "emission": { "enabled": false, "rate": 40 }, "shape": { "enabled": false },
    "velocity": { "enabled": true, "x": 1, "y": -2, "z": 3, "inWorldSpace": true },
    "force": { "enabled": true, "x": 0.5, "y": -9.81, "z": 2, "inWorldSpace": true, "randomizePerFrame": true },
    "clampVelocity": { "enabled": true, "magnitude": 4, "x": 2, "y": 3, "z": 5, "separateAxis": true,
                       "inWorldSpace": true, "dampen": 0.25 } })";

class ParticleSystemFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterParticlesClassCallbacks(); }

    // The written file's bytes are left in `bytes`.
    ParticleSystem* WriteAndLoad(const std::string& description, const char* file, std::vector<uint8_t>& bytes)
    {
        std::string error;
        EXPECT_TRUE(Write(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        EXPECT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file)), 0);
        return Load<ParticleSystem>(file, kSystemPath);
    }

    ParticleSystem* WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        return WriteAndLoad(description, file, bytes);
    }

    // The system's stored data as its row in the opened file places it.
    std::vector<uint8_t> StoredSystem(const char* file, const std::vector<uint8_t>& bytes)
    {
        AssetFile* opened = m_Manager->FileForPath(EngineString(file));
        const SerializedObjectEntry* row = opened ? opened->FindObject(kSystemPath) : nullptr;
        if (!row || uint64_t(row->byteStart) + row->byteSize > bytes.size()) {
            ADD_FAILURE() << file << " holds no row for the system within its bytes";
            return {};
        }
        return {bytes.begin() + row->byteStart, bytes.begin() + row->byteStart + row->byteSize};
    }
};

TEST_F(ParticleSystemFileReading, SettingsReadBackInEveryFileMode)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            const std::string file =
                std::string(bigEndian ? "big" : "little") + (typeTrees ? "-trees" : "") + ".assets";
            SCOPED_TRACE(file);
            ParticleSystem* system = WriteAndLoad(Description(bigEndian, typeTrees, kSpray), file.c_str());
            ASSERT_NE(system, nullptr);
            EXPECT_FLOAT_EQ(system->GetDuration(), 2.0f);
            EXPECT_FALSE(system->GetLoop());
            EXPECT_EQ(system->GetRandomSeed(), 7u);
            EXPECT_TRUE(system->GetSettings().prewarm);
            EXPECT_FALSE(system->GetPlayOnAwake());
            EXPECT_FLOAT_EQ(system->GetStartLifetime(), 1.2f);
            EXPECT_FLOAT_EQ(system->GetStartSpeed(), 3.0f);
            EXPECT_FLOAT_EQ(system->GetStartSize(), 0.15f);
            EXPECT_FLOAT_EQ(system->GetGravityModifier(), 1.0f);
            EXPECT_EQ(system->GetMaxParticles(), 250);
            EXPECT_FALSE(system->GetEnableEmission());
            EXPECT_FLOAT_EQ(system->GetEmissionRate(), 40.0f);
            EXPECT_FALSE(system->GetShapeModule().enabled);
            const VelocityModule& velocity = system->GetVelocityModule();
            EXPECT_TRUE(velocity.enabled && velocity.inWorldSpace);
            EXPECT_EQ(Vector3f(1, -2, 3), Vector3f(velocity.x.scalar, velocity.y.scalar, velocity.z.scalar));
            const ForceModule& force = system->GetForceModule();
            EXPECT_TRUE(force.enabled && force.inWorldSpace && force.randomizePerFrame);
            EXPECT_EQ(Vector3f(0.5f, -9.81f, 2), Vector3f(force.x.scalar, force.y.scalar, force.z.scalar));
            const ClampVelocityModule& clamp = system->GetClampVelocityModule();
            EXPECT_TRUE(clamp.enabled && clamp.separateAxis && clamp.inWorldSpace);
            EXPECT_EQ(4.0f, clamp.magnitude.scalar);
            EXPECT_EQ(Vector3f(2, 3, 5), Vector3f(clamp.x.scalar, clamp.y.scalar, clamp.z.scalar));
            EXPECT_EQ(0.25f, clamp.dampen);
        }
    }
}

// The data ends where the emission rate would start: the reader refuses the file for reading past the object.
// The cut keeps the uncut data up to the named field, and a cut at a later field keeps more of it.
TEST_F(ParticleSystemFileReading, CutDataEndsInsideTheNamedModule)
{
    std::vector<uint8_t> wholeFile;
    ASSERT_NE(WriteAndLoad(Description(false, true, kSpray), "whole.assets", wholeFile), nullptr);
    const std::vector<uint8_t> whole = StoredSystem("whole.assets", wholeFile);

    ReportCapture capture;
    std::vector<uint8_t> cutFile;
    WriteAndLoad(Description(false, true, kSpray, R"(, "cutAt": "EmissionModule.rate")"), "cut.assets", cutFile);
    const std::string reported = capture.Finish();
    EXPECT_NE(reported.find("cut.assets' is corrupted"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Position out of bounds"), std::string::npos) << reported;

    const std::vector<uint8_t> cut = StoredSystem("cut.assets", cutFile);

    ReportCapture laterCapture;
    std::vector<uint8_t> laterCutFile;
    WriteAndLoad(Description(false, true, kSpray, R"(, "cutAt": "EmissionModule.m_BurstCount")"), "later-cut.assets",
                 laterCutFile);
    const std::string laterReported = laterCapture.Finish();
    EXPECT_NE(laterReported.find("later-cut.assets' is corrupted"), std::string::npos) << laterReported;
    const std::vector<uint8_t> laterCut = StoredSystem("later-cut.assets", laterCutFile);

    ASSERT_FALSE(cut.empty());
    ASSERT_LT(cut.size(), laterCut.size());
    ASSERT_LT(laterCut.size(), whole.size());
    for (const std::vector<uint8_t>* kept : {&cut, &laterCut})
        EXPECT_TRUE(std::equal(kept->begin(), kept->end(), whole.begin())) << "the kept data differs from the uncut";
}

TEST_F(ParticleSystemFileReading, BadMembersAreRefusedWithTheirPath)
{
    struct Case
    {
        std::string description;
        const char* error;
    };
    const Case cases[] = {
        {Description(false, true, R"({ "duration": 1 })"), "objects[0].particleSystem.unknown member \"duration\""},
        {Description(false, true, R"({ "initial": { "startColor": 1 } })"),
         "objects[0].particleSystem.initial.unknown member \"startColor\""},
        {Description(false, true, R"({ "shape": true })"), "objects[0].particleSystem.shape: expected an object"},
        {Description(false, true, R"({ "lengthInSec": "2" })"),
         "objects[0].particleSystem.lengthInSec: expected a finite number"},
        {Description(false, true, R"({ "emission": { "rate": 1e300 } })"),
         "objects[0].particleSystem.emission.rate: expected a finite number"},
        {Description(false, true, R"({ "looping": 1 })"), "objects[0].particleSystem.looping: expected true or false"},
        {Description(false, true, R"({ "randomSeed": -1 })"),
         "objects[0].particleSystem.randomSeed: expected an integer from 0 to 4294967295"},
        // Both the member and the stored field, or a structure on its way given as something else.
        {R"({ "objects": [ { "pathID": 1, "class": "ParticleSystem",
                             "fields": { "InitialModule": { "startSize": { "scalar": 2 } } },
                             "particleSystem": { "initial": { "startSize": 1 } } } ] })",
         "objects[0].particleSystem.initial.startSize: InitialModule.startSize.scalar is also given in fields"},
        {R"({ "objects": [ { "pathID": 1, "class": "ParticleSystem", "fields": { "ShapeModule": 3 },
                             "particleSystem": { "shape": { "enabled": false } } } ] })",
         "objects[0].particleSystem.shape.enabled: ShapeModule.enabled is also given in fields"},
        {R"({ "objects": [ { "pathID": 1, "class": "Avatar", "particleSystem": {} } ] })",
         "objects[0].particleSystem: only a \"ParticleSystem\" has one"},
        {Description(false, true, kSpray, R"(, "cutAt": "EmissionModule.nothing")"),
         "objects[0].cutAt: \"EmissionModule.nothing\" names no stored field"},
        {Description(true, true, kSpray, R"(, "cutAt": "EmissionModule.rate")"),
         "objects[0].cutAt: only the data of a little-endian file's non-script object in its own layout can be cut"},
        // A cut that would be left out quietly is refused.
        {Description(false, true, kSpray, R"(, "cutAt": "")"), "objects[0].cutAt: expected the name of a stored field"},
        {R"({ "objects": [ { "pathID": 1, "class": "ParticleSystem", "cutAt": "EmissionModule.rate" } ] })",
         "objects[0].cutAt: only an object whose fields are described can be cut"},
        {Description(false, true, R"({ "clampVelocity": { "dampen": "1" } })"),
         "objects[0].particleSystem.clampVelocity.dampen: expected a finite number"},
        {Description(false, true, R"({ "force": { "w": 1 } })"),
         "objects[0].particleSystem.force.unknown member \"w\""},
        {Description(false, true, R"({ "emission": { "burstCount": 300 } })"),
         "objects[0].particleSystem.emission.burstCount: expected an integer from 0 to 255"},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(test.description, bytes, error)) << test.error;
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}
} // namespace

} // namespace particle_system_file_reading_tests
