/*
 * Tests the language catalogue: which language it picks from the user's copy of config.ini or the
 * shipped one, how a language's .ini file becomes sections of key and text pairs looked up without
 * regard to case, how SetLanguage saves the choice and swaps the tables, which names are refused,
 * and how the data folder is found beside or above the program. Each test builds its own data and
 * settings folders through CatalogueFolders, so the shipped files and the user's copy can be
 * changed or removed independently. One test switches languages while other threads read, checking
 * that no reader sees a mix of two languages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/LanguageCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Writes the text's bytes unchanged, so "\r\n" line ends reach the catalogue as written.
void WriteText(const std::string& path, std::string_view text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Reads the file back byte for byte, so tests can compare exact content including line ends.
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A program data folder and a settings folder under one temporary folder.
class CatalogueFolders {
 public:
  // The shipped config.ini offers English and Deutsch with English as default; English.ini holds
  // malformed and duplicate lines to test the parsing rules, and Deutsch.ini lacks MSG0102 and
  // ScanWnd, so the two tables can be told apart.
  CatalogueFolders() {
    EnsureDirectory(Data("Languages"));
    WriteText(Data("config.ini"),
              "; shipped\n[DefaultLanguage]\nDefault=English\n\n[Languages]\nEnglish=English\nDeutsch=Deutsch\n");
    WriteText(Data("Languages/English.ini"),
              "[Messages]\nMSG0101=Recover files\nno equals sign\nMSG0102=a=b=c\nMSG0103=old\nmsg0103=new\n"
              "[ScanWnd]\ntitle=Scanning\n");
    WriteText(Data("Languages/Deutsch.ini"), "[Messages]\nMSG0101=Dateien retten\n");
  }
  // The settings folder is only named here, not created; tests that need it make it themselves or
  // leave it to the catalogue.
  CataloguePaths Paths() const { return {dir_.File("data"), dir_.File("settings")}; }
  std::string Data(const std::string& name) const { return dir_.File("data/" + name); }
  std::string UserConfig() const { return dir_.File("settings/config.ini"); }
  std::string Root(const std::string& name) const { return dir_.File(name); }

 private:
  test::TempDir dir_;
};

TEST(LanguageCatalogue, LoadsTheCurrentLanguageByTheFileRules) {
  CatalogueFolders folders;
  LanguageCatalogue catalogue(folders.Paths());
  EXPECT_EQ(catalogue.CurrentLanguage(), "English");
  EXPECT_EQ(ReadText(folders.UserConfig()), ReadText(folders.Data("config.ini")));  // copied on first use

  const TextTable messages = catalogue.Section("Messages");
  EXPECT_EQ(messages.at("MSG0101"), "Recover files");
  EXPECT_EQ(messages.at("no equals sign"), "no equals sign");  // whole line as key and text
  EXPECT_EQ(messages.at("MSG0102"), "a=b=c");                  // split at the first "="
  EXPECT_EQ(messages.at("MSG0103"), "new");                    // a key given twice keeps the later text
  EXPECT_EQ(catalogue.Text("scanwnd", "TITLE"), "Scanning");   // names ignore case
  // Unknown keys and unknown sections both give an empty string.
  EXPECT_EQ(catalogue.Text("Messages", "MSG9999"), "");
  EXPECT_EQ(catalogue.Text("NoSuchWnd", "title"), "");
  EXPECT_TRUE(catalogue.Section("NoSuchWnd").empty());
  EXPECT_EQ(catalogue.GetLanguages(),
            (std::vector<LanguageEntry>{{"English", "English"}, {"Deutsch", "Deutsch"}}));
}

TEST(LanguageCatalogue, MissingFilesGiveEnglishAndEmptyTables) {
  CatalogueFolders folders;
  // With no shipped config.ini the catalogue falls back to English, offers no languages and
  // creates no user copy.
  RemoveFile(folders.Data("config.ini"));
  {
    LanguageCatalogue catalogue(folders.Paths());
    EXPECT_EQ(catalogue.CurrentLanguage(), "English");
    EXPECT_TRUE(catalogue.GetLanguages().empty());
    EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "Recover files");
    EXPECT_FALSE(PathExists(folders.UserConfig()));  // nothing to copy
  }
  // A user copy naming a language that has no file is still taken as the current language, and its
  // tables are then empty.
  WriteText(folders.UserConfig(), "[DefaultLanguage]\nDefault=Klingon\n");
  LanguageCatalogue catalogue(folders.Paths());
  EXPECT_EQ(catalogue.CurrentLanguage(), "Klingon");
  EXPECT_TRUE(catalogue.Section("Messages").empty());
  EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "");
}

TEST(LanguageCatalogue, UsersCopyDecidesTheLanguageAndIsKept) {
  CatalogueFolders folders;
  EnsureDirectory(folders.Root("settings"));
  // When the user's copy exists it decides the language and is not replaced by the shipped file.
  WriteText(folders.UserConfig(), "[DefaultLanguage]\nDefault=\"Deutsch\"\n");
  LanguageCatalogue catalogue(folders.Paths());
  EXPECT_EQ(catalogue.CurrentLanguage(), "Deutsch");  // quotes removed as Windows does
  EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "Dateien retten");
  EXPECT_EQ(catalogue.GetLanguages().size(), 2u);     // the offer comes from the shipped file
  EXPECT_EQ(ReadText(folders.UserConfig()), "[DefaultLanguage]\nDefault=\"Deutsch\"\n");
}

TEST(LanguageCatalogue, SetLanguageRoundTripKeepsTheOtherLines) {
  CatalogueFolders folders;
  const std::string shipped = ReadText(folders.Data("config.ini"));
  LanguageCatalogue catalogue(folders.Paths());
  // The user copy is replaced after construction with CRLF lines, a comment and sections in
  // another order, to check that SetLanguage changes only the Default value in place.
  WriteText(folders.UserConfig(),
            "; mine\r\n[Languages]\r\nEnglish=English\r\n[DefaultLanguage]\r\nDefault=English\r\n");

  EXPECT_EQ(catalogue.SetLanguage("Deutsch"), kSuccess);
  EXPECT_EQ(catalogue.CurrentLanguage(), "Deutsch");
  EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "Dateien retten");
  EXPECT_EQ(catalogue.Text("ScanWnd", "title"), "");  // tables were replaced, not merged
  EXPECT_EQ(ReadText(folders.UserConfig()),
            "; mine\r\n[Languages]\r\nEnglish=English\r\n[DefaultLanguage]\r\nDefault=Deutsch\r\n");
  EXPECT_EQ(ReadText(folders.Data("config.ini")), shipped);  // the program's data is never written

  // A later start reads the saved choice.
  EXPECT_EQ(LanguageCatalogue(folders.Paths()).CurrentLanguage(), "Deutsch");

  // Without a config.ini anywhere, the setting makes a new one.
  RemoveFile(folders.UserConfig());
  RemoveFile(folders.Data("config.ini"));
  EXPECT_EQ(catalogue.SetLanguage("English"), kSuccess);
  EXPECT_EQ(ReadText(folders.UserConfig()), "[DefaultLanguage]\nDefault=English\n");
}

TEST(LanguageCatalogue, SetLanguageThatCannotBeSavedStillSwitches) {
  CatalogueFolders folders;
  // A plain file where the settings folder should be makes saving fail, yet the switch in memory
  // still happens.
  WriteText(folders.Root("settings"), "a file where the settings folder should be");
  LanguageCatalogue catalogue(folders.Paths());
  EXPECT_EQ(catalogue.CurrentLanguage(), "English");  // read from the shipped file
  EXPECT_NE(catalogue.SetLanguage("Deutsch"), kSuccess);
  EXPECT_EQ(catalogue.CurrentLanguage(), "Deutsch");
  EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "Dateien retten");
}

TEST(LanguageCatalogue, NamesThatLeaveTheLanguagesFolderAreRefused) {
  CatalogueFolders folders;
  // Files a path-escaping name would reach.
  WriteText(folders.Data("evil.ini"), "[Messages]\nMSG0101=escaped\n");
  WriteText(folders.Root("evil.ini"), "[Messages]\nMSG0101=escaped\n");
  EnsureDirectory(folders.Data("Languages/sub"));
  WriteText(folders.Data("Languages/sub/x.ini"), "[Messages]\nMSG0101=escaped\n");
  // Each name reaches outside the Languages folder, names a subfolder, is empty or a dot name,
  // holds a control character, or is one character over the limit; each must leave English in
  // place when read from the user's copy and be refused by SetLanguage with
  // kErrorInvalidParameter.
  const std::string names[] = {
      "../evil", "../../evil", "sub/x", "/etc/passwd", "..\\evil", "", ".", "..", "Eng\tlish",
      std::string(kMaxLanguageNameChars + 1, 'E'),
  };
  EnsureDirectory(folders.Root("settings"));
  for (const std::string& name : names) {
    WriteText(folders.UserConfig(), "[DefaultLanguage]\nDefault=" + name + "\n");
    LanguageCatalogue catalogue(folders.Paths());
    EXPECT_EQ(catalogue.CurrentLanguage(), "English") << name;
    EXPECT_EQ(catalogue.Text("Messages", "MSG0101"), "Recover files") << name;
    EXPECT_EQ(catalogue.SetLanguage(name), kErrorInvalidParameter) << name;
  }
  // A name of exactly the limit is allowed, as are UTF-8 names beyond ASCII and names with spaces
  // and parentheses.
  EXPECT_TRUE(IsSafeLanguageName(std::string(kMaxLanguageNameChars, 'E')));
  EXPECT_TRUE(IsSafeLanguageName("\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"));  // 简体中文
  EXPECT_TRUE(IsSafeLanguageName("Portugu\xC3\xAAs (Brasil)"));
}

TEST(LanguageCatalogue, ReadersOnOtherThreadsSeeWholeLanguages) {
  CatalogueFolders folders;
  LanguageCatalogue catalogue(folders.Paths());
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  // Three readers copy the Messages table in a loop while the main thread switches language 20
  // times; a copy with English text but no MSG0102, German text with MSG0102, or neither text
  // counts as torn.
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const TextTable messages = catalogue.Section("Messages");
        const auto text = messages.find("MSG0101");
        // English holds MSG0102, Deutsch does not: a table is one language or the other.
        const bool english = text != messages.end() && text->second == "Recover files";
        const bool german = text != messages.end() && text->second == "Dateien retten";
        if (!(english && messages.count("MSG0102") == 1) && !(german && messages.count("MSG0102") == 0)) ++torn;
      }
    });
  }
  for (int i = 0; i < 20; ++i) catalogue.SetLanguage(i % 2 == 0 ? "Deutsch" : "English");
  stop = true;
  for (std::thread& reader : readers) reader.join();
  // Each torn count is a copy that held neither one whole language nor the other.
  EXPECT_EQ(torn, 0);
}

TEST(LanguageCatalogue, FindsTheDataFolderBesideOrAboveThePrograms) {
  test::TempDir dir;
  EnsureDirectory(dir.File("bin"));
  EnsureDirectory(dir.File("build/src/cli"));
  EnsureDirectory(dir.File("share/pictorix/Languages"));
  EnsureDirectory(dir.File("build/share/pictorix"));
  WriteText(dir.File("build/share/pictorix/config.ini"), "");
  // From bin the parent's share/pictorix is chosen; it holds a Languages folder but no config.ini,
  // so either one marks a data folder.
  EXPECT_EQ(LanguageCatalogue::FindDataFolder(dir.File("bin")), dir.File("share/pictorix"));
  // From build/src/cli the search climbs to build and finds build/share/pictorix by its
  // config.ini, before reaching the share/pictorix further up.
  EXPECT_EQ(LanguageCatalogue::FindDataFolder(dir.File("build/src/cli")), dir.File("build/share/pictorix"));
  WriteText(dir.File("bin/config.ini"), "");
  // Once bin holds its own config.ini, the program's folder wins over share/pictorix.
  EXPECT_EQ(LanguageCatalogue::FindDataFolder(dir.File("bin")), dir.File("bin"));
  test::TempDir lonely;  // nothing anywhere: the program's own folder
  EXPECT_EQ(LanguageCatalogue::FindDataFolder(lonely.Path()), lonely.Path());
}

}  // namespace
}  // namespace pictorix
