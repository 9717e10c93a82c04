// The message catalogue: the texts that more than one program prints,
// compiled into every program. Row numbers are kept in the comments so the
// catalogue can be checked against its list of 132 texts.
#pragma once

namespace vprint {

// Takes one string and ends in a newline. kMsgErrorLine holds the same text in its own row, so the
// two keep separate places in kMessageCatalogue: index 0 here and index 115 there.
inline constexpr char kMsgStatusError[] = "ERROR: %s\n";  // 1
// Both window texts take a single string. The two spaces after the colon are part of the text.
inline constexpr char kMsgNoAppDisplay[] = "%s:  Can't open AppDisplay\n";  // 2
inline constexpr char kMsgNoHierarchy[] = "%s:  Can't open MRM Hierarchy\n";  // 3
// The three help labels have a '~' and a letter before their words. They have no % directive and
// no newline, so printing them takes no argument.
inline constexpr char kMsgHelpExit[] = "~e Exit Help";  // 4
inline constexpr char kMsgHelpContents[] = "~c Contents";  // 5
inline constexpr char kMsgHelpBack[] = "~b Back";  // 6
inline constexpr char kMsgCouldntOpen[] = "ERROR: couldn't open %s\n";  // 7
inline constexpr char kMsgWidgetNotFound[] = "Can't locate widget %s in the window\n";  // 8
inline constexpr char kMsgWidgetNameNotFound[] = "Can't locate widget named %s\n";  // 9
inline constexpr char kMsgCantOpenTempOutput[] = "ERROR: Can't open temporary output file %s\n";  // 10
inline constexpr char kMsgCantOpenPpd[] = "ERROR: Can't open PPD file \"%s\"\n";  // 11
// Both PPD texts put the file name in escaped double quotes. With a.ppd this one prints Error(s)
// in PPD file "a.ppd" and a newline.
inline constexpr char kMsgPpdErrors[] = "Error(s) in PPD file \"%s\"\n";  // 12
inline constexpr char kMsgCantOpenMultiprint[] = "ERROR: Can't open temporary data file .multiprint\n";  // 13
inline constexpr char kMsgCantOpenTempControl[] = "ERROR: Can't open temporary output control file %s\n";  // 14
// The texts from here to kMsgNoDefaultEntry begin with "Error:" rather than "ERROR:". Of these,
// only kMsgNoConfigEntry and kMsgCantOpenPrintControl take an argument, one string each.
inline constexpr char kMsgInvalidConfigEntry[] = "Error: invalid printer configuration file entry\n";  // 15
inline constexpr char kMsgCantOpenDotConfig[] = "Error: couldn't open printer config file .config\n";  // 16
inline constexpr char kMsgCantOpenPrinters[] = "Error: couldn't open printer config file printers\n";  // 17
inline constexpr char kMsgNoConfigEntry[] = "Error: no printer configuration file entry for %s\n";  // 18
inline constexpr char kMsgNoFilenameInLock[] = "Error: no filename in lock file\n";  // 19
inline constexpr char kMsgCantOpenPrintControl[] = "Error: couldn't open print control file '%s'\n";  // 20
inline constexpr char kMsgCantOpenLock[] = "Error: couldn't open lock file\n";  // 21
inline constexpr char kMsgCantOpenPrinterList[] = "Error: couldn't open printer config file M6zzprinters\n";  // 22
inline constexpr char kMsgNoDefaultEntry[] = "Error: no default printer configuration file entry\n";  // 23
inline constexpr char kMsgNoChange[] = "No Change";  // 24
// The connecting and sending texts each print two lines joined by \n. kMsgStatusConnectingReply
// adds a %s directly after the second newline, so it takes three strings, and the last one starts
// a third line.
inline constexpr char kMsgStatusConnecting[] = "printing to %s\nconnecting to %s\n";  // 25
inline constexpr char kMsgStatusConnectingReply[] = "printing to %s\nconnecting to %s\n%s";  // 26
inline constexpr char kMsgStatusSending[] = "printing to %s\nsending file %s\n";  // 27
inline constexpr char kMsgCantOpenLine[] = "ERROR: Can't open %s\n";  // 28
// %i%% prints the integer followed by a literal percent sign. With printer P, file f and 42, the
// last line reads "42% sent." The third argument must be an int.
inline constexpr char kMsgStatusPercentSent[] = "printing to %s\nsending file %s\n%i%% sent.";  // 29
// This status text, like kMsgStatusPrintingTo and kMsgStatusCantWrite, ends without a newline. Its
// only difference from kMsgCantOpenLine is that newline.
inline constexpr char kMsgStatusCantOpen[] = "ERROR: Can't open %s";  // 30
inline constexpr char kMsgStatusPrintingTo[] = "printing to %s";  // 31
inline constexpr char kMsgPrintfileFormat[] = "The format is printfile printer_name file_name\n\nThe printer status is:";  // 32
inline constexpr char kMsgStatusPrinting[] = "printing";  // 33
inline constexpr char kMsgUnresolvedCommand[] = "ERROR: unable to locate system command '%s'\n";  // 34
inline constexpr char kMsgLabelError[] = "ERROR";  // 35
inline constexpr char kMsgLabelWarning[] = "WARNING_MSG";  // 36
inline constexpr char kMsgStatusCantWrite[] = "ERROR: Can't write to %s";  // 37
inline constexpr char kMsgCantOpenInput[] = "Error: couldn't open input file %s\n";  // 38
inline constexpr char kMsgTray2[] = "Tray 2";  // 39
// Takes three strings. A tab separates the PRINTER and DOCUMENT fields on the second line.
inline constexpr char kMsgPrinterDocument[] = "%s\nPRINTER: %s\tDOCUMENT: %s";  // 40
// Used as a stdio open mode, "w" creates the file or cuts an existing one to zero length.
inline constexpr char kMsgWriteMode[] = "w";  // 41
inline constexpr char kMsgCantOpenControl[] = "ERROR: Can't open control file %s\n";  // 42
// The first string is printed as what moved and the second as where it went: "moved a to b".
inline constexpr char kMsgMoved[] = "moved %s to %s\n";  // 43
// This text and the five after it form a usage block with no % directives. Printed in order, they
// give the form of the command, three examples, who may move jobs, and where job names come from.
inline constexpr char kMsgVpmvUsage[] = "Error: : unknown Vantra printer\nThe format is: vpmv from_printer to_printer [-] [job_name ...] [username]\n";  // 44
inline constexpr char kMsgVpmvExampleAll[] = "ie: vpmv A  B  -       ==> move all jobs from printer A to printer B\n";  // 45
inline constexpr char kMsgVpmvExampleUser[] = "    vpmv A  B  -  user ==> move all jobs owned by user\n";  // 46
inline constexpr char kMsgVpmvExampleJobs[] = "    vpmv A  B job ...  ==> move job ...\n";  // 47
inline constexpr char kMsgVpmvWho[] = "\nJobs may be moved by the owner of the jobs or by root.\n";  // 48
inline constexpr char kMsgVpmvJobNames[] = "Job names may be obtained by running 'vpq from_printer'\n\n";  // 49
inline constexpr char kMsgNoUsername[] = "Error: unable to determine username\n";  // 50
inline constexpr char kMsgUnknownPrinter[] = "Error: %s: unknown Vantra printer\n";  // 51
inline constexpr char kMsgSameQueue[] = "nothing to do, same print queue\n";  // 52
inline constexpr char kMsgVpqUsage[] = "The format is: vpq printer_name [repeat_interval_in_seconds]\n";  // 53
inline constexpr char kMsgVpqExampleOnce[] = "ie: vpq printer   ==> display printer queue status and content\n";  // 54
// The 5 here is literal text, not a format directive, so this line takes no argument.
inline constexpr char kMsgVpqExampleRepeat[] = "    vpq printer 5 ==> display every 5 seconds until empty\n";  // 55
// The leading \f is a form feed, so each heading starts a new page on output that honours it. The
// two strings fill the names around "using Vantra print queue".
inline constexpr char kMsgVpqHeading[] = "\f%s using Vantra print queue %s\n";  // 56
inline constexpr char kMsgColumnOwner[] = "Owner";  // 57
inline constexpr char kMsgColumnJob[] = "Job";  // 58
// The three column headers have no newline and no directive, so the caller lays out the columns.
inline constexpr char kMsgColumnSize[] = "Size";  // 59
inline constexpr char kMsgNoEntries[] = "no entries\n";  // 60
// A usage block like the one for vpmv, but with one printer name where vpmv takes two.
inline constexpr char kMsgVprmUsage[] = "The format is: vprm printer_name [-] [job_name ...] [username]\n";  // 61
inline constexpr char kMsgVprmExampleAll[] = "ie: vprm A  -       ==> remove all from printer A\n";  // 62
inline constexpr char kMsgVprmExampleUser[] = "    vprm A  -  user ==> remove all jobs owned by user\n";  // 63
inline constexpr char kMsgVprmExampleJobs[] = "    vprm A job ...  ==> remove job ...\n";  // 64
inline constexpr char kMsgVprmWho[] = "\nJobs may be removed by the owner of the jobs or by root.\n";  // 65
inline constexpr char kMsgVprmJobNames[] = "Job names may be obtained by running 'vpq printer_name'\n\n";  // 66
inline constexpr char kMsgRemoved[] = "removed %s\n";  // 67
// Prints "removed D" followed by the name, so job x1 gives "removed Dx1". This matches the D
// prefix that daemon/control.cpp puts on a job's data file.
inline constexpr char kMsgRemovedData[] = "removed D%s\n";  // 68
// Takes an int and two strings. With 3, PageSize and A4 it prints Option(3): PageSize, then value:
// "A4", then a blank line.
inline constexpr char kMsgOptionValue[] = "Option(%i): %s\nvalue: \"%s\"\n\n";  // 69
inline constexpr char kMsgFreeTasksStart[] = "starting to free completed tasks\n";  // 70
inline constexpr char kMsgFreeTasksDone[] = "done unleashing free tasks\n";  // 71
inline constexpr char kMsgDaemonStart[] = "starting main print daemon(%i)\n";  // 72
// The two strings are printed joined by '/': with a and b the text reads "starting daemon to send
// a/b".
inline constexpr char kMsgSenderStart[] = "starting daemon to send %s/%s\n";  // 73
inline constexpr char kMsgSleeping[] = "sleeping for %i seconds\n";  // 74
// Begins with a blank line. The string argument goes on its own line after the heading.
inline constexpr char kMsgQueueList[] = "\nThe following Vantra printer queues exist: \n%s\n";  // 75
inline constexpr char kMsgDefaultQueue[] = "\nDefault Vantra printer queue: %s\n\n";  // 76
inline constexpr char kMsgUndefined[] = "undefined";  // 77
inline constexpr char kMsgHelpFormats[] = "\nThe following formats are supported: \n";  // 78
// The %s takes the name the command is printed under, before "[options]".
inline constexpr char kMsgHelpUsage[] = "    %s [options] filename ...\n";  // 79
inline constexpr char kMsgHelpOptions[] = "      The following options are supported: \n";  // 80
inline constexpr char kMsgHelpOptionP[] = "      -Pprinter_name ==> printer queue name\n";  // 81
inline constexpr char kMsgHelpOptionD[] = "      -dprinter_name ==> printer queue name\n";  // 82
inline constexpr char kMsgHelpOptionS[] = "      -sfilename     ==> load settings stored in settings file\n";  // 83
// Continues kMsgHelpOptionS and is indented to sit under its description. It takes one string.
inline constexpr char kMsgHelpOptionSCreatedBy[] = "                         created by %s \n";  // 84
inline constexpr char kMsgHelpOptionN[] = "      -n or -nomenu  ==> don't display menu, print input files.\n";  // 85
inline constexpr char kMsgHelpOptionSN[] = "      -sfilename -n  ==> load settings and print input files.\n";  // 86
// kMsgHelpOptionSNUsefull and kMsgHelpOptionSNUseful differ only in the spelling of one word. Each
// holds its own row, at catalogue indexes 86 and 90.
inline constexpr char kMsgHelpOptionSNUsefull[] = "                         This is usefull when printing with predefined settings\n";  // 87
// Both tilde texts take the string in which the '~' appeared.
inline constexpr char kMsgSlashAfterTilde[] = "'/' was expected after'~' in %s\n";  // 88
inline constexpr char kMsgFilenameAfterTilde[] = "a filename was expected after\"~/\" in %s\n";  // 89
inline constexpr char kMsgNoSourceDir[] = "Environment variable VPrintFileSourceDir has not been defined.\n";  // 90
inline constexpr char kMsgHelpOptionSNUseful[] = "                         This is useful when printing with predefined settings\n";  // 91
inline constexpr char kMsgNoHome[] = "Environment variable HOME has not been defined.\n";  // 92
// kMsgTempOutput and kMsgTempControl are kMsgCantOpenTempOutput and kMsgCantOpenTempControl
// without the "ERROR: " prefix.
inline constexpr char kMsgTempOutput[] = "Can't open temporary output file %s\n";  // 93
inline constexpr char kMsgTempControl[] = "Can't open temporary output control file %s\n";  // 94
// The '*' comes before the string. With Duplex and 3 it prints "Error: Check box feature *Duplex
// has 3 options (should be 2)".
inline constexpr char kMsgCheckBoxOptions[] = "Error: Check box feature *%s has %d options (should be 2)\n";  // 95
inline constexpr char kMsgFalse[] = "False";  // 96
inline constexpr char kMsgNone[] = "None";  // 97
inline constexpr char kMsgPpdLineError[] = "Error in PPD file \"%s\" at line %d: %s";  // 98
// The texts from here to kMsgPpdEofInQuote end in a period and no newline, except kMsgOutOfMem,
// which has neither.
inline constexpr char kMsgPpdIncompleteLastLine[] = "Incomplete last line.";  // 99
inline constexpr char kMsgPpdIllegalChar[] = "Illegal character.";  // 100
inline constexpr char kMsgPpdLineTooLong[] = "Line too long.";  // 101
inline constexpr char kMsgPpdNoStar[] = "Line must start with '*'.";  // 102
inline constexpr char kMsgPpdNoMainKeyword[] = "Missing main keyword.";  // 103
inline constexpr char kMsgPpdNoOptionKeyword[] = "Missing option keyword.";  // 104
inline constexpr char kMsgPpdNoValue[] = "Missing value.";  // 105
inline constexpr char kMsgPpdOptionNotTerminated[] = "Option keyword not properly terminated.";  // 106
inline constexpr char kMsgPpdHexError[] = "Error in hex string.";  // 107
inline constexpr char kMsgPpdHexUnterminated[] = "Unterminated hex string.";  // 108
inline constexpr char kMsgOutOfMem[] = "Unable to allocate memory";  // 109
inline constexpr char kMsgPpdEofInQuote[] = "End of file encountered in quoted string.";  // 110
// Takes two strings: one before "Error:" and the undefined name, which is printed in quotes.
inline constexpr char kMsgPpdUndefinedSymbol[] = "%s: Error: Undefined symbol \"%s\" referenced in PPD file.\n";  // 111
inline constexpr char kMsgPpdInvalidOrder[] = "%s: Invalid order in OrderDependency for %s\n";  // 112
// These three texts differ only by the "ERROR: " prefix and the trailing newline.
inline constexpr char kMsgErrorCantOpenFile[] = "ERROR: can't open file, %s";  // 113
inline constexpr char kMsgErrorCantOpenFileLine[] = "ERROR: can't open file, %s\n";  // 114
inline constexpr char kMsgCantOpenFile[] = "can't open file, %s";  // 115
inline constexpr char kMsgErrorLine[] = "ERROR: %s\n";  // 116
// The three model banners take no argument and end in \r\n, a carriage return followed by a line
// feed.
inline constexpr char kMsgBannerM610[] = "(Vantra M610 Color Laser Printer) 0.61 8 tl\r\n";  // 117
inline constexpr char kMsgBannerM635[] = "(VPrint M635 Color Laser Printer) 0.61 8 tl\r\n";  // 118
inline constexpr char kMsgBannerM650[] = "(VPrint M650/55 Color Laser Printer) 0.61 8 tl\r\n";  // 119
// Each of these banner lines takes a string and then an int, in that order. With root and 3 this
// one prints (User name: root) 1.25 3 tl, then CR LF.
inline constexpr char kMsgBannerUser[] = "(User name: %s) 1.25 %i tl\r\n";  // 120
inline constexpr char kMsgBannerFile[] = "(File Name: %s) 1.25 %i tl\r\n";  // 121
inline constexpr char kMsgBannerTitle[] = "(Title: %s) 1.25 %i tl\r\n";  // 122
inline constexpr char kMsgBannerHost[] = "(Host: %s) 1.25 %i tl\r\n";  // 123
inline constexpr char kMsgBannerDate[] = "(Date: %s) 1.25 %i tl\r\n";  // 124
inline constexpr char kMsgBannerTime[] = "(Time: %s) 1.25 %i tl\r\n";  // 125
inline constexpr char kMsgCantLocateFile[] = "ERROR: can't locate file, %s\n";  // 126
inline constexpr char kMsgUseLp[] = "Use lp or lpr to start the printing process";  // 127
// %li needs a long argument. An int passed in its place does not match the directive.
inline constexpr char kMsgStatusBytesSent[] = "printing to %s\n%li bytes sent.";  // 128
// A block like the other usage texts. Only its first line takes an argument, the name placed
// before "printer filename".
inline constexpr char kMsgPrintfileSyntax[] = "Error: syntax error\nThe format is: %s printer filename ...\n";  // 129
inline constexpr char kMsgPrintfilePrinter[] = "       printer      ==> printer host name or IP address or device name\n";  // 130
inline constexpr char kMsgPrintfileStdin[] = "       -            ==> send contents of standard input\n\n";  // 131
inline constexpr char kMsgPrintfileFiles[] = "       filename ... ==> send contents of the file list\n";  // 132

// Sizes kMessageCatalogue. An initializer with more than 132 texts fails to compile, and one with
// fewer leaves the last entries as null pointers.
inline constexpr int kMessageCount = 132;
// Every text in row order (index 0 is row 1).
extern const char* const kMessageCatalogue[kMessageCount];

}  // namespace vprint
