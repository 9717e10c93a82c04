// The installer's fixed names and the texts that only the installer prints.
// Texts shared with other programs come from the message catalogue
// (common/vprintbase.hpp).
#pragma once

#include <cstdint>

namespace vprint {

// Names of the installation media and of what gets installed.
inline constexpr char kPackageName[] = "X86PagerraVpxx";   // the package archive
inline constexpr char kArchiveZFormat[] = "%s.tar.Z";      // compressed archive
inline constexpr char kArchiveTarFormat[] = "%s.tar";      // while it is unpacked
inline constexpr char kPiecePrefix[] = "pkg_tar.";         // archive pieces
inline constexpr char kPieceFormat[] = "pkg_tar.z%i";      // the piece on diskette n
inline constexpr char kFloppyDir[] = "/floppy/floppy0";    // diskette mount point
inline constexpr char kWorkAreaName[] = "VantraInstall";   // work area below the work directory
inline constexpr char kDefaultWorkDir[] = "/tmp";          // work directory and log directory
inline constexpr char kDefaultBaseDir[] = "/opt";          // offered installation base
inline constexpr char kProductDir[] = "vpxx";              // the product below Vantra
inline constexpr char kSpoolRoot[] = "/var/spool/Vantra";  // spool root
inline constexpr char kBootDir[] = "/etc/rc2.d";           // boot scripts
inline constexpr char kStartScript[] = "/etc/rc2.d/SVantraPrintD";
inline constexpr char kStopScript[] = "/etc/rc2.d/KVantraPrintD";
inline constexpr char kWrapperDir[] = "/usr/bin";                // command wrappers
inline constexpr char kAdminWrapperDir[] = "/usr/sbin";          // the daemon's start and stop commands
inline constexpr char kSystemdRunDir[] = "/run/systemd/system";  // present where systemd runs
inline constexpr char kUnitDir[] = "/etc/systemd/system";        // the service unit
inline constexpr char kServiceName[] = "vprintd.service";
inline constexpr char kServiceUnit[] = "/etc/systemd/system/vprintd.service";
inline constexpr char kManDir[] = "/usr/share/man";          // manual pages: man1, man8
inline constexpr char kInterfaceName[] = "VantraPrintvpxx";  // interface script "<name>Tty"
inline constexpr char kAppErrorFile[] = ".PrintError";
inline constexpr char kDisksFile[] = "disks";
inline constexpr char kInstallFromFile[] = "installfrom";
inline constexpr char kPackageList[] = "pkg/pkg.list";
inline constexpr char kEjectMsgFile[] = "Msg";
inline constexpr char kHelpFileName[] = "setup.hlp";
inline constexpr char kSetupProgram[] = "setup";
inline constexpr char kEndOfList[] = "end_of_list";
inline constexpr char kManualArgument[] = "manual";
inline constexpr char kInstallFromDiskette[] = "diskette";
inline constexpr char kInstallFromSite[] = "installation site";
inline constexpr int kNameSize = 256;  // Name: at most 255 characters

// The daemon's lock file in the spool root.
inline constexpr char kDaemonLockName[] = ".VPrintD.lock";

// Free space the work directory needs.
inline constexpr long kWorkAreaMinBytes = 4000000;

// The main menu.
inline constexpr char kMenuTitle[] = "Install Print Driver and Utilities";
inline constexpr char kMenuInstall[] = "Install Driver and Utilities";
inline constexpr char kMenuCreateSite[] = "Create an installation site.";
inline constexpr char kMenuCreateDiskettes[] = "Create installation diskettes.";
inline constexpr char kMenuRemove[] = "Remove Driver and Utilities";
inline constexpr char kMenuExit[] = "~e Exit";
inline constexpr char kRemoveArgument[] = "remove";
inline constexpr char kRemoveAllArgument[] = "--all";

// The command line.
inline constexpr char kSetupUsage[] =
    "usage: setup [manual] [WORK_DIRECTORY]\n"
    "       setup remove [--all]\n"
    "  Run from an installation site (or with the first diskette in the drive) to\n"
    "  install the print suite; a menu offers installing, creating an installation\n"
    "  site and diskettes, and removing the suite. WORK_DIRECTORY (default /tmp)\n"
    "  holds the work area VantraInstall; manual keeps it at the end.\n"
    "  remove stops the print daemon and removes the suite, keeping the printer\n"
    "  list, PPD files, settings and queued jobs unless --all is given.\n";

// Start and work directory.
inline constexpr char kMsgNoSpace[] =
    "There isn't enough space in %s to perform the installation activities. The temporary work area "
    "should be at least %li bytes. Restart the installation procedure using a work area that has enough "
    "space. \nie: 1. Use /new_work_area_path in place of /tmp\n    2. Run `setup /new_work_area_path`\n";

// Reading diskettes and ejecting.
inline constexpr char kMsgNoInstallDiskette[] = "ERROR: can't locate install diskette 0\n";
inline constexpr char kMsgReadingDiskette[] = "Reading diskette %i\n";
inline constexpr char kMsgInsertDiskette[] = "Please insert install diskette %i and press enter\n";
inline constexpr char kMsgUnableToEject[] =
    "Unable to eject diskette.\nPlease exit out of any other application (filemanager, shell) that may be "
    "using the floppy drive. and press enter\n";

// Choosing a directory.
inline constexpr char kMsgExistingDir[] = "\nExisting installation directory [%s]\n ";
inline constexpr char kMsgAnotherDirWarning[] =
    "\nWarning defining another installation directory will invalidate any defined print queues [%s]\n ";
inline constexpr char kAskUseDir[] = "Do you want to use %s";
inline constexpr char kMsgEnterDir[] = "\nEnter the new installation directory [%s]: ";
inline constexpr char kMsgFullPathNeeded[] = "This entry must be a full path to the installation directory\n";

inline constexpr const char* kInstallDirInfo[] = {
    "This entry must be a full path to the installation directory\n",
    "\fYou must specify an installation directory which will be used",
    "to install the Vantra directory along with its support files and",
    "directories. This utility will create the install directory",
    "if it doesn't already exist.",
};
inline constexpr const char* kSiteDirInfo[] = {
    "This entry must be a full path to the installation directory\n",
    "\fYou must specify an installation directory which will be used",
    "to create the installation site. This utility will create the",
    "install directory if it doesn't already exist.",
};

// Install, site and diskette creation.
inline constexpr char kMsgNotRoot[] = "%s is logged in\nYou must become root to run %s\n";
inline constexpr char kMsgSitePath[] = "Buf = %s\n";
inline constexpr char kMsgCreatingDiskette[] = "\nCreating diskette %i ";
inline constexpr char kMsgInsertBlankDiskette[] =
    "\nPlease insert DOS formatted diskette (%i) and press enter";

// The work area.
inline constexpr char kMsgWorkAreaLink[] =
    "the work area %s is a symbolic link; remove it or name another work directory";
inline constexpr char kMsgWorkAreaForeign[] =
    "the work area %s belongs to another user or is not a directory; remove it or name another work "
    "directory";
inline constexpr char kMsgWorkAreaNotFresh[] = "cannot create a fresh work area %s: %s";

// System directories, the service and the end of an installation.
inline constexpr char kMsgCreatedDirectory[] = "created the missing directory %s\n";
inline constexpr char kMsgCantCreateDirectory[] = "cannot create %s (%s); the installation is not complete";
inline constexpr char kMsgCantWriteInstalled[] = "cannot write %s; the installation is not complete";
inline constexpr char kMsgNoServiceUnit[] = "no service unit written: unusable directory name %s";
inline constexpr char kMsgServiceStarted[] = "The print daemon runs as the service %s (enabled at boot).\n";
inline constexpr char kMsgServiceFailed[] =
    "WARNING: the service %s could not be enabled and started; see systemctl status %s\n";
inline constexpr char kMsgDaemonStarted[] = "The print daemon is started (boot script %s start).\n";
inline constexpr char kMsgDaemonNotStarted[] = "WARNING: the print daemon could not be started: %s\n";

// Removing the suite.
inline constexpr char kMsgNoInstallation[] = "no installation found (%s names none)";
inline constexpr char kAskKeepData[] = "Keep the printer list, PPD files, settings and queued jobs";
inline constexpr char kMsgRemoving[] = "Removing the print suite installed in %s\n";
inline constexpr char kMsgSetupRemoved[] = "  removed %s\n";
inline constexpr char kMsgSetupKept[] = "  kept    %s\n";

// Reports of the installer's own checks.
inline constexpr char kMsgCommandFailed[] = "a command failed; the log %s/%s.log names it";
inline constexpr char kMsgUnsafePackageEntry[] =
    "package list entry ignored, not a name inside the package: %s";
inline constexpr char kMsgUnsafeListName[] = "installation list name ignored, not a plain file name: %s";
inline constexpr char kMsgUnsafeValue[] = "package list value ignored for %s: %s";

}  // namespace vprint
