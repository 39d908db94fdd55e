// A port for "connection refused" cases: bound once to find a free number, then closed again, so
// that connects to it are refused (unless another program takes the number meanwhile).
#pragma once

// A TCP port on 127.0.0.1 that nothing listens on; 0 if no socket could be bound.
int ClosedLocalPort();
