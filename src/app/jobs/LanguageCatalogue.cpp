/*
 * Loads and serves the interface texts. Each load builds a fresh, immutable State from the user's
 * config.ini, the shipped config.ini and the language file, then swaps it in under stateMutex_.
 * Readers take a shared_ptr copy, so a switch never changes a table while they use it. writeMutex_
 * lets only one of Reload, SetLanguage and SetUserSetting run at a time, and each first makes sure
 * the user's config.ini exists.
 */
#include "app/jobs/LanguageCatalogue.h"

#include <filesystem>
#include <utility>

#include "app/jobs/ProfileFile.h"
#include "app/jobs/ProfileFileWriter.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr char kConfigName[] = "config.ini";
constexpr char kLanguagesFolder[] = "Languages";
constexpr char kDefaultSection[] = "DefaultLanguage";
constexpr char kDefaultKey[] = "Default";
constexpr char kLanguagesSection[] = "Languages";

// A line without "=" stands for itself: its whole text is key and text.
const std::string& TextOf(const ProfileEntry& entry) { return entry.hasValue ? entry.value : entry.key; }

}  // namespace

// Counts UTF-8 characters, not bytes, by skipping continuation bytes: "Français" is 9 bytes but 8
// characters, so 63 two-byte letters (126 bytes) still pass.
bool IsSafeLanguageName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t characters = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
    if ((byte & 0xC0) != 0x80) ++characters;  // continuation bytes belong to the character before
  }
  return characters <= kMaxLanguageNameChars;
}

LanguageCatalogue::LanguageCatalogue(CataloguePaths paths) : paths_(std::move(paths)) { Reload(); }

LanguageCatalogue& LanguageCatalogue::Instance() {
  // As a function-local static it is built once, on the first call, even when several threads call
  // at the same time.
  static LanguageCatalogue catalogue(DefaultPaths());
  return catalogue;
}

CataloguePaths LanguageCatalogue::DefaultPaths() {
  return CataloguePaths{FindDataFolder(ProgramFolder()), JoinPath(UserConfigFolder(), "VeltroPictorix")};
}

std::string LanguageCatalogue::FindDataFolder(const std::string& programFolder) {
  const std::string candidates[] = {programFolder, JoinPath(programFolder, "../share/pictorix"),
                                    JoinPath(programFolder, "../../share/pictorix")};
  for (const std::string& candidate : candidates) {
    if (PathExists(JoinPath(candidate, kConfigName)) || IsDirectory(JoinPath(candidate, kLanguagesFolder))) {
      // lexically_normal folds the ".." steps without touching the disk, so
      // "/opt/p/bin/../share/pictorix" becomes "/opt/p/share/pictorix".
      return std::filesystem::path(candidate).lexically_normal().string();
    }
  }
  return programFolder;
}

std::string LanguageCatalogue::UserConfigPath() const { return JoinPath(paths_.settingsFolder, kConfigName); }

std::string LanguageCatalogue::ShippedConfigPath() const { return JoinPath(paths_.dataFolder, kConfigName); }

std::string LanguageCatalogue::LanguageFilePath(const std::string& name) const {
  return JoinPath(JoinPath(paths_.dataFolder, kLanguagesFolder), name + ".ini");
}

std::shared_ptr<const LanguageCatalogue::State> LanguageCatalogue::Snapshot() const {
  // Only the pointer copy happens under the lock; the caller's copy keeps the old State alive even
  // if a reload replaces state_ in the meantime.
  std::lock_guard lock(stateMutex_);
  return state_;
}

TextTable LanguageCatalogue::Section(std::string_view section) const {
  const std::shared_ptr<const State> state = Snapshot();
  const auto found = state->tables.find(section);
  return found == state->tables.end() ? TextTable{} : found->second;
}

std::string LanguageCatalogue::Text(std::string_view section, std::string_view key) const {
  const std::shared_ptr<const State> state = Snapshot();
  const auto table = state->tables.find(section);
  if (table == state->tables.end()) return {};
  const auto text = table->second.find(key);
  return text == table->second.end() ? std::string{} : text->second;
}

