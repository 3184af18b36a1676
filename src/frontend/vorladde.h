/*
 * vorladde.h: the IPC service through which another program (the editor,
 * or the vorla-dde client) completes, loads or batch-runs command text.
 *
 * The service "VORLA" listens on a per-user Unix-domain socket (see
 * ddeproto.h for its place and wire form) and is served inside the front
 * end's message pump: the view watches the descriptors the service hands
 * it and calls DDEDescriptorReady when one is readable. A message is
 * handled only when it has arrived whole. Only peers running as this
 * user are served.
 */
#ifndef VORLA_VORLADDE_H
#define VORLA_VORLADDE_H

#include <stddef.h>

#include "setup.h"

VORLA_BEGIN_C

/* States of the service. */
enum DDEServiceState { DDE_NOT_STARTED = 0, DDE_RUNNING, DDE_UNREGISTERED, DDE_UNINITIALISED };

/* Starts the service; FALSE when the program runs without it (switched
   off, no safe socket place, or another window program serves it). */
int StartUpDDE(void);
/* Stops listening, hangs up every conversation and removes the socket. */
void ShutDownDDE(void);
void QuitDDE(void);
int GetDDEState(void);

/* The command-line switch that turns the service off. */
#define DDE_OFF_SWITCH "--no-dde"
void SetDDEEnabled(int enabled);

/* How a view learns of the descriptors to watch: watch is called for the
   listening socket and each conversation, unwatch before one is closed. */
void SetDDEWatcher(void (*watch)(int fd, void (*ready)(int fd)), void (*unwatch)(int fd));
/* Serves whatever a descriptor has to give. */
void DDEDescriptorReady(int fd);
/* The socket's path while the service runs, else NULL. */
const char *DDESocketInUse(void);
/* The most conversations served at once; a connection beyond them is
   answered DDE_MSG_ERROR with the text below and closed. */
#define DDE_CONVERSATION_LIMIT 256
#define DDE_TOO_MANY_CONVERSATIONS "the service has too many conversations"
/* The number of open conversations. */
size_t DDEConversationCount(void);

/* TRUE while LOAD and BATCH pokes are refused: the engine runs, or a
   modal dialog or a list fill is under way. */
int DDEBusy(void);

VORLA_END_C

#endif
