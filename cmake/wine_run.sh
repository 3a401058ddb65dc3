#!/bin/sh
# Starts one Windows test program under wine (the cross-build's test launcher).
#
# Works around two faults of wine itself, seen when the tests run one after
# another with no wine server kept running:
# - The first program under a new wine server starts wine's services
#   (services.exe, winedevice.exe, explorer.exe, ...), and they, like the
#   server, keep that program's standard error open until the server ends.
#   The test reading it waits for the server's idle timeout (about 3 s)
#   after the program has exited, and the next program then starts a new
#   server again: a test that runs 90 programs takes over 240 s.
# - A program started while an idle server is shutting down loses its
#   connection to it ("wine client error:...: sendmsg: Socket operation on
#   non-socket" on its standard error).
# So before the program runs, a server is brought up with its services, none
# of them holding a test's output, and it is kept 30 s after its last program,
# long enough to serve a whole test run. A server that already runs serves as
# it is (wineserver -p then fails at once). The lock keeps programs started in
# parallel from starting the services themselves; fd 9 is closed for wine, so
# that the server and its services do not hold the lock.
set -u
export WINEDEBUG=-all
{
  flock 9
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
} 9>>"${TMPDIR:-/tmp}/wine_run.$(id -u).lock"
exec wine "$@"
