/*
 * Replays a log of system calls against a small model of one directory and judges what a power cut
 * could leave after each of them. Each call is split into arguments, and the successful ones
 * update three shared records: the inodes with their written and durable byte counts, the open
 * descriptors, and the directory operations still pending. After every call, failed ones included,
 * the pending operations are laid over the durable entries one prefix at a time, and the bytes the
 * name would then show are compared with the old and new contents. The calls must come in the
 * order they were made, since durability depends on it.
 */
#include "tests/reliability/CrashStates.h"

#include <fcntl.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace zephlo::test {
namespace {

// One logged call as words: "key=value" pairs (an fd's path in its <...>), and the result.
struct Parsed {
  std::string name;
  std::map<std::string, std::string> args;
  // Stays negative when the line has no "=" word, so such a call is treated as failed and changes
  // nothing in the model.
  long result = -1;
};

// A lone "=" ends the arguments and the number after it is the result; words without "=" in them
// are skipped.
Parsed parse(const LoggedCall& c) {
  Parsed p;
  p.name = c.name;
  std::istringstream words(c.line);
  std::string w;
  words >> w >> w;  // the number and the name
  while (words >> w) {
    if (w == "=") {
      words >> p.result;
      break;
    }
    // Split at the first "=", so a value may hold more of them: "path=a=b" gives the key "path"
    // and the value "a=b".
    const auto eq = w.find('=');
    if (eq != std::string::npos) p.args[w.substr(0, eq)] = w.substr(eq + 1);
  }
  return p;
}

// "9</a/b>" as 9 and "/a/b".
std::pair<int, std::string> fdAndPath(const std::string& v) {
  const auto lt = v.find('<');
  int fd = -1;
  try {
    // stoi throws on text that is no number. The descriptor then stays -1, which matches no entry
    // of `fds`, since those come from results of zero or more.
    fd = std::stoi(v.substr(0, lt));
  } catch (...) {
  }
  std::string path = lt == std::string::npos ? "" : v.substr(lt + 1);
  if (!path.empty() && path.back() == '>') path.pop_back();
  return {fd, path};
}

// A file's bytes as far as the model knows them: a prefix of the old or the new contents.
struct Inode {
  bool isNew = true;        // holds (a prefix of) the new bytes; else the old file
  // A plain sum of the write results with no offsets, so it fits a file written once from front to
  // back.
  std::size_t written = 0;  // bytes written so far
  std::size_t durable = 0;  // bytes made durable by an fsync
};

// Create uses `to` and `inode`, Rename uses `from` and `to`, and Remove names its entry in `to`.
struct DirOp {
  enum Kind { Create, Rename, Remove };
  Kind kind;
  std::string from, to;
  int inode = -1;
};

using Entries = std::map<std::string, int>;  // name -> inode

// Used both on a trial copy during a cut and on the durable entries at a directory fsync, so the
// two can't differ in what an operation does.
void applyOp(Entries& e, const DirOp& op) {
  switch (op.kind) {
    case DirOp::Create:
      e[op.to] = op.inode;
      break;
    case DirOp::Rename:
      // A rename whose source the model doesn't know is ignored. Otherwise the target's entry is
      // overwritten, so the name moves from the old inode to the new one in a single step.
      if (auto it = e.find(op.from); it != e.end()) {
        const int inode = it->second;
        e.erase(it);
        e[op.to] = inode;
      }
      break;
    case DirOp::Remove:
      e.erase(op.to);
      break;
  }
}

}  // namespace

