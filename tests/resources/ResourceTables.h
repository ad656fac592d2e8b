/*
 * Holds the catalogue that the resource tests check against: a table of 39 spaces, a table of 10
 * speakers, and two helpers that fetch an embedded file by its original name. ResourceTableTest
 * derives the expected file names from these rows. TrimFilesTest reads each row's trim XML through
 * xmlForFile and compares the values with the gains held here. Row order matters because other
 * tests define constants for table positions, such as 18 for Kelvoria and 15 for Garage 2.
 */
#pragma once

#include <BinaryData.h>

#include <juce_core/juce_core.h>

#include <array>

namespace ResourceTables
{

/** One space of the catalogue: its names, icon key, impulse-response files with their frame counts, and trim gains. */
struct Space
{
    // Category and name are joined with "_" into "trim_space_<category>_<name>.xml". Blanks and
    // "&" survive in the file name and are stripped only from the resource name.
    const char* category;
    const char* name;
    // This is an icon key without a size suffix; "_16.svg" and "_32.svg" are appended to it to
    // form the file names.
    const char* icon;
    // These are the complete file names of the left and right responses, and each must be
    // embedded.
    const char* irl;
    const char* irr;
    // Frame counts are kept per channel, and left and right may differ by a few frames; Bathroom
    // 2, for example, has 40345 and 40349.
    int irlFrames;
    int irrFrames;
    // These must equal the GainL and GainR values in the space's trim file after they are snapped
    // to the -20..20 range in steps of 0.1.
    float gainL;
    float gainR;
};

// The declared size must change together with the rows. Extra rows fail to compile, while missing
// rows leave zero-initialised entries with null pointers. The first 11 rows are the Home category.
// Kelvoria, at index 18, has the longest response at 788209 frames.
inline constexpr std::array<Space, 39> spaces { {
    { "Home", "Basement", "icon_space_basement", "ir_home_basement_414_L.flac", "ir_home_basement_414_R.flac", 43200, 43200, 5.0f, 5.0f },
    { "Home", "Bathroom 1", "icon_space_bathroom", "ir_home_bathroom_L_414TA_Cardioid.flac", "ir_home_bathroom_R_414TA_Cardioid.flac", 43200, 43200, 6.0f, 6.0f },
    { "Home", "Bathroom 2", "icon_space_bathroom", "ir_home_05_Bathroom_Hemma_MIC_L.flac", "ir_home_05_Bathroom_Hemma_MIC_R.flac", 40345, 40349, -6.0f, -6.0f },
    { "Home", "Bathroom 3", "icon_space_bathroom", "ir_home_05_Tolvern_Toilet_MIC_L.flac", "ir_home_05_Tolvern_Toilet_MIC_R.flac", 47906, 47903, -4.0f, -4.0f },
    { "Home", "Bedroom 1", "icon_space_bedroom", "ir_home_bedroom_L_414_Omni.flac", "ir_home_bedroom_R_414_Omni.flac", 28800, 28800, 11.0f, 8.0f },
    { "Home", "Bedroom 2", "icon_space_bedroom", "ir_home_03_Bedroom_Pelk_MIC_L.flac", "ir_home_03_Bedroom_Pelk_MIC_R.flac", 39769, 39771, -2.0f, -2.0f },
    { "Home", "Kitchen", "icon_space_kitchen", "ir_home_kitchen_414TA_ORTF_L.flac", "ir_home_kitchen_414TA_ORTF_R.flac", 38400, 38400, 4.0f, 6.0f },
    { "Home", "Living Room 1", "icon_space_livingroom", "ir_home_livingroom_414TA_L.flac", "ir_home_livingroom_414TA_R.flac", 43200, 43200, 7.0f, 7.0f },
    { "Home", "Living Room 2", "icon_space_livingroom", "ir_home_02_Living_Room_Pelk_MIC_L.flac", "ir_home_02_Living_Room_Pelk_MIC_R.flac", 41792, 41792, 4.0f, 4.0f },
    { "Home", "Living Room 3", "icon_space_livingroom", "ir_home_Home_Kitchen_01_Right_L.flac", "ir_home_Home_Kitchen_01_Left_R.flac", 42514, 42585, 1.0f, 1.0f },
    { "Home", "Wardrobe", "icon_space_basement", "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_L.flac", "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_R.flac", 28347, 28357, -4.0f, -3.0f },
    { "Public Places", "Airport", "icon_space_airport", "ir_public_airport_L.flac", "ir_public_airport_R.flac", 127317, 126819, -3.0f, -3.0f },
    { "Public Places", "Cathedral", "icon_space_cathedral", "ir_public_church_L.flac", "ir_public_church_R.flac", 137684, 139491, 0.0f, 0.0f },
    { "Public Places", "Cave", "icon_space_cave", "ir_public_cave_L.flac", "ir_public_cave_R.flac", 215622, 215560, -3.0f, -3.0f },
    { "Public Places", "Garage 1", "icon_space_parkinggarage", "ir_public_02_Garage_Menu_MIC_L.flac", "ir_public_02_Garage_Menu_MIC_R.flac", 133733, 133719, -3.0f, -3.0f },
    { "Public Places", "Garage 2", "icon_space_parkinggarage", "ir_public_parking_15m_L.flac", "ir_public_parking_15m_R.flac", 288000, 288000, 1.0f, -2.0f },
    { "Public Places", "Garage 3", "icon_space_parkinggarage", "ir_public_parking_7m_L.flac", "ir_public_parking_7m_R.flac", 264000, 264000, 3.0f, 1.0f },
    { "Public Places", "Public Bathroom", "icon_space_bathroom", "ir_public_28_Big_Bathroom_180_degrees_MIC_L.flac", "ir_public_28_Big_Bathroom_180_degrees_MIC_R.flac", 78356, 78356, -5.0f, -5.0f },
    { "Public Places", "Kelvoria", "icon_space_kelvoria", "ir_public_kelvoria_L.flac", "ir_public_kelvoria_R.flac", 788209, 787980, 2.0f, 2.0f },
    { "Vehicle", "Sedan", "icon_space_car", "ir_vehicle_sedan_414ORTF_L.flac", "ir_vehicle_sedan_414ORTF_R.flac", 21600, 21600, 10.0f, 10.0f },
    { "Vehicle", "Van 1", "icon_space_van", "ir_vehicle_van_02_Front_L.flac", "ir_vehicle_van_02_Front_R.flac", 22625, 22638, -2.0f, 0.0f },
    { "Vehicle", "Van 2", "icon_space_van", "ir_vehicle_van_01_Trunk_L.flac", "ir_vehicle_van_01_Trunk_R.flac", 22662, 22643, -2.0f, 1.0f },
    { "Outdoor", "Near", "icon_space_near", "ir_outdoor_3m_414_L.flac", "ir_outdoor_3m_414_R.flac", 31200, 31200, 12.0f, 12.0f },
    { "Outdoor", "Medium", "icon_space_medium", "ir_outdoor_7m_414_L.flac", "ir_outdoor_7m_414_R.flac", 43200, 43200, 9.0f, 9.0f },
    { "Outdoor", "Far", "icon_space_far", "ir_outdoor_15m_414_L.flac", "ir_outdoor_15m_414_R.flac", 100800, 100800, 9.0f, 9.0f },
    { "Outdoor", "Between Buildings", "icon_space_far", "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Left_TA_eq.flac", "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Right_TA_eq.flac", 54792, 54792, 7.0f, 7.0f },
    { "Hallways & Stairs", "Hallway 1", "icon_space_stairway", "ir_hallways_14_Long_Hallway_Volume_Down_MIC_L.flac", "ir_hallways_14_Long_Hallway_Volume_Down_MIC_R.flac", 67661, 67661, -2.0f, -2.0f },
    { "Hallways & Stairs", "Hallway 2", "icon_space_stairway", "ir_hallways_24_Long_Wide_Hallway_MIC_L.flac", "ir_hallways_24_Long_Wide_Hallway_MIC_R.flac", 78919, 78919, 0.0f, 0.0f },
    { "Hallways & Stairs", "Hallway 3", "icon_space_stairway", "ir_hallways_02_Small_Hallway_Quadratic_Left.flac", "ir_hallways_02_Small_Hallway_Quadratic_Right.flac", 64129, 64087, 0.0f, 1.0f },
    { "Hallways & Stairs", "Hallway 4", "icon_space_stairway", "ir_hallways_22_Squared_Hallway_MIC_R_L.flac", "ir_hallways_22_Squared_Hallway_MIC_L_R.flac", 91278, 91278, -2.0f, -2.0f },
    { "Hallways & Stairs", "Stairway 1", "icon_space_stairway", "ir_hallways_Home_Hallway_02_Left.flac", "ir_hallways_Home_Hallway_02_Right.flac", 79753, 79793, -1.0f, -1.0f },
    { "Hallways & Stairs", "Stairway 2", "icon_space_stairway", "ir_hallways_32_Huge_Stairway_Wider_MIC_L.flac", "ir_hallways_32_Huge_Stairway_Wider_MIC_R.flac", 105483, 105483, -5.0f, -5.0f },
    { "School & Workplaces", "Classroom 1", "icon_space_classroom", "ir_school_work_05_Classroom_1_Like_MIC_L.flac", "ir_school_work_05_Classroom_1_Like_MIC_R.flac", 50990, 50990, -1.0f, -1.0f },
    { "School & Workplaces", "Classroom 2", "icon_space_classroom", "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_L.flac", "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_R.flac", 46451, 46451, 0.0f, 0.0f },
    { "School & Workplaces", "Group Room", "icon_space_classroom", "ir_school_work_16_Grupperum_MIC_L.flac", "ir_school_work_16_Grupperum_MIC_R.flac", 41576, 41576, 1.0f, 2.0f },
    { "School & Workplaces", "Group Room Small", "icon_space_classroom", "ir_school_work_20_Lille_Grupperum_Lavere_MIC_L.flac", "ir_school_work_20_Lille_Grupperum_Lavere_MIC_R.flac", 45479, 45479, 1.0f, 1.0f },
    { "School & Workplaces", "Gym", "icon_space_stairway", "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_L.flac", "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_R.flac", 139518, 139518, 1.0f, 1.0f },
    { "School & Workplaces", "Office 1", "icon_space_office", "ir_school_work_Office_01_Right_L.flac", "ir_school_work_Office_01_Left_R.flac", 46320, 46306, 10.0f, 10.0f },
    { "School & Workplaces", "Office 2", "icon_space_office", "ir_school_work_Office_13_Right_L.flac", "ir_school_work_Office_13_Left_R.flac", 46000, 46151, 3.0f, 3.0f },
} };

// A speaker's name forms "trim_sources_<name>.xml", and its icon key expands into two sizes in the
// same way as a space's key.
struct Speaker
{
    const char* category;
    const char* name;
    const char* icon;
};

// TrimFilesTest requires its summary to have one row per entry here, and the threading test picks
// Speaker values from 0 to 9.
inline constexpr std::array<Speaker, 10> speakers { {
    { "SMALL", "In-ear earbuds", "icon_source_earbuds" },
    { "SMALL", "Phone ear speaker", "icon_source_phone" },
    { "SMALL", "Phone loudspeaker", "icon_source_phonespeaker" },
    { "SMALL", "Walkie Talkie", "icon_source_walkietalkie" },
    { "MEDIUM", "Radio", "icon_source_radio" },
    { "MEDIUM", "TV", "icon_source_tv" },
    { "MEDIUM", "Laptop", "icon_source_laptop" },
    { "MEDIUM", "Boombox", "icon_source_boombox" },
    { "LARGE", "Announcement speaker", "icon_source_announcementspeaker" },
    { "LARGE", "Megaphone", "icon_source_megaphone" },
} };

/** The embedded bytes of a file, found through the file-name table as the trim sets find theirs. */
inline juce::MemoryBlock resourceForFile (const juce::String& fileName)
{
    // originalFilenames and namedResourceList are parallel arrays, so the same index pairs a file
    // name with its resource name. The comparison is exact and case-sensitive.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == BinaryData::originalFilenames[i])
        {
            int size = 0;

            // If the lookup returns null, the scan continues instead of returning.
            if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
                return { data, (size_t) size };
        }
    }

    // An unknown name gives an empty block rather than an error.
    return {};
}

// juce::parseXML returns nullptr on empty or malformed text. A missing file therefore reaches
// TrimFile as a null element, which leaves its tag and values empty.
inline std::unique_ptr<juce::XmlElement> xmlForFile (const juce::String& fileName)
{
    // toString reads the bytes as UTF-8 text.
    return juce::parseXML (resourceForFile (fileName).toString());
}

} // namespace ResourceTables
