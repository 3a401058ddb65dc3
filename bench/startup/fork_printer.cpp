// fork_printer: the printer under the least a watching parent can be: the process forks, the
// child writes the report and a record to a pipe, and the parent reads the pipe to its end, waits
// for the child and ends with its status.
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "report.inc"

int main() {
  int link[2];
  if (pipe(link) != 0) return 101;
  const pid_t child = fork();
  if (child < 0) return 101;
  if (child == 0) {
    close(link[0]);
    std::cout.write(kReport, sizeof kReport - 1);
    std::cout.flush();
    const char done = 0;
    if (write(link[1], &done, 1) != 1) return 101;
    return 0;
  }
  close(link[1]);
  char buffer[512];
  while (read(link[0], buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 101;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}
