// The words of a printer's status file (.status) that its readers match:
// the daemon and its senders write them, vpq, vpadmin and the print-service
// glue recognise them. Spelled here once so writer and readers cannot drift.
#pragma once

namespace vprint {

// The first word of the status while no job is handled, and of the status a
// delivered job leaves ("done", then the printer's replies).
inline constexpr char kStatusIdleWord[] = "idle";
inline constexpr char kStatusDoneWord[] = "done";
// The whole status the daemon writes for an idle printer: the word alone
// when it first serves a printer (and for a printer no job has reached yet),
// the word and a line end once a job has left the queue (the job's message,
// if any, follows it).
inline constexpr char kStatusIdleText[] = "idle";
inline constexpr char kStatusIdleAfterJob[] = "idle\n";

// What a failed status exchange leaves in the status file, each written with
// kMsgStatusError ("ERROR: %s\n"). A reader that finds kSocketTimeoutError
// knows that jobs wait for a printer that does not answer.
inline constexpr char kSocketOpenError[] = "Unable to open socket Error";
inline constexpr char kSocketBindError[] = "Socket bind Error";
inline constexpr char kSocketSendError[] = "Send Error";
inline constexpr char kSocketTimeoutError[] = "Time-out Error";
inline constexpr char kSocketReceiveError[] = "Receive Error";

// What the status file shows for a printer that is switched off or cannot
// be reached, in words a user reads: kMsgPrinterDoesNotAnswer filled with
// why (kNoStatusReply, or a refused or failed connection). A reader that
// finds kPrinterDoesNotAnswer knows that jobs wait for such a printer.
inline constexpr char kPrinterDoesNotAnswer[] = "the printer does not answer";
inline constexpr char kMsgPrinterDoesNotAnswer[] = "ERROR: the printer does not answer (%s)\n";
inline constexpr char kNoStatusReply[] = "no reply to the status query";

}  // namespace vprint
