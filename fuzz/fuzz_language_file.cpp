// The input as a profile file: read as a config.ini and as a language file
// (every section), then the language setting written into a copy of it and
// read back. Checks that the write changes nothing but that one setting.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/jobs/LanguageCatalogue.h"
#include "app/jobs/ProfileFile.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/TextCodec.h"

using namespace pictorix;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsValidUtf8(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

// Reads everything a language file offers, as the catalogue does.
void ReadAllSections(const ProfileFile& profile) {
  for (const std::string& section : profile.GetSectionNames()) {
    Check(IsValidUtf8(section));
    for (const ProfileEntry& entry : profile.GetSection(section)) {
      Check(!entry.key.empty() && IsValidUtf8(entry.key) && IsValidUtf8(entry.value));
      Check(entry.hasValue || entry.value.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CataloguePaths paths = [] {
    const CataloguePaths made{fuzz::WorkFolder() + "/language-data", fuzz::WorkFolder() + "/language-settings"};
    EnsureDirectory(made.dataFolder + "/Languages");
    EnsureDirectory(made.settingsFolder);
    return made;
  }();
  const std::string input = fuzz::WriteInput("language-data/config.ini", data, size);
  fuzz::WriteInput("language-data/Languages/English.ini", data, size);
  const std::string userConfig = paths.settingsFolder + "/config.ini";
  RemoveFile(userConfig);

  ProfileFile profile;
  Check(profile.Load(input) == kSuccess);
  ReadAllSections(profile);
  profile.GetString("DefaultLanguage", "Default");

  // The catalogue copies the input to the user's config.ini, takes its
  // language (never a name outside Languages/) and, for "English", reads
  // the input again as the language file.
  LanguageCatalogue catalogue(paths);
  Check(IsSafeLanguageName(catalogue.CurrentLanguage()));
  catalogue.GetLanguages();
  catalogue.Section("Messages");
  catalogue.Text("Messages", "MSG0101");

  ProfileFile before;
  before.Load(userConfig);
  const int status = catalogue.SetLanguage("English");
  if (status != kSuccess) {
    Check(status == kErrorFileTooLarge);
    return 0;
  }
  Check(catalogue.CurrentLanguage() == "English");
  ProfileFile after;
  Check(after.Load(userConfig) == kSuccess);
  Check(after.GetString("DefaultLanguage", "Default") == "English");
  for (const std::string& section : before.GetSectionNames()) {
    if (EqualsIgnoringCase(section, "DefaultLanguage")) continue;
    Check(before.GetSection(section) == after.GetSection(section));
  }
  return 0;
}
