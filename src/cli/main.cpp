// pictorix-cli: the command-line front end. Scans disks, partitions and
// image files for deleted and lost files, lists and searches what was found,
// recovers it into a folder, lists disks and copies them into image files.
// What it scans is only ever read.
#include <CLI/CLI.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "disk/BadSectorMemory.h"
#include "platform/Trace.h"
#include "platform/UDisksBroker.h"

namespace {

using namespace pictorix::cli;

// A sector number: digits only (a "-5" would otherwise wrap round to a huge number).
const CLI::Validator kSectorNumber(
    [](std::string& text) -> std::string {
      // Refuses empty text and anything with a sign, space or other non-digit; 19 digits is the
      // limit because any 19-digit number, up to 9999999999999999999, fits in 64 unsigned bits.
      if (!text.empty() && text.size() <= 19 && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
          })) {
        // An empty message tells CLI11 the value passed the check.
        return {};
      }
      return "'" + text + "' is not a sector number (0 or more)";
    },
    "SECTOR");

// The first word that should be a command but is none, or "".
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
  // Only the first word that does not start with '-' is treated as the command word; every word
  // after it (target, folder, values) is never looked at, so "scan card.img" returns "" once
  // "scan" matches.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    // An empty filter lists every subcommand added in main, so the names compared are exactly the
    // registered commands.
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == argv[i]) return {};
    }
    return argv[i];
  }
  // With no non-option word at all, "" is returned and require_subcommand leaves it to CLI11 to
  // report the missing command.
  return {};
}

// "jpg,png" and ".JPG" are accepted as well as separate values.
std::vector<std::string> Normalised(const std::vector<std::string>& given) {
  // Comma splitting has already been done by the options' delimiter(','); this only trims and
  // lowers each piece.
  std::vector<std::string> values;
  // Each value is taken by copy so it can be trimmed in place; leading dots and stars are removed
  // repeatedly, so "*.JPG" becomes "jpg".
  for (std::string text : given) {
    while (!text.empty() && (text.front() == '.' || text.front() == '*')) text.erase(text.begin());
    // Only ASCII A to Z are lowered; other bytes, such as those of UTF-8 names, stay as they are,
    // and going through unsigned char avoids negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // A value made only of dots and stars, such as "*.", ends up empty and is dropped rather than
    // kept as an empty type.
    if (!text.empty()) values.push_back(text);
  }
  return values;
}

// The target is a required positional; --start and --sectors are optional and each passes
// kSectorNumber.
void AddTarget(CLI::App* command, TargetOptions& target) {
  command->add_option("target", target.path, "Image file, disk or partition device")->required();
  command->add_option("--start", target.startSector, "First sector of a partition of the target")->check(kSectorNumber);
  command->add_option("--sectors", target.sectorCount, "Sectors of that partition (default: to the end)")
      ->check(kSectorNumber);
}

// --quick writes straight into the options, while resume, restart and quiet go to the caller's
// bools, which are turned into a ResumeChoice and a progress setting only after parsing.
void AddScanChoices(CLI::App* command, ScanOptions& scan, bool& resume, bool& restart, bool& quiet) {
  command->add_flag("--quick", scan.quick, "Only the quick scan of the file system's own records");
  CLI::Option* resumeFlag = command->add_flag("--resume", resume, "Continue an earlier, unfinished scan without asking");
  // With excludes, CLI11 rejects a command line that gives both --resume and --restart.
  command->add_flag("--restart", restart, "Start afresh even when an earlier scan could be continued")
      ->excludes(resumeFlag);
  command->add_flag("-q,--quiet", quiet, "No progress line");
}

void AddNoPrompt(CLI::App* command, bool& noPrompt) {
  command->add_flag("--no-prompt", noPrompt,
                    "Never ask the disk service (udisks2) to open a disk this user may not open");
}

// Restart is tested first, but since the two flags exclude each other at most one is set; neither
// gives kAsk.
ResumeChoice ChoiceOf(bool resume, bool restart) {
  return restart ? ResumeChoice::kRestart : resume ? ResumeChoice::kResume : ResumeChoice::kAsk;
}

