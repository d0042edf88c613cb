#include "Tools/DataWriter/WindDescription.h"

#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// The curve a path names, null for none.
float* FindCurve(SParams& p, const std::string& name)
{
    for (int r = 0; r < kWindOscillations; ++r)
        if (name == "Oscillation" + std::to_string(r))
            return p.m_afOscillations[r];
    const struct
    {
        const char* name;
        WindCurve* curve;
    } curves[] = {
        {"m_afGlobalDistance", &p.m_afGlobalDistance},
        {"m_afGlobalDirectionAdherence", &p.m_afGlobalDirectionAdherence},
        {"m_afFrondRippleDistance", &p.m_afFrondRippleDistance},
        {"BranchLevel1.m_afDistance", &p.BranchLevel1.m_afDistance},
        {"BranchLevel1.m_afDirectionAdherence", &p.BranchLevel1.m_afDirectionAdherence},
        {"BranchLevel1.m_afWhip", &p.BranchLevel1.m_afWhip},
        {"BranchLevel2.m_afDistance", &p.BranchLevel2.m_afDistance},
        {"BranchLevel2.m_afDirectionAdherence", &p.BranchLevel2.m_afDirectionAdherence},
        {"BranchLevel2.m_afWhip", &p.BranchLevel2.m_afWhip},
        {"LeafGroup1.m_afRippleDistance", &p.LeafGroup1.m_afRippleDistance},
        {"LeafGroup1.m_afTumbleFlip", &p.LeafGroup1.m_afTumbleFlip},
        {"LeafGroup1.m_afTumbleTwist", &p.LeafGroup1.m_afTumbleTwist},
        {"LeafGroup1.m_afTumbleDirectionAdherence", &p.LeafGroup1.m_afTumbleDirectionAdherence},
        {"LeafGroup1.m_afTwitchThrow", &p.LeafGroup1.m_afTwitchThrow},
        {"LeafGroup2.m_afRippleDistance", &p.LeafGroup2.m_afRippleDistance},
        {"LeafGroup2.m_afTumbleFlip", &p.LeafGroup2.m_afTumbleFlip},
        {"LeafGroup2.m_afTumbleTwist", &p.LeafGroup2.m_afTumbleTwist},
        {"LeafGroup2.m_afTumbleDirectionAdherence", &p.LeafGroup2.m_afTumbleDirectionAdherence},
        {"LeafGroup2.m_afTwitchThrow", &p.LeafGroup2.m_afTwitchThrow},
    };
    for (const auto& curve : curves)
        if (name == curve.name)
            return *curve.curve;
    return nullptr;
}

int FindOption(const char* name)
{
    for (int option = 0; option < SpeedTreeWindParameters::kOptionCount; ++option)
        if (std::strcmp(name, SpeedTreeWindParameters::kOptionNames[option]) == 0)
            return option;
    return -1;
}
} // namespace

bool DescribeWind(const rapidjson::Value& description, SpeedTreeWindAsset& asset, const std::string& path,
                  std::string& error)
{
    if (!CheckDescriptionMembers(description, kWindDescriptionKeys, path, error))
        return false;
    SpeedTreeWindParameters& stored = asset.m_Wind.m_Parameters;
    if (description.HasMember("curves")) {
        const rapidjson::Value& curves = description["curves"];
        if (!curves.IsObject())
            return DescriptionError(error, path, "curves: expected an object");
        for (const auto& member : curves.GetObject()) {
            const std::string name = member.name.GetString();
            float* curve = FindCurve(stored.m_sParams, name);
            if (!curve)
                return DescriptionError(error, path, "curves." + name + ": no such curve");
            const rapidjson::Value& samples = member.value;
            if (!samples.IsArray() || samples.Size() != kWindCurveSamples)
                return DescriptionError(error, path, "curves." + name + ": expected 10 numbers");
            for (int k = 0; k < kWindCurveSamples; ++k) {
                if (!samples[k].IsNumber())
                    return DescriptionError(error, path, "curves." + name + ": expected 10 numbers");
                curve[k] = static_cast<float>(samples[k].GetDouble());
            }
        }
    }
    if (description.HasMember("options")) {
        const rapidjson::Value& options = description["options"];
        if (!options.IsArray())
            return DescriptionError(error, path, "options: expected a list of option names");
        std::fill(std::begin(stored.m_abOptions), std::end(stored.m_abOptions), false);
        for (const rapidjson::Value& option : options.GetArray()) {
            const int index = option.IsString() ? FindOption(option.GetString()) : -1;
            if (index < 0)
                return DescriptionError(error, path, "options: expected option names");
            stored.m_abOptions[index] = true;
        }
    }
    return true;
}
