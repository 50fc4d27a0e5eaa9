#ifndef CONNECTIONRESET_H
#define CONNECTIONRESET_H

// Cuts the server side of one accepted connection, found by its two ports,
// without closing the descriptor (its owner still does that). Returns false
// where this cannot be done; the caller then fails the answer another way.
bool dropConnection(int localPort, int remotePort);

#endif
