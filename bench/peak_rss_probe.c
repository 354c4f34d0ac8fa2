/* Runs a program with its output and its messages discarded and prints its peak resident set in KiB. A process
   started by vfork (posix_spawn) inherits the spawner's high-water mark at exec; forked from this small program, the
   child's mark is the program's own. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    /* The findings a program prints on a damaged image are no news to the bench; a failure shows in the exit code. */
    int discard = open("/dev/null", O_WRONLY);
    if (discard < 0 || dup2(discard, STDOUT_FILENO) < 0) {
      perror("/dev/null");
      _exit(127);
    }
    int messages = dup(STDERR_FILENO);
    if (messages < 0 || fcntl(messages, F_SETFD, FD_CLOEXEC) < 0 || dup2(discard, STDERR_FILENO) < 0) {
      perror("/dev/null");
      _exit(127);
    }
    execv(argv[1], argv + 1);
    dprintf(messages, "%s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) {
    perror("wait4");
    return 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed\n", argv[1]);
    return 1;
  }
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
