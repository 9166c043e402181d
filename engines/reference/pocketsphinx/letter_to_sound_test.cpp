#include "letter_to_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

namespace vokt::reference::pocketsphinx {
namespace {

// Phones as the cases write them, separated by blanks.
Pronunciation phones(const std::string& text) {
    std::istringstream in(text);
    Pronunciation out;
    for (std::string phone; in >> phone;) out.push_back(phone);
    return out;
}

struct MappingCase {
    const char* espeak;
    std::optional<std::string> phones;  // separated by blanks
};

class ReferenceModelPhonesTest : public testing::TestWithParam<MappingCase> {};

TEST_P(ReferenceModelPhonesTest, MapsEspeakPhonemesOntoTheModelsPhones) {
    const std::optional<Pronunciation> expected =
        GetParam().phones ? std::optional<Pronunciation>(phones(*GetParam().phones)) : std::nullopt;
    EXPECT_EQ(modelPhones(GetParam().espeak), expected) << GetParam().espeak;
}

INSTANTIATE_TEST_SUITE_P(ReferenceLetterToSound, ReferenceModelPhonesTest,
                         testing::Values(
                             // Stress marks go; diphthongs and affricates are one phone each.
                             MappingCase{"d_'a_S_w_U_d", "D AE SH W UH D"}, MappingCase{"dZ_'V_m_p_z", "JH AH M P Z"},
                             MappingCase{"h_@_l_'oU", "HH AH L OW"}, MappingCase{"tS_'aI_n_,i:_z", "CH AY N IY Z"},
                             // r-coloured vowels and syllabic consonants are two phones.
                             MappingCase{"f_'o@_t#_i", "F AO R T IY"}, MappingCase{"b_'0_t_@L", "B AA T AH L"},
                             // Words of one clause are joined; marks alone and pauses vanish.
                             MappingCase{"n_'u:_j_E_n s_'I2_v_,O:_n", "N UW Y EH N S IH V AO N"},
                             MappingCase{"'_a_:_n", "AE N"},
                             // Another language's rules, an unknown phoneme, or nothing at all.
                             MappingCase{"(fr)b_o~_Z_u_R(en)", std::nullopt}, MappingCase{"q_X_@", std::nullopt},
                             MappingCase{"", std::nullopt}, MappingCase{"'_,", std::nullopt}));

TEST(ReferenceLetterToSound, OnlyLatinWordsAreRead) {
    for (const char* word : {"dashwood", "o'brien", "zoë", "niño", "łódź", "42"})
        EXPECT_TRUE(isLatinWord(word)) << word;
    for (const char* word : {"собака", "中文", "λόγος", "2×3", "", "'"}) EXPECT_FALSE(isLatinWord(word)) << word;
}

// espeak-ng itself: a name the dictionary lacks, and words it cannot read.
TEST(ReferenceLetterToSound, ReadsNamesFromTheirSpelling) {
    EXPECT_EQ(letterToSound("dashwood"), phones("D AE SH W UH D"));
    const std::optional<Pronunciation> name = letterToSound("siobhan");
    ASSERT_TRUE(name);
    EXPECT_NE(std::find(name->begin(), name->end(), "V"), name->end());
    EXPECT_EQ(letterToSound("собака"), std::nullopt);
    EXPECT_EQ(letterToSound("中文"), std::nullopt);
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
