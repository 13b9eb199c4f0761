#pragma once

// SIGTERM, SIGINT and SIGHUP ask Vexa to end; the render loop then ends it the
// way closing the window does, so the settings it changed are restored.
void installTerminationHandlers();
bool terminationRequested();
