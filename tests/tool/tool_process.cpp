// Child processes through posix_spawn, with standard input, output and error on pipes drained together.
#include "tool_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

// Starts a child with its three standard streams on pipes, feeds it input while collecting both
// outputs, then reaps it and turns its wait status into an exit code. The other functions build on
// that path: some choose the command line, some turn a bad exit or unexpected standard error into
// an exception, and some split or filter the captured text. The first run also widens this
// process's PATH, which later runs share.
extern char** environ;

namespace tool_test {
namespace {

// Owns both ends of one pipe. A closed end is set to -1, so closing twice does nothing and the
// destructor closes only what is left. Pass it by reference: a copy would close the same
// descriptors again.
struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  Pipe() {
    int ends[2];
    if (pipe(ends) != 0) {
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (readEnd >= 0) {
      close(readEnd);
      readEnd = -1;
    }
  }
  void closeWrite() {
    if (writeEnd >= 0) {
      close(writeEnd);
      writeEnd = -1;
    }
  }
};

// Tools of the field live in the administrators' directories, which a plain PATH may lack.
bool addSystemDirectoriesToPath() {
  const char* path = std::getenv("PATH");
  std::string widened = std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  return setenv("PATH", widened.c_str(), 1) == 0;
}

// Feeds input and collects both outputs until the child closes them, so that no pipe fills up and blocks it.
void exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ProcessResult& result) {
  std::size_t written = 0;
  if (input.empty()) {
    in.closeWrite();
  }
  while (out.readEnd >= 0 || err.readEnd >= 0) {
    // Built anew each turn: poll skips a descriptor of -1, so closed ends drop out, and revents
    // stays 0 when a signal interrupts the call, so that turn moves no data.
    pollfd fds[3] = {{in.writeEnd, POLLOUT, 0}, {out.readEnd, POLLIN, 0}, {err.readEnd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (in.writeEnd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t count = write(in.writeEnd, input.data() + written, input.size() - written);
      written += count > 0 ? static_cast<std::size_t>(count) : 0;
      // A child may exit or close its input before reading it all. The failed write then just ends
      // the feeding and is not reported.
      if (count < 0 || written == input.size()) {
        in.closeWrite();
      }
    }
    Pipe* outputs[2] = {&out, &err};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (outputs[i]->readEnd >= 0 && (fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        char buffer[65536];
        ssize_t count = read(outputs[i]->readEnd, buffer, sizeof buffer);
        if (count > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(count));
        } else {
          outputs[i]->closeRead();
        }
      }
    }
  }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input) {
  // A static initializer runs once, so repeated calls do not append the directories again. It must
  // come before the spawn, which searches this process's PATH.
  static const bool pathWidened = addSystemDirectoriesToPath();
  (void)pathWidened;
  // Without this, writing to a child that has closed its input would kill the test process instead
  // of returning an error.
  signal(SIGPIPE, SIG_IGN);

  Pipe in;
  Pipe out;
  Pipe err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.readEnd, 0);
  posix_spawn_file_actions_adddup2(&actions, out.writeEnd, 1);
  posix_spawn_file_actions_adddup2(&actions, err.writeEnd, 2);
  // The child keeps only the duplicates on 0, 1 and 2. If it also held in.writeEnd, it would never
  // see the end of its own input.
  for (int fd : {in.readEnd, in.writeEnd, out.readEnd, out.writeEnd, err.readEnd, err.writeEnd}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    // These pointers borrow the strings of argv, which must hold at least the program name.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  pid_t pid = 0;
  int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawnError != 0) {
    throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawnError));
  }
  in.closeRead();
  // While the parent holds these write ends, its reads never reach end of file and exchange would
  // not return.
  out.closeWrite();
  err.closeWrite();

  ProcessResult result{-1, std::string(), std::string()};
  exchange(in, out, err, input, result);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult runTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUARN_INSPECT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

ProcessResult runToolAsNobody(const std::vector<std::string>& args) {
  // setpriv replaces itself with the tool, so the exit code is normally the tool's own.
  std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QUARN_INSPECT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

// "a\r\n\r\nb\n" gives "a", "" and "b": blank lines stay, the final newline adds none, and empty
// text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string linesNaming(const std::string& text, const std::vector<std::string>& needles) {
  std::istringstream lines(text);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& needle : needles) {
      if (line.find(needle) != std::string::npos) {
        found += line + "\n";
        // A line that holds several needles is added once.
        break;
      }
    }
  }
  return found;
}

nlohmann::ordered_json runToolJson(const std::vector<std::string>& args) {
  ProcessResult result = runTool(args);
  if (result.exitCode != 0 || !result.err.empty()) {
    throw std::runtime_error("quarn-inspect exited " + std::to_string(result.exitCode) + ": " + result.err);
  }
  return nlohmann::ordered_json::parse(result.out);
}

std::vector<nlohmann::ordered_json> partitionsOf(const nlohmann::ordered_json& table) {
  std::vector<nlohmann::ordered_json> partitions;
  // The table must have "extents", and each extent a "kind": operator[] on a const object does not
  // handle a missing key.
  for (const nlohmann::ordered_json& extent : table["extents"]) {
    if (extent["kind"] == "partition") {
      partitions.push_back(extent);
    }
  }
  return partitions;
}

nlohmann::ordered_json runToolJsonAllowingWarnings(const std::vector<std::string>& args) {
  ProcessResult result = runTool(args);
  std::istringstream lines(result.err);
  bool onlyWarnings = true;
  for (std::string line; std::getline(lines, line);) {
    // Only the start of a line counts, and a blank line is no warning. Empty standard error
    // passes.
    onlyWarnings = onlyWarnings && line.rfind("quarn-inspect: warning: ", 0) == 0;
  }
  if (result.exitCode != 0 || !onlyWarnings) {
    throw std::runtime_error("quarn-inspect exited " + std::to_string(result.exitCode) + ": " + result.err);
  }
  return nlohmann::ordered_json::parse(result.out);
}

std::string runChecked(const std::vector<std::string>& argv, const std::string& input) {
  ProcessResult result = runProcess(argv, input);
  if (result.exitCode != 0) {
    std::string command;
    for (const std::string& arg : argv) {
      command += arg + " ";
    }
    throw std::runtime_error(command + "exited " + std::to_string(result.exitCode) + ": " + result.err);
  }
  return result.out;
}

}  // namespace tool_test
