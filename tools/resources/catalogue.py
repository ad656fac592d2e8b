"""The sound catalogue's items and the XML text form shared by the data generators.

Both lists are in catalogue order: categories as they appear, items in each
category as they appear. The flattened index of an item is its position over
all categories.
"""

# (category, [(space name, icon key, IRL file, IRR file), ...])
SPACES = [
    ("Home", [
        ("Basement", "icon_space_basement",
         "ir_home_basement_414_L.flac",
         "ir_home_basement_414_R.flac"),
        ("Bathroom 1", "icon_space_bathroom",
         "ir_home_bathroom_L_414TA_Cardioid.flac",
         "ir_home_bathroom_R_414TA_Cardioid.flac"),
        ("Bathroom 2", "icon_space_bathroom",
         "ir_home_05_Bathroom_Hemma_MIC_L.flac",
         "ir_home_05_Bathroom_Hemma_MIC_R.flac"),
        ("Bathroom 3", "icon_space_bathroom",
         "ir_home_05_Tolvern_Toilet_MIC_L.flac",
         "ir_home_05_Tolvern_Toilet_MIC_R.flac"),
        ("Bedroom 1", "icon_space_bedroom",
         "ir_home_bedroom_L_414_Omni.flac",
         "ir_home_bedroom_R_414_Omni.flac"),
        ("Bedroom 2", "icon_space_bedroom",
         "ir_home_03_Bedroom_Pelk_MIC_L.flac",
         "ir_home_03_Bedroom_Pelk_MIC_R.flac"),
        ("Kitchen", "icon_space_kitchen",
         "ir_home_kitchen_414TA_ORTF_L.flac",
         "ir_home_kitchen_414TA_ORTF_R.flac"),
        ("Living Room 1", "icon_space_livingroom",
         "ir_home_livingroom_414TA_L.flac",
         "ir_home_livingroom_414TA_R.flac"),
        ("Living Room 2", "icon_space_livingroom",
         "ir_home_02_Living_Room_Pelk_MIC_L.flac",
         "ir_home_02_Living_Room_Pelk_MIC_R.flac"),
        ("Living Room 3", "icon_space_livingroom",
         "ir_home_Home_Kitchen_01_Right_L.flac",
         "ir_home_Home_Kitchen_01_Left_R.flac"),
        ("Wardrobe", "icon_space_basement",
         "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_L.flac",
         "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_R.flac"),
    ]),
    ("Public Places", [
        ("Airport", "icon_space_airport",
         "ir_public_airport_L.flac",
         "ir_public_airport_R.flac"),
        ("Cathedral", "icon_space_cathedral",
         "ir_public_church_L.flac",
         "ir_public_church_R.flac"),
        ("Cave", "icon_space_cave",
         "ir_public_cave_L.flac",
         "ir_public_cave_R.flac"),
        ("Garage 1", "icon_space_parkinggarage",
         "ir_public_02_Garage_Menu_MIC_L.flac",
         "ir_public_02_Garage_Menu_MIC_R.flac"),
        ("Garage 2", "icon_space_parkinggarage",
         "ir_public_parking_15m_L.flac",
         "ir_public_parking_15m_R.flac"),
        ("Garage 3", "icon_space_parkinggarage",
         "ir_public_parking_7m_L.flac",
         "ir_public_parking_7m_R.flac"),
        ("Public Bathroom", "icon_space_bathroom",
         "ir_public_28_Big_Bathroom_180_degrees_MIC_L.flac",
         "ir_public_28_Big_Bathroom_180_degrees_MIC_R.flac"),
        ("Kelvoria", "icon_space_kelvoria",
         "ir_public_kelvoria_L.flac",
         "ir_public_kelvoria_R.flac"),
    ]),
    ("Vehicle", [
        ("Sedan", "icon_space_car",
         "ir_vehicle_sedan_414ORTF_L.flac",
         "ir_vehicle_sedan_414ORTF_R.flac"),
        ("Van 1", "icon_space_van",
         "ir_vehicle_van_02_Front_L.flac",
         "ir_vehicle_van_02_Front_R.flac"),
        ("Van 2", "icon_space_van",
         "ir_vehicle_van_01_Trunk_L.flac",
         "ir_vehicle_van_01_Trunk_R.flac"),
    ]),
    ("Outdoor", [
        ("Near", "icon_space_near",
         "ir_outdoor_3m_414_L.flac",
         "ir_outdoor_3m_414_R.flac"),
        ("Medium", "icon_space_medium",
         "ir_outdoor_7m_414_L.flac",
         "ir_outdoor_7m_414_R.flac"),
        ("Far", "icon_space_far",
         "ir_outdoor_15m_414_L.flac",
         "ir_outdoor_15m_414_R.flac"),
        ("Between Buildings", "icon_space_far",
         "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Left_TA_eq.flac",
         "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Right_TA_eq.flac"),
    ]),
    ("Hallways & Stairs", [
        ("Hallway 1", "icon_space_stairway",
         "ir_hallways_14_Long_Hallway_Volume_Down_MIC_L.flac",
         "ir_hallways_14_Long_Hallway_Volume_Down_MIC_R.flac"),
        ("Hallway 2", "icon_space_stairway",
         "ir_hallways_24_Long_Wide_Hallway_MIC_L.flac",
         "ir_hallways_24_Long_Wide_Hallway_MIC_R.flac"),
        ("Hallway 3", "icon_space_stairway",
         "ir_hallways_02_Small_Hallway_Quadratic_Left.flac",
         "ir_hallways_02_Small_Hallway_Quadratic_Right.flac"),
        ("Hallway 4", "icon_space_stairway",
         "ir_hallways_22_Squared_Hallway_MIC_R_L.flac",
         "ir_hallways_22_Squared_Hallway_MIC_L_R.flac"),
        ("Stairway 1", "icon_space_stairway",
         "ir_hallways_Home_Hallway_02_Left.flac",
         "ir_hallways_Home_Hallway_02_Right.flac"),
        ("Stairway 2", "icon_space_stairway",
         "ir_hallways_32_Huge_Stairway_Wider_MIC_L.flac",
         "ir_hallways_32_Huge_Stairway_Wider_MIC_R.flac"),
    ]),
    ("School & Workplaces", [
        ("Classroom 1", "icon_space_classroom",
         "ir_school_work_05_Classroom_1_Like_MIC_L.flac",
         "ir_school_work_05_Classroom_1_Like_MIC_R.flac"),
        ("Classroom 2", "icon_space_classroom",
         "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_L.flac",
         "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_R.flac"),
        ("Group Room", "icon_space_classroom",
         "ir_school_work_16_Grupperum_MIC_L.flac",
         "ir_school_work_16_Grupperum_MIC_R.flac"),
        ("Group Room Small", "icon_space_classroom",
         "ir_school_work_20_Lille_Grupperum_Lavere_MIC_L.flac",
         "ir_school_work_20_Lille_Grupperum_Lavere_MIC_R.flac"),
        ("Gym", "icon_space_stairway",
         "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_L.flac",
         "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_R.flac"),
        ("Office 1", "icon_space_office",
         "ir_school_work_Office_01_Right_L.flac",
         "ir_school_work_Office_01_Left_R.flac"),
        ("Office 2", "icon_space_office",
         "ir_school_work_Office_13_Right_L.flac",
         "ir_school_work_Office_13_Left_R.flac"),
    ]),
]

# (category, [(speaker name, icon key), ...])
SPEAKERS = [
    ("SMALL", [
        ("In-ear earbuds", "icon_source_earbuds"),
        ("Phone ear speaker", "icon_source_phone"),
        ("Phone loudspeaker", "icon_source_phonespeaker"),
        ("Walkie Talkie", "icon_source_walkietalkie"),
    ]),
    ("MEDIUM", [
        ("Radio", "icon_source_radio"),
        ("TV", "icon_source_tv"),
        ("Laptop", "icon_source_laptop"),
        ("Boombox", "icon_source_boombox"),
    ]),
    ("LARGE", [
        ("Announcement speaker", "icon_source_announcementspeaker"),
        ("Megaphone", "icon_source_megaphone"),
    ]),
]

XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

_ESCAPES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;"}


def escape(text):
    """Escapes text for use inside a double-quoted attribute value."""
    return "".join(_ESCAPES.get(c, c) for c in text)


def attributes(pairs):
    return " ".join(f'{name}="{escape(value)}"' for name, value in pairs)


def write_lines(path, lines):
    """Writes ASCII text with CRLF after every line, the last one included."""
    path.write_bytes("".join(line + "\r\n" for line in lines).encode("ascii"))
