#pragma once

// SIGTERM, SIGINT and SIGHUP ask Vexa to end (requestEnd), the same way
// closing the window does. A second signal while the first is still being
// handled ends the process at once: a teardown that hangs must not keep a
// user from ending it.
void installTerminationHandlers();
