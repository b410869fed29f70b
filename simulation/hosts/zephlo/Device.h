// The simulated device that a zephlo command runs against: its root directory, with the built
// deliverables installed into it, and the process's notify centre on that root.
//
// Installing. The build stages the deliverables in the device's layout (lib/zephlo/device)
// and writes beside them a manifest (lib/zephlo/device.manifest): one line per staged file,
// its SHA-256 and its path, as sha256sum prints them, rewritten only when a hash changes
// (hosts/zephlo/StageManifest.cmake). The installer copies staged files into the root and keeps
// a record of what it wrote in <root>/.zephlo-installed.plist, hidden beside the installed
// Library/ and written atomically under its own lock: for each file its path below the root,
// the SHA-256 of the bytes written, and the inode, size and change time the file had when the
// installer left it. Any write, replacement, rename or chmod of the file changes one of those,
// and no one can set a change time back.
//
// Which build the root holds. The record's modification time is set to the manifest's, so a
// command start compares one stat of the record with one stat of the manifest: equal, the root
// holds this build and nothing else is read. A new build rewrites the manifest and so changes its
// time; then (and when the record is missing) the installer reads both, installs each file whose
// hash differs from the record's or whose installed copy no longer matches the record, removes
// the files of the old build that the new one lacks (those still as installed), and rewrites the
// record. A manifest rather than the staged files' own times, because telling a new build from
// those takes a stat of every staged file at every start; the manifest is one file, and a build
// that changes nothing leaves it, and its time, as they were. Without a manifest (a staged tree
// made by hand) every start hashes the staged tree instead.
//
// Loading. Every module a command loads is checked on the descriptor that is then loaded
// (platform::setModuleCheck): one fstat, compared with the module's entry in the record, which
// is keyed by path so that only that entry is built. A recorded module that differs is not
// loaded: the installer checks the whole tree again, reinstalls what differs, and the fresh copy
// is loaded. Files that are not code (images, string tables, Info.plist) are
// checked when the build changes, not at each load.
//
// The installer never writes through a symlink: it walks the tree from the root without
// following any, a symlink or other non-directory where a directory of the tree belongs is
// removed (the link, not what it names) and a directory made, and files are replaced by rename.
//
// Not promised: the record lives in the root, so whoever can write the root can forge it along
// with a file; it catches files changed or replaced behind the installer's back, not a forger.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/Expected.h"

namespace zephlo::host {

using platform::Error;
using platform::Expected;

// --root, else $ZEPHLO_ROOT, else $XDG_DATA_HOME/zephlo/device (~/.local/share/zephlo/device).
// An empty --root or ZEPHLO_ROOT is an Error (the person's slip), its reason the text to show.
Expected<std::filesystem::path> chooseDeviceRoot(const std::optional<std::string>& rootOption);

// Where the build (or the installation) staged the deliverables in the device layout, and the
// manifest of that tree.
std::filesystem::path stagedDeviceTree();
std::filesystem::path stagedManifest();

// The install record's name in the root.
inline constexpr const char* kInstallRecordName = ".zephlo-installed.plist";

// Installs, as a package manager would, every staged file that the root lacks, has from another
// build, or has changed since it was installed (see above). The root must be the device root
// already (platform::setDeviceRoot). Files are replaced by rename, so a process that has a
// deliverable loaded keeps its copy. The Error's reason is the text to show.
Expected<void> installDeliverables(const std::filesystem::path& root);

// Makes the root this process's device: device paths resolve under it, the deliverables are
// installed and checked as they load, and signals go to and come from the processes on it.
// An Error, its reason the text to show, when the root can't be used.
Expected<void> openDevice(const std::filesystem::path& root);

}  // namespace zephlo::host
