// Runs programs as child processes, the tool among them, and captures what they print and how they exit.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tool_test {

struct ProcessResult {
  // The exit status, or -1 when the process did not exit normally.
  int exitCode;
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH, with /usr/sbin and /sbin added) with input on its standard input.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = std::string());

// Runs the built quarn-inspect with args.
ProcessResult runTool(const std::vector<std::string>& args);

// Runs the built quarn-inspect with args as the unprivileged user nobody (uid and gid 65534, no supplementary
// groups); the caller must be root.
ProcessResult runToolAsNobody(const std::vector<std::string>& args);

// The lines of text, each without its line end (LF, or CR LF as a terminal writes it).
std::vector<std::string> linesOf(const std::string& text);

// The lines of text that hold any of needles, each with its newline. Other tests mount and unmount volumes of their
// own while a tool runs, which it may warn about; a test asks only about the lines that concern it.
std::string linesNaming(const std::string& text, const std::vector<std::string>& needles);

// Runs the tool with args and parses its standard output, keeping key order; throws, with what the tool printed
// on standard error, unless it exits 0 with nothing there.
nlohmann::ordered_json runToolJson(const std::vector<std::string>& args);

// The same for runs that may warn: standard error may hold lines that start with "quarn-inspect: warning: " (a
// volume that cannot be opened here), and nothing else.
nlohmann::ordered_json runToolJsonAllowingWarnings(const std::vector<std::string>& args);

// The partitions among a JSON table's extents, in table order.
std::vector<nlohmann::ordered_json> partitionsOf(const nlohmann::ordered_json& table);

// Runs argv and throws, with what it printed, unless it exits 0; returns its standard output.
std::string runChecked(const std::vector<std::string>& argv, const std::string& input = std::string());

}  // namespace tool_test
