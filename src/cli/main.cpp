// pictorix-cli: the command-line front end. Scans an image file or a block
// device holding a FAT volume for deleted files, lists them, and recovers
// them into a folder. The target is only ever read.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace {

std::vector<std::string> NormalisedExtensions(const std::vector<std::string>& given) {
  std::vector<std::string> extensions;
  for (std::string text : given) {
    // "jpg,png" and ".JPG" are accepted as well as separate values.
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      std::string extension = text.substr(start, comma - start);
      while (!extension.empty() && extension.front() == '.') extension.erase(extension.begin());
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
      if (!extension.empty()) extensions.push_back(extension);
      start = comma + 1;
    }
  }
  return extensions;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Finds deleted and lost files on disks, memory cards and disk images, and recovers them."};
  app.require_subcommand(1);

  pictorix::cli::ScanOptions scan;
  bool scanQuiet = false;
  CLI::App* scanCommand = app.add_subcommand("scan", "Quick scan: list the deleted files that can be found");
  scanCommand->add_option("target", scan.target, "Image file or block device holding a FAT volume")->required();
  scanCommand->add_flag("-q,--quiet", scanQuiet, "No progress line");

  pictorix::cli::RecoverOptions recover;
  std::vector<std::string> extensions;
  bool recoverQuiet = false;
  CLI::App* recoverCommand =
      app.add_subcommand("recover", "Quick scan, then write the found files into a destination folder");
  recoverCommand->add_option("target", recover.target, "Image file or block device holding a FAT volume")
      ->required();
  recoverCommand->add_option("destination", recover.destination, "Folder to write the recovered files into")
      ->required();
  recoverCommand->add_option("-e,--ext", extensions, "Recover only these extensions (jpg,png ...)")
      ->delimiter(',');
  recoverCommand->add_flag("-q,--quiet", recoverQuiet, "No progress line");

  pictorix::cli::DisksOptions disks;
  CLI::App* disksCommand = app.add_subcommand("disks", "List disks, volumes and free space that can be scanned or imaged");
  disksCommand->add_flag("--json", disks.json, "Print the list as JSON");

  pictorix::cli::ImageOptions image;
  bool imageQuiet = false;
  CLI::App* imageCommand = app.add_subcommand("image", "Copy a disk, a volume or a free stretch into an image file");
  imageCommand->add_option("source", image.source, "Disk device (or file) to copy")->required();
  imageCommand->add_option("destination", image.destination, "Image file to write")->required();
  imageCommand->add_option("--start", image.startSector, "First sector to copy (the disk's own sectors)");
  imageCommand->add_option("--sectors", image.sectorCount, "Number of sectors to copy (default: to the end)");
  imageCommand->add_flag("-q,--quiet", imageQuiet, "No progress line");

  CLI11_PARSE(app, argc, argv);

  if (disksCommand->parsed()) return pictorix::cli::RunDisks(disks);
  if (imageCommand->parsed()) {
    image.progress = !imageQuiet;
    return pictorix::cli::RunImage(image);
  }

  if (scanCommand->parsed()) {
    scan.progress = !scanQuiet;
    return pictorix::cli::RunScan(scan);
  }
  recover.progress = !recoverQuiet;
  recover.extensions = NormalisedExtensions(extensions);
  return pictorix::cli::RunRecover(recover);
}
