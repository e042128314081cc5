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
  CLI::App app{"Finds deleted files on a FAT volume (an image file or a block device) and recovers them."};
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

  CLI11_PARSE(app, argc, argv);

  if (scanCommand->parsed()) {
    scan.progress = !scanQuiet;
    return pictorix::cli::RunScan(scan);
  }
  recover.progress = !recoverQuiet;
  recover.extensions = NormalisedExtensions(extensions);
  return pictorix::cli::RunRecover(recover);
}
