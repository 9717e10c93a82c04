// The printer status exchange and the status file.
//
// Speaks: one fixed 10-byte UDP request to the printer's status port and one
// datagram back, whose bytes from offset 20 on are the printer's status text.
// Trusts: nothing in the reply beyond its length; the text is always
// NUL-terminated inside the 272-byte reply buffer.
//
// The status file (.status of a printer directory) lies in a directory that
// every user may write: it is written only when it is the daemon's own file
// (spool/statusfile.hpp), and replaced by a fresh one otherwise.
#pragma once

#include <netinet/in.h>

#include <cstddef>

#include "spool/statusfile.hpp"  // ReadStatusText, for the daemon reading a sender's outcome
#include "spool/statustext.hpp"

namespace vprint {

// Size of the reply buffer: the longest reply (271 bytes) and its NUL.
inline constexpr int kStatusReplySize = 272;
// Offset of the status text inside a reply.
inline constexpr int kStatusTextOffset = 20;
// Seconds a query waits for the printer's answer.
inline constexpr double kStatusTimeoutSeconds = 3;

// The status request: 0x40 0x01 and eight zero bytes.
inline constexpr unsigned char StatusCmdText[10] = {0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};

// SocketErrorMsg: what a failed exchange leaves in the status file, each
// written with kMsgStatusError ("ERROR: %s\n").
inline constexpr const char* SocketErrorMsg[] = {kSocketOpenError, kSocketBindError, kSocketSendError,
                                                 kSocketTimeoutError, kSocketReceiveError};


// Fills address for host (a host name or a dotted address, resolved by
// the system's resolver) and port: 0 when filled, kAddressUnknown when the
// name cannot be resolved or names the broadcast or unspecified address.
inline constexpr int kAddressUnknown = 2;
int GetAddress(sockaddr_in* address, const char* host, int family, int port);

// Asks the printer for its state. Returns the status text inside buffer
// (buffer + 20, carriage returns turned into blanks), or null on any
// failure; failures of the exchange itself are written to the status file
// (no answer in time as kMsgPrinterDoesNotAnswer).
char* GetStatus(const char* host, char buffer[kStatusReplySize]);

// True when the word after "status:" in the text is "idle".
bool IsIdleStatus(const char* text);

// The status file that PutStatus writes (pStatusFile); copied. The file is
// opened here once (OpenOwnStatusFile: the daemon's own file, else a fresh
// one in its place) and every PutStatus writes through that descriptor
// until the next call; a file that cannot be opened is silently skipped.
void SetStatusFile(const char* path);
const char* GetStatusFile();

// Replaces the whole status file with the formatted text (at most 4,095
// characters): one write at offset 0, after emptying the file only when the
// previous text may have been longer. The text this process wrote last is
// not written again.
void PutStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// PutStatus for a text already formatted (at most 4,095 characters), so a
// caller that repeats one text need not format it again.
void PutStatusText(const char* text, size_t length);

// Marks the status file (of SetStatusFile) as touched now without changing
// its text: the sender's sign of progress while its text stays the same.
void TouchStatusFile();

// Replaces the whole content of path with text the same way (through
// WriteOwnStatusFile); 1 when written.
int WriteStatusText(const char* path, const char* text, size_t length);

}  // namespace vprint
