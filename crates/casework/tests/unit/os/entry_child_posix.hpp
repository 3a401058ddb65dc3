// entry_child_status(): runs the program of the os room's process-entry tests and gives how it
// ended.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <initializer_list>
#include <vector>

extern char** environ;

namespace casework::os {

// Runs casework_os_entry_child (entry_child_posix.cpp) with `args`, with no
// signal blocked, as a process started afresh; its exit status (the bits of
// what it found, 0: nothing), -N when signal N ended it, -1000 when it could
// not be run or waited for.
inline int entry_child_status(std::initializer_list<const char*> args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(CASEWORK_OS_ENTRY_CHILD));
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1000;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -1000;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1000;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

}  // namespace casework::os