// A partition is marked by whether either option appeared at all, not by its value, so "--start 0"
// alone still counts as a partition.
void MarkPartition(TargetOptions& target, CLI::App* command) {
  target.partition = command->count("--start") > 0 || command->count("--sectors") > 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Finds deleted and lost files on disks, memory cards and disk images, and recovers them."};
  // Exactly one command must be given; that is why the parsed() checks below can stop at the first
  // match.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("pictorix-cli ") + PICTORIX_VERSION, "Print the version and exit");

  ScanOptions scan;
  bool scanResume = false, scanRestart = false, scanQuiet = false;
  CLI::App* scanCommand = app.add_subcommand("scan", "Scan a target (a deep scan unless --quick) and list what was found");
  AddTarget(scanCommand, scan.target);
  AddScanChoices(scanCommand, scan, scanResume, scanRestart, scanQuiet);
  scanCommand->add_flag("--json", scan.json, "Print the results as JSON");

  ListOptions list;
  CLI::App* listCommand = app.add_subcommand("ls", "List what the last scan of a target found (no new scan)");
  AddTarget(listCommand, list.target);
  // Optional positional: without it the whole found tree is listed.
  listCommand->add_option("folder", list.folder, "Only this found folder, e.g. DCIM/100CANON");
  listCommand->add_flag("--json", list.json, "Print the list as JSON");

  SearchOptions search;
  std::vector<std::string> searchTypes, searchCategories;
  CLI::App* searchCommand = app.add_subcommand("search", "Found files of chosen types, from the last scan");
  AddTarget(searchCommand, search.target);
  // Each --types takes a single word (which may hold commas), so a word after it is not swallowed
  // as another type.
  searchCommand->add_option("--types", searchTypes, "Extensions: jpg,png,mp4 ...")->delimiter(',')->allow_extra_args(false);
  searchCommand->add_option("--category", searchCategories, "photo, audio, video, document, archive")->delimiter(',')->allow_extra_args(false);
  searchCommand->add_flag("--json", search.json, "Print the results as JSON");

  RecoverOptions recover;
  std::vector<std::string> recoverTypes, recoverCategories;
  // --to has its own string so it can be made exclusive with the positional destination and merged
  // into recover.destination after parsing.
  std::string destinationFlag, layout = "categories";
  bool recoverResume = false, recoverRestart = false, recoverQuiet = false;
  CLI::App* recoverCommand =
      app.add_subcommand("recover", "Write found files into a folder (scanning first when no finished scan exists)");
  AddTarget(recoverCommand, recover.scan.target);
  CLI::Option* destinationArgument =
      recoverCommand->add_option("destination", recover.destination, "Folder to write the files into (or --to)");
  recoverCommand->add_option("--to", destinationFlag, "Folder to write the files into")->excludes(destinationArgument);
  // Three names for one option; all fill recoverTypes.
  recoverCommand->add_option("--types,-e,--ext", recoverTypes, "Only these extensions: jpg,png ...")->delimiter(',')->allow_extra_args(false);
  recoverCommand->add_option("--category", recoverCategories, "Only these categories: photo,video ...")
      ->delimiter(',')->allow_extra_args(false);
  recoverCommand->add_option("--layout", layout, "categories (photo/, video/ ...) or folders (as found)")
      ->check(CLI::IsMember({"categories", "folders"}));
  AddScanChoices(recoverCommand, recover.scan, recoverResume, recoverRestart, recoverQuiet);
  recoverCommand->add_flag("--allow-same-device", recover.allowSameDevice,
                           "Write into a folder on the scanned medium itself (can overwrite what is being recovered)");

  DisksOptions disks;
  CLI::App* disksCommand = app.add_subcommand(
      "disks", "List disks, volumes and free space that can be scanned or imaged; with an image file (or disk "
               "device), the partitions its own partition table holds");
  disksCommand->add_option("image", disks.image, "Image file or disk device whose partition table to list");
  disksCommand->add_flag("--json", disks.json, "Print the list as JSON");

  ImageOptions image;
  bool imageQuiet = false;
  CLI::App* imageCommand = app.add_subcommand("image", "Copy a disk, a volume or a free stretch into an image file");
  imageCommand->add_option("source", image.source, "Disk device (or file) to copy")->required();
  imageCommand->add_option("destination", image.destination, "Image file to write")->required();
  imageCommand->add_option("--start", image.startSector, "First sector to copy (the disk's own sectors)")
      ->check(kSectorNumber);
  imageCommand->add_option("--sectors", image.sectorCount, "Number of sectors to copy (default: to the end)")
      ->check(kSectorNumber);
  imageCommand->add_flag("--force", image.overwrite, "Replace the destination file when it exists");
  imageCommand->add_flag("-q,--quiet", imageQuiet, "No progress line");

  ScansOptions scans;
  CLI::App* scansCommand = app.add_subcommand("scans", "List the kept scans: target, medium, date, state, files found");
  scansCommand->add_flag("--json", scans.json, "Print the list as JSON");

  ForgetOptions forget;
  // Here the target positional is not required, unlike the commands set up through AddTarget, and
  // --job gives another way to pick the kept scan.
  CLI::App* forgetCommand = app.add_subcommand("forget", "Drop the kept scan of the medium now at a target");
  forgetCommand->add_option("target", forget.target.path, "Image file, disk or partition device");
  forgetCommand->add_option("--start", forget.target.startSector, "First sector of a partition of the target");
  forgetCommand->add_option("--sectors", forget.target.sectorCount, "Sectors of that partition (default: to the end)");
  forgetCommand->add_option("--job", forget.job, "The kept scan of this job number (as 'scans' lists it)");

  bool noPrompt = false;
  // One shared noPrompt bool serves every listed command; "scans" is the only one left without
  // --no-prompt.
  for (CLI::App* command : {scanCommand, listCommand, searchCommand, recoverCommand, disksCommand, imageCommand,
                            forgetCommand}) {
    AddNoPrompt(command, noPrompt);
  }
  bool verbose = false;
  // This loop runs after every subcommand has been added, so each of them, "scans" included, gets
  // --verbose.
  for (CLI::App* command : app.get_subcommands({})) {
    command->add_flag("--verbose", verbose,
                      "Also report on standard error each fault passed over on the way (a damaged record, a "
                      "checkpoint not saved), one line each");
  }

  // Checked before parsing, so a misspelt command gets this line naming every command rather than
  // CLI11's own message.
  if (const std::string unknown = UnknownCommand(app, argc, argv); !unknown.empty()) {
    fmt::print(stderr, "pictorix-cli: unknown command '{}'; the commands are scan, ls, search, recover, disks, image, "
               "scans, forget\n", unknown);
    return 1;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as a ParseError with exit code 0; app.exit prints the
    // help or version text and returns that code.
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    fmt::print(stderr, "pictorix-cli: {}\nRun with --help for more information.\n", error.what());
    return 1;
  }
  // A disk this user may not open is opened read-only by the disk service,
  // which asks for a password once (polkit).
  if (!noPrompt) pictorix::SetDiskAccessBroker(std::make_unique<pictorix::UDisksBroker>());
  // Tracing of passed-over faults is on only with --verbose.
  pictorix::SetTraceEnabled(verbose);
  // Within this command a sector found unreadable is not read again.
  pictorix::BadSectorMemory badSectors;

  // Only one subcommand can be parsed, so the order of these checks does not change which command
  // runs.
  if (scanCommand->parsed()) {
    MarkPartition(scan.target, scanCommand);
    scan.resume = ChoiceOf(scanResume, scanRestart);
    // The progress line is off with --quiet or with --json.
    scan.progress = !scanQuiet && !scan.json;
    return RunScan(scan);
  }
  if (listCommand->parsed()) {
    MarkPartition(list.target, listCommand);
    return RunList(list);
  }
  if (searchCommand->parsed()) {
    MarkPartition(search.target, searchCommand);
    // Normalising runs after parsing, once CLI11 has split the comma lists.
    search.extensions = Normalised(searchTypes);
    search.categories = Normalised(searchCategories);
    return RunSearch(search);
  }
  if (recoverCommand->parsed()) {
    MarkPartition(recover.scan.target, recoverCommand);
    // --to replaces the positional only when given; as the two exclude each other, at most one of
    // them is ever set.
    if (!destinationFlag.empty()) recover.destination = destinationFlag;
    recover.scan.resume = ChoiceOf(recoverResume, recoverRestart);
    // recover has no --json, so only --quiet turns its progress line off.
    recover.scan.progress = !recoverQuiet;
    recover.extensions = Normalised(recoverTypes);
    recover.categories = Normalised(recoverCategories);
    // The IsMember check lets only "categories" or "folders" through, so any value other than
    // "folders" here is "categories".
    recover.layout = layout == "folders" ? RecoverLayout::kFolders : RecoverLayout::kCategories;
    return RunRecover(recover);
  }
  // disks and scans take no target, so there is no partition to mark.
  if (disksCommand->parsed()) return RunDisks(disks);
  if (scansCommand->parsed()) return RunScans(scans);
  if (forgetCommand->parsed()) {
    MarkPartition(forget.target, forgetCommand);
    return RunForget(forget);
  }
  // Reached only when "image" was the parsed command, since every other one returns above; its
  // --start and --sectors do not set a partition mark.
  image.progress = !imageQuiet;
  return RunImage(image);
}