CrashStateCheck crashStatesOf(const std::vector<LoggedCall>& calls, const std::string& directory,
                              const std::string& name, bool existed, const std::string& before,
                              const std::string& after) {
  CrashStateCheck out;
  std::vector<Inode> inodes;
  Entries durableEntries;
  if (existed) {
    // The old file is inode 0 and wholly durable, so it has no shortened variants.
    inodes.push_back({false, before.size(), before.size()});
    durableEntries[name] = 0;
  }
  std::vector<DirOp> pending;  // directory operations made since its last fsync
  std::map<int, int> fds;      // descriptor -> inode, for files made in the directory
  std::set<std::string> seen;

  auto contents = [&](const Inode& n, std::size_t length, bool zeros) -> std::string {
    if (!n.isNew) return before.substr(0, length);
    std::string s = after.substr(0, std::min(length, after.size()));
    // Pads back to the written length: with 100 bytes durable of 300 written, 100 real bytes are
    // followed by 200 zeros.
    if (zeros) s.resize(n.written, '\0');
    return s;
  };

  // Every state a cut now may leave.
  auto cut = [&](const std::string& where) {
    out.cutPoints++;
    // Both ends count: a pending create and rename give three directories, with neither, the
    // create alone, or both.
    for (std::size_t k = 0; k <= pending.size(); ++k) {
      Entries e = durableEntries;
      for (std::size_t i = 0; i < k; ++i) applyOp(e, pending[i]);
      const auto it = e.find(name);
      // Each file's unsynced bytes: none of them, half, all, or its length with zeros for them.
      struct Variant {
        std::size_t length;
        bool zeros;
      };
      // One placeholder, so that a directory without the name still passes through the loop once
      // and is counted.
      std::vector<Variant> variants{{0, false}};
      std::optional<Inode> shown;
      if (it != e.end()) {
        shown = inodes[static_cast<std::size_t>(it->second)];
        const Inode& n = *shown;
        variants = {{n.durable, false}, {n.written, false}};
        // With 0 bytes durable of 300 written, the lengths tried are 0, 300 and 150, and then 300
        // zeros.
        if (n.written > n.durable) {
          variants.push_back({n.durable + (n.written - n.durable) / 2, false});
          variants.push_back({n.durable, true});
        }
      }
      for (const auto& v : variants) {
        std::ostringstream key;
        for (const auto& [entry, inode] : e) key << entry << ':' << inode << ' ';
        key << '|' << v.length << (v.zeros ? "z" : "");
        // A state met again at a later cut is skipped, so a bad one is reported once, at the
        // earliest cut that can leave it.
        if (!seen.insert(key.str()).second) continue;
        out.states++;
        if (!shown) {
          if (existed) out.bad.push_back(where + ": the file is gone");
          continue;
        }
        const std::string bytes = contents(*shown, v.length, v.zeros);
        if ((existed && bytes == before) || bytes == after) continue;
        out.bad.push_back(where + ": the file holds " + std::to_string(bytes.size()) + " bytes, " +
                          (v.zeros ? "zeros where unsynced data was" : "a prefix") +
                          " of the new " + std::to_string(after.size()) + " (after " +
                          std::to_string(k) + " of " + std::to_string(pending.size()) +
                          " directory operations since its last fsync)");
      }
    }
  };

  cut("before the first call");
  for (const auto& c : calls) {
    Parsed p = parse(c);
    const std::string where = "a cut after call " + std::to_string(c.number) + " (" + c.name + ")";
    // A failed call has no effect on the model, but still counts as a cut point.
    if (p.result < 0) {
      cut(where);
      continue;
    }
    if (p.name == "openat" || p.name == "openat64") {
      const auto [dirFd, dirPath] = fdAndPath(p.args.count("dir") ? p.args.at("dir") : "");
      (void)dirFd;
      const int flags = static_cast<int>(
          std::stol(p.args.count("flags") ? p.args.at("flags") : "0", nullptr, 16));
      // Only an exclusive create proves that the file is new and empty; without O_EXCL the call
      // may have opened an existing one. Other opens are not tracked, so writes to their
      // descriptors are ignored below.
      if (dirPath == directory && (flags & O_CREAT) && (flags & O_EXCL)) {
        inodes.push_back({true, 0, 0});
        const int inode = static_cast<int>(inodes.size() - 1);
        fds[static_cast<int>(p.result)] = inode;
        pending.push_back(DirOp{DirOp::Create, "", p.args["path"], inode});
      }
    } else if (p.name == "write" || p.name == "pwrite" || p.name == "pwrite64" ||
               p.name == "writev") {
      const auto [fd, path] = fdAndPath(p.args["fd"]);
      if (auto it = fds.find(fd); it != fds.end()) {
        // Adds the result, not the size asked for, so a short write counts only what was written.
        inodes[static_cast<std::size_t>(it->second)].written += static_cast<std::size_t>(p.result);
      }
    } else if (p.name == "fsync" || p.name == "fdatasync") {
      const auto [fd, path] = fdAndPath(p.args["fd"]);
      if (path == directory) {
        // The whole queue becomes durable in the order it was made, and later cuts start from
        // these entries.
        for (const auto& op : pending) applyOp(durableEntries, op);
        pending.clear();
      } else if (auto it = fds.find(fd); it != fds.end()) {
        Inode& n = inodes[static_cast<std::size_t>(it->second)];
        // Covers the data only: the file's name stays pending until its directory is synced.
        n.durable = n.written;
      }
    } else if (p.name == "close") {
      const auto [fd, path] = fdAndPath(p.args["fd"]);
      // The system may give the number to another file next, whose writes must not be added to
      // this inode. The inode itself keeps its counts.
      fds.erase(fd);
    } else if (p.name == "renameat" || p.name == "renameat2") {
      const auto [fromFd, fromDir] = fdAndPath(p.args["fromdir"]);
      const auto [toFd, toDir] = fdAndPath(p.args["todir"]);
      if (fromDir == directory && toDir == directory) {
        pending.push_back(DirOp{DirOp::Rename, p.args["from"], p.args["to"], -1});
      }
    } else if (p.name == "unlinkat") {
      const auto [dirFd, dirPath] = fdAndPath(p.args["dir"]);
      if (dirPath == directory) pending.push_back(DirOp{DirOp::Remove, "", p.args["path"], -1});
    }
    // Runs after the call's effect is in the model, so the cut sees the call as completed.
    cut(where);
  }
  return out;
}

}  // namespace zephlo::test
