// The language data the program ships: every key the windows look up is in
// English.ini, the template config.ini names English, and the build copies
// both where the programs find them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/jobs/LanguageCatalogue.h"
#include "app/jobs/LanguageKeys.h"
#include "app/jobs/ProfileFile.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

TEST(LanguageFiles, EnglishHoldsEveryKeyTheWindowsUse) {
  ProfileFile english;
  ASSERT_EQ(english.Load(test::SourcePath("languages/English.ini")), kSuccess);
  std::set<std::string, CaseInsensitiveLess> required;
  for (const language_keys::SectionKeys& section : language_keys::kRequiredKeys) {
    for (const char* key : section.keys) {
      const std::optional<std::string> text = english.GetString(section.section, key);
      EXPECT_TRUE(text && !text->empty()) << section.section << " " << key;
      required.insert(std::string(section.section) + "/" + key);
    }
  }
  // Nothing in the file that no window asks for, and no section cut short
  // by the read caps.
  for (const std::string& section : english.GetSectionNames()) {
    for (const ProfileEntry& entry : english.GetSection(section)) {
      EXPECT_TRUE(entry.hasValue) << entry.key;
      EXPECT_EQ(required.count(section + "/" + entry.key), 1u) << section << " " << entry.key;
      required.erase(section + "/" + entry.key);
    }
  }
  EXPECT_TRUE(required.empty()) << required.size() << " keys missing from section reads";
}

TEST(LanguageFiles, ShippedConfigNamesEnglish) {
  ProfileFile config;
  ASSERT_EQ(config.Load(test::SourcePath("languages/config.ini")), kSuccess);
  EXPECT_EQ(config.GetString("DefaultLanguage", "Default"), "English");
  const std::vector<ProfileEntry> languages = config.GetSection("Languages");
  ASSERT_FALSE(languages.empty());
  for (const ProfileEntry& language : languages) {
    EXPECT_TRUE(IsSafeLanguageName(language.key));
    EXPECT_TRUE(PathExists(test::SourcePath("languages/" + language.key + ".ini"))) << language.key;
  }
}

TEST(LanguageFiles, BuildCopiesThemWhereTheProgramsLook) {
  const std::string data = std::string(PICTORIX_BINARY_DIR) + "/share/pictorix";
  // Programs sit two folders below the build folder (src/cli, src/app).
  EXPECT_EQ(LanguageCatalogue::FindDataFolder(std::string(PICTORIX_BINARY_DIR) + "/src/cli"), data);
  test::TempDir settings;
  LanguageCatalogue catalogue(CataloguePaths{data, settings.Path()});
  EXPECT_EQ(catalogue.CurrentLanguage(), "English");
  EXPECT_EQ(catalogue.Text(language_keys::kMessages, language_keys::kMsgMainTitle), "Free Pictorix");
  EXPECT_EQ(catalogue.GetLanguages().front().name, "English");
}

}  // namespace
}  // namespace pictorix
