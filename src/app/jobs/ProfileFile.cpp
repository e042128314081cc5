/*
 * Loads a profile file into an in-memory list of sections, each holding its entries in file order,
 * and answers lookups from that list. ReadProfileFileBytes fetches the capped bytes, Parse decodes
 * and classifies them with the shared text rules, and every query goes through FindSection, so the
 * first section of a matching name answers. Load and Parse both clear the list first, so each load
 * replaces the previous contents.
 */
#include "app/jobs/ProfileFile.h"

#include <algorithm>

#include "app/jobs/ProfileFileText.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

std::string WithoutQuotes(std::string_view value) {
  // Both ends must carry the same quote character: "abc" becomes abc, but "abc' keeps both quotes,
  // and a lone quote is left as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Bytes a string takes in a Windows result buffer: its text and its NUL.
size_t BufferBytes(const ProfileEntry& entry) {
  return entry.key.size() + (entry.hasValue ? 1 + entry.value.size() : 0) + 1;
}

}  // namespace

int ReadProfileFileBytes(const std::string& path, std::string& bytes, bool& wasCut) {
  bytes.clear();
  wasCut = false;
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint64_t size = 0;
  status = file.GetSize(size);
  if (status != kSuccess) return status;
  // The true size decides wasCut, while only the capped count is allocated, so a 3 MiB file reads
  // 1 MiB and reports wasCut.
  wasCut = size > kMaxProfileFileBytes;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, kMaxProfileFileBytes)));
  size_t got = 0;
  status = file.ReadAt(0, bytes.data(), bytes.size(), got);
  bytes.resize(got);
  return status;
}

int ProfileFile::Load(const std::string& path) {
  sections_.clear();
  std::string bytes;
  bool wasCut = false;
  const int status = ReadProfileFileBytes(path, bytes, wasCut);
  if (status != kSuccess) return status;
  Parse(bytes);
  return kSuccess;
}

void ProfileFile::Parse(std::string_view bytes) {
  sections_.clear();
  const DecodedProfileText decoded = DecodeProfileBytes(bytes.substr(0, kMaxProfileFileBytes), true);
  Section* current = nullptr;  // lines before the first header belong to no section
  for (const ProfileTextLine& raw : SplitProfileLines(decoded.text)) {
    const ProfileLine line = ClassifyProfileLine(raw.content);
    if (line.kind == ProfileLineKind::kSection) {
      // The pointer is retaken at each header, and the vector only grows here, so it is never used
      // after a later emplace_back could move the elements.
      current = &sections_.emplace_back(Section{std::string(line.name), {}});
    } else if (line.kind == ProfileLineKind::kEntry && current != nullptr && !line.name.empty()) {
      current->entries.push_back(ProfileEntry{std::string(line.name), std::string(line.value), line.hasValue});
    }
  }
}

const ProfileFile::Section* ProfileFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    // A repeated header of the same name becomes its own Section, but this returns the first one,
    // so lookups never see the later section's entries.
    if (EqualsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

bool ProfileFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::optional<std::string> ProfileFile::GetString(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  for (const ProfileEntry& entry : found->entries) {
    if (EqualsIgnoringCase(entry.key, key)) return WithoutQuotes(entry.value);
  }
  return std::nullopt;
}

std::vector<ProfileEntry> ProfileFile::GetSection(std::string_view section) const {
  std::vector<ProfileEntry> entries;
  const Section* found = FindSection(section);
  if (found == nullptr) return entries;
  size_t used = 1;  // the final NUL of the list
  for (const ProfileEntry& entry : found->entries) {
    used += BufferBytes(entry);
    // For example, key "a" with value "b" costs 1+1+1+1 = 4 bytes, so used becomes 5. The first
    // entry that would pass the cap ends the list, and later, smaller entries are not tried.
    if (used > kMaxSectionBytes) break;
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> ProfileFile::GetSectionNames() const {
  std::vector<std::string> names;
  size_t used = 1;
  for (const Section& section : sections_) {
    if (section.name.empty()) continue;  // "[]" is no name a caller could ask for
    used += section.name.size() + 1;
    if (used > kMaxSectionNamesBytes) break;
    names.push_back(section.name);
  }
  return names;
}

}  // namespace pictorix
