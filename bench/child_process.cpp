// Running a program as a child of the bench: posix_spawnp (a bare name is looked up in PATH) with its output piped
// or discarded.
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Starts a child with its standard streams redirected, drains the pipe to its end when output is
// wanted, and only then reaps the child. That order matters: a child that fills the pipe blocks
// until someone reads, so waiting first could hang both sides.
extern char** environ;

namespace bench {

int runChild(std::vector<std::string> argv, std::string* output, const std::string& input) {
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no input file the child shares the bench's own standard input.
  if (!input.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  }
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> pointers;
  for (std::string& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  pid_t child = 0;
  // The error comes back as the return value, not in errno, and is kept until the pipe is closed.
  int spawnError = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The bench's own write end has to go first, or read would never see the end of the output.
  // After a failed spawn no child holds the pipe, so the loop ends at once.
  if (output != nullptr) {
    ::close(pipeFds[1]);
    char chunk[256];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
      output->append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
  }
  if (spawnError != 0) {
    throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawnError));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace bench
