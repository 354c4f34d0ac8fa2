// What quarn-write's command line asks for, and the rules that refuse options that do not go together.
#pragma once

#include <string>

namespace quarn_write {

constexpr int kExitWritten = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// Refused by the layout's findings, or because a mounted volume lies on the target.
constexpr int kExitRefused = 3;
// Not an exit code: the command line asks for a run.
constexpr int kContinue = -1;
// The --from name that stands for standard input.
constexpr const char* kStandardInput = "-";

struct Options {
  // The layout to write: a quarn-inspect --json document or an sfdisk -d dump; empty for --move-backup and --repair.
  std::string from;
  std::string target;
  bool newGUIDs = false;
  bool moveBackup = false;
  bool repair = false;
  bool dryRun = false;
  bool force = false;
};

// Fills options from the command line; returns the exit code when the run ends here (help, version, misuse),
// else kContinue.
int parseCommandLine(int argc, char** argv, Options& options);

}  // namespace quarn_write