std::vector<LanguageEntry> LanguageCatalogue::GetLanguages() const { return Snapshot()->languages; }

std::string LanguageCatalogue::CurrentLanguage() const { return Snapshot()->language; }

void LanguageCatalogue::EnsureUserConfig() const {
  // Gives up quietly if the settings folder cannot be made or the shipped file cannot be read. An
  // existing user file is never overwritten.
  if (EnsureDirectory(paths_.settingsFolder) != kSuccess) return;
  const std::string user = UserConfigPath();
  if (PathExists(user)) return;
  std::string bytes;
  bool wasCut = false;
  if (ReadProfileFileBytes(ShippedConfigPath(), bytes, wasCut) == kSuccess) ReplaceFileContents(user, bytes);
}

std::shared_ptr<const LanguageCatalogue::State> LanguageCatalogue::LoadState(const std::string& language) const {
  auto state = std::make_shared<State>();
  ProfileFile user;
  ProfileFile shipped;
  const bool haveUser = user.Load(UserConfigPath()) == kSuccess;
  const bool haveShipped = shipped.Load(ShippedConfigPath()) == kSuccess;

  state->language = language;
  if (state->language.empty()) {
    // The user's copy decides; the shipped file only while there is no copy
    // (the settings folder could not be written).
    const ProfileFile& settings = haveUser || !haveShipped ? user : shipped;
    state->language = settings.GetString(kDefaultSection, kDefaultKey).value_or("");
  }
  // Also replaces an empty name, so a missing setting falls back to English.
  if (!IsSafeLanguageName(state->language)) state->language = kDefaultLanguage;

  // The offered languages come from the shipped file; the user's copy is used only when the
  // shipped one cannot be read.
  for (const ProfileEntry& entry : (haveShipped ? shipped : user).GetSection(kLanguagesSection)) {
    state->languages.push_back(LanguageEntry{entry.key, TextOf(entry)});
  }

  ProfileFile texts;
  // A missing language file leaves every table empty, so Text then returns "" for every key.
  if (texts.Load(LanguageFilePath(state->language)) == kSuccess) {
    for (const std::string& section : texts.GetSectionNames()) {
      TextTable& table = state->tables[section];
      // If GetSection lists a key twice, the later text wins.
      for (const ProfileEntry& entry : texts.GetSection(section)) table[entry.key] = TextOf(entry);
    }
  }
  return state;
}

void LanguageCatalogue::Reload() {
  // Files are read before stateMutex_ is taken, so readers wait only for the pointer swap.
  std::lock_guard writeLock(writeMutex_);
  EnsureUserConfig();
  std::shared_ptr<const State> state = LoadState("");
  std::lock_guard lock(stateMutex_);
  state_ = std::move(state);
}

int LanguageCatalogue::SetLanguage(const std::string& name) {
  if (!IsSafeLanguageName(name)) return kErrorInvalidParameter;
  std::lock_guard writeLock(writeMutex_);
  EnsureUserConfig();
  // The save happens after EnsureUserConfig, so the key joins a copy of the shipped settings
  // whenever that copy could be made.
  const int status = WriteProfileString(UserConfigPath(), kDefaultSection, kDefaultKey, name);
  // Read the saved setting back; when it could not be saved, switch for
  // this run only.
  std::shared_ptr<const State> state = LoadState(status == kSuccess ? std::string() : name);
  std::lock_guard lock(stateMutex_);
  state_ = std::move(state);
  return status;
}

std::string LanguageCatalogue::UserSetting(const std::string& section, const std::string& key) const {
  // Tries the user's file first, then the shipped one, skipping any file that fails to load;
  // returns "" when neither holds the key.
  for (const std::string& path : {UserConfigPath(), ShippedConfigPath()}) {
    ProfileFile settings;
    if (settings.Load(path) != kSuccess) continue;
    if (auto value = settings.GetString(section, key)) return *value;
  }
  return {};
}

int LanguageCatalogue::SetUserSetting(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard writeLock(writeMutex_);
  EnsureUserConfig();
  return WriteProfileString(UserConfigPath(), section, key, value);
}

}  // namespace pictorix
