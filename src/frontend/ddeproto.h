/*
 * ddeproto.h: the wire form of the IPC service, shared by the window
 * program's server and the vorla-dde client. It needs nothing of the
 * engine.
 *
 * A conversation is one stream connection to a per-user Unix-domain
 * socket. Every message, either way, is one kind byte, a payload length
 * of four bytes (most significant first) and that many payload bytes.
 *
 *   client -> server                      server -> client
 *   'C' connect: SERVICE NUL TOPIC        'A' acknowledged (empty)
 *   'P' poke: the data, by its length     'B' busy (empty)
 *   'R' request: the item (may be empty)  'T' the requested text
 *   'D' disconnect (empty)                'N' poke not processed (empty)
 *                                         'E' error: a message text
 *
 * A connect for another service is answered 'E' and the server hangs up;
 * so does a message longer than DDE_PAYLOAD_LIMIT.
 */
#ifndef VORLA_DDEPROTO_H
#define VORLA_DDEPROTO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DDE_SERVICE_NAME "VORLA"
/* Overrides where the socket lives (a full path). */
#define DDE_SOCKET_VARIABLE "VORLA_DDE_SOCKET"
#define DDE_PAYLOAD_LIMIT (1024u * 1024u)
#define DDE_HEADER_SIZE 5

enum DDEMessageKind {
  DDE_MSG_CONNECT = 'C',
  DDE_MSG_POKE = 'P',
  DDE_MSG_REQUEST = 'R',
  DDE_MSG_DISCONNECT = 'D',
  DDE_MSG_ACK = 'A',
  DDE_MSG_BUSY = 'B',
  DDE_MSG_TEXT = 'T',
  DDE_MSG_NOT_PROCESSED = 'N',
  DDE_MSG_ERROR = 'E'
};

/* The socket's path in a new heap block: the override variable, else
   $XDG_RUNTIME_DIR/vorla/VORLA, else a per-user directory under the
   temporary directory. With make_directory the directory is created
   (mode 0700) when missing; either way it must be a directory owned by
   this user that no one else may enter. NULL, with the reason in
   *why (a static text), when no safe place exists. */
char *DDESocketPath(int make_directory, const char **why);

/* Writes one whole message to a descriptor (waiting while a non-blocking
   one is full); FALSE when the peer is gone. */
int DDEWriteMessage(int fd, int kind, const void *payload, size_t length);

/* Splits the first message off a buffer: 1 with its kind, payload start
   and length when it is complete, 0 when more bytes are needed, -1 when
   its length passes the limit. */
int DDEParseMessage(const unsigned char *buffer, size_t size, int *kind, size_t *payload_start,
                    size_t *length);

#ifdef __cplusplus
}
#endif

#endif
