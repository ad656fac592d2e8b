"""The spaces whose impulse responses are generated: file names, frame counts,
trim gains and the mid-band decay each space is built for."""
from dataclasses import dataclass

SAMPLE_RATE = 48000
TRIM_OFFSET_DB = -22.0
DUMMY_FILE = "ir_dummy_bypass.flac"
DUMMY_FRAMES = 1024


@dataclass(frozen=True)
class Space:
    category: str
    name: str
    irl: str
    irr: str
    frames_l: int
    frames_r: int
    gain_l: float
    gain_r: float
    t30: float

    @property
    def bits(self):
        return 24 if self.name == "Kelvoria" else 16


SPACES = [
    Space("Home", "Basement", "ir_home_basement_414_L.flac", "ir_home_basement_414_R.flac",
          43200, 43200, 5.0, 5.0, 0.60),
    Space("Home", "Bathroom 1", "ir_home_bathroom_L_414TA_Cardioid.flac", "ir_home_bathroom_R_414TA_Cardioid.flac",
          43200, 43200, 6.0, 6.0, 0.60),
    Space("Home", "Bathroom 2", "ir_home_05_Bathroom_Hemma_MIC_L.flac", "ir_home_05_Bathroom_Hemma_MIC_R.flac",
          40345, 40349, -6.0, -6.0, 0.55),
    Space("Home", "Bathroom 3", "ir_home_05_Tolvern_Toilet_MIC_L.flac", "ir_home_05_Tolvern_Toilet_MIC_R.flac",
          47906, 47903, -4.0, -4.0, 0.70),
    Space("Home", "Bedroom 1", "ir_home_bedroom_L_414_Omni.flac", "ir_home_bedroom_R_414_Omni.flac",
          28800, 28800, 11.0, 8.0, 0.30),
    Space("Home", "Bedroom 2", "ir_home_03_Bedroom_Pelk_MIC_L.flac", "ir_home_03_Bedroom_Pelk_MIC_R.flac",
          39769, 39771, -2.0, -2.0, 0.42),
    Space("Home", "Kitchen", "ir_home_kitchen_414TA_ORTF_L.flac", "ir_home_kitchen_414TA_ORTF_R.flac",
          38400, 38400, 4.0, 6.0, 0.50),
    Space("Home", "Living Room 1", "ir_home_livingroom_414TA_L.flac", "ir_home_livingroom_414TA_R.flac",
          43200, 43200, 7.0, 7.0, 0.45),
    Space("Home", "Living Room 2", "ir_home_02_Living_Room_Pelk_MIC_L.flac", "ir_home_02_Living_Room_Pelk_MIC_R.flac",
          41792, 41792, 4.0, 4.0, 0.45),
    Space("Home", "Living Room 3", "ir_home_Home_Kitchen_01_Right_L.flac", "ir_home_Home_Kitchen_01_Left_R.flac",
          42514, 42585, 1.0, 1.0, 0.45),
    Space("Home", "Wardrobe", "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_L.flac",
          "ir_home_01_Lille_Lagret_Pa_Tolvern_MIC_R.flac", 28347, 28357, -4.0, -3.0, 0.18),
    Space("Public Places", "Airport", "ir_public_airport_L.flac", "ir_public_airport_R.flac",
          127317, 126819, -3.0, -3.0, 1.7),
    Space("Public Places", "Cathedral", "ir_public_church_L.flac", "ir_public_church_R.flac",
          137684, 139491, 0.0, 0.0, 2.7),
    Space("Public Places", "Cave", "ir_public_cave_L.flac", "ir_public_cave_R.flac",
          215622, 215560, -3.0, -3.0, 3.1),
    Space("Public Places", "Garage 1", "ir_public_02_Garage_Menu_MIC_L.flac", "ir_public_02_Garage_Menu_MIC_R.flac",
          133733, 133719, -3.0, -3.0, 2.0),
    Space("Public Places", "Garage 2", "ir_public_parking_15m_L.flac", "ir_public_parking_15m_R.flac",
          288000, 288000, 1.0, -2.0, 4.3),
    Space("Public Places", "Garage 3", "ir_public_parking_7m_L.flac", "ir_public_parking_7m_R.flac",
          264000, 264000, 3.0, 1.0, 4.0),
    Space("Public Places", "Public Bathroom", "ir_public_28_Big_Bathroom_180_degrees_MIC_L.flac",
          "ir_public_28_Big_Bathroom_180_degrees_MIC_R.flac", 78356, 78356, -5.0, -5.0, 1.2),
    Space("Public Places", "Kelvoria", "ir_public_kelvoria_L.flac", "ir_public_kelvoria_R.flac",
          788209, 787980, 2.0, 2.0, 10.5),
    Space("Vehicle", "Sedan", "ir_vehicle_sedan_414ORTF_L.flac", "ir_vehicle_sedan_414ORTF_R.flac",
          21600, 21600, 10.0, 10.0, 0.08),
    Space("Vehicle", "Van 1", "ir_vehicle_van_02_Front_L.flac", "ir_vehicle_van_02_Front_R.flac",
          22625, 22638, -2.0, 0.0, 0.18),
    Space("Vehicle", "Van 2", "ir_vehicle_van_01_Trunk_L.flac", "ir_vehicle_van_01_Trunk_R.flac",
          22662, 22643, -2.0, 1.0, 0.25),
    Space("Outdoor", "Near", "ir_outdoor_3m_414_L.flac", "ir_outdoor_3m_414_R.flac",
          31200, 31200, 12.0, 12.0, 0.35),
    Space("Outdoor", "Medium", "ir_outdoor_7m_414_L.flac", "ir_outdoor_7m_414_R.flac",
          43200, 43200, 9.0, 9.0, 0.5),
    Space("Outdoor", "Far", "ir_outdoor_15m_414_L.flac", "ir_outdoor_15m_414_R.flac",
          100800, 100800, 9.0, 9.0, 1.2),
    Space("Outdoor", "Between Buildings", "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Left_TA_eq.flac",
          "ir_outdoor_03_Outdoor_Between_Walls_Gamla_Kontor_Right_TA_eq.flac", 54792, 54792, 7.0, 7.0, 0.8),
    Space("Hallways & Stairs", "Hallway 1", "ir_hallways_14_Long_Hallway_Volume_Down_MIC_L.flac",
          "ir_hallways_14_Long_Hallway_Volume_Down_MIC_R.flac", 67661, 67661, -2.0, -2.0, 1.0),
    Space("Hallways & Stairs", "Hallway 2", "ir_hallways_24_Long_Wide_Hallway_MIC_L.flac",
          "ir_hallways_24_Long_Wide_Hallway_MIC_R.flac", 78919, 78919, 0.0, 0.0, 1.2),
    Space("Hallways & Stairs", "Hallway 3", "ir_hallways_02_Small_Hallway_Quadratic_Left.flac",
          "ir_hallways_02_Small_Hallway_Quadratic_Right.flac", 64129, 64087, 0.0, 1.0, 0.95),
    Space("Hallways & Stairs", "Hallway 4", "ir_hallways_22_Squared_Hallway_MIC_R_L.flac",
          "ir_hallways_22_Squared_Hallway_MIC_L_R.flac", 91278, 91278, -2.0, -2.0, 1.4),
    Space("Hallways & Stairs", "Stairway 1", "ir_hallways_Home_Hallway_02_Left.flac",
          "ir_hallways_Home_Hallway_02_Right.flac", 79753, 79793, -1.0, -1.0, 1.2),
    Space("Hallways & Stairs", "Stairway 2", "ir_hallways_32_Huge_Stairway_Wider_MIC_L.flac",
          "ir_hallways_32_Huge_Stairway_Wider_MIC_R.flac", 105483, 105483, -5.0, -5.0, 1.6),
    Space("School & Workplaces", "Classroom 1", "ir_school_work_05_Classroom_1_Like_MIC_L.flac",
          "ir_school_work_05_Classroom_1_Like_MIC_R.flac", 50990, 50990, -1.0, -1.0, 0.55),
    Space("School & Workplaces", "Classroom 2", "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_L.flac",
          "ir_school_work_11_Classroom_2_180_Degrees_speakers_MIC_R.flac", 46451, 46451, 0.0, 0.0, 0.50),
    Space("School & Workplaces", "Group Room", "ir_school_work_16_Grupperum_MIC_L.flac",
          "ir_school_work_16_Grupperum_MIC_R.flac", 41576, 41576, 1.0, 2.0, 0.45),
    Space("School & Workplaces", "Group Room Small", "ir_school_work_20_Lille_Grupperum_Lavere_MIC_L.flac",
          "ir_school_work_20_Lille_Grupperum_Lavere_MIC_R.flac", 45479, 45479, 1.0, 1.0, 0.50),
    Space("School & Workplaces", "Gym", "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_L.flac",
          "ir_school_work_03_Gym_Hall6m_speakers_10__to_microphones_MIC_R.flac", 139518, 139518, 1.0, 1.0, 2.1),
    Space("School & Workplaces", "Office 1", "ir_school_work_Office_01_Right_L.flac",
          "ir_school_work_Office_01_Left_R.flac", 46320, 46306, 10.0, 10.0, 0.50),
    Space("School & Workplaces", "Office 2", "ir_school_work_Office_13_Right_L.flac",
          "ir_school_work_Office_13_Left_R.flac", 46000, 46151, 3.0, 3.0, 0.50),
]
