#pragma once

// SIGTERM, SIGINT and SIGHUP ask Vexa to end (requestEnd), the same way
// closing the window does. A second signal a second or more after the first,
// while that one is still being handled, ends the process at once: a teardown
// that hangs must not keep a user from ending it. One sooner is the same
// request again (`timeout` signals the program and then its group).
void installTerminationHandlers();
