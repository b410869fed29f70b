// The cross-process notify centre between real processes: delivery on the same root only,
// roots of any length, and posters that never wait for a stopped or dead observer. And what it
// touches: nothing outside the root whatever symlinks the root holds, nothing in a name's
// directory but stale sockets of its own; observers that register again when their directory
// goes, and say so when they cannot register.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>

#include "platform/base/Effects.h"
#include "platform/base/UniqueFd.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/PathWatch.h"
#include "platform/notify/SocketNotifyCenter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A datagram socket bound at path (short enough for an address); closed with the object. A dead
// one is closed at once, leaving its file as a killed observer leaves its registration.
class BoundSocket {
 public:
  // The path must be strictly shorter than sun_path to leave room for the terminating null byte.
  // Closing a bound socket does not remove its file, which is how the dead form leaves a name that
  // nobody answers.
  explicit BoundSocket(const fs::path& path, bool dead = false) {
    fd_.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path.string().size(), sizeof addr.sun_path) << path;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
    if (dead) close();
  }
  // Whether a datagram is waiting.
  bool received() const {
    char byte;
    // Takes the datagram off the queue, so a second call asks about the next one. A length of zero
    // counts as received; an empty queue gives -1 at once because of MSG_DONTWAIT.
    return ::recv(fd_.get(), &byte, 1, MSG_DONTWAIT) >= 0;
  }
  void close() { fd_.reset(); }

 private:
  platform::UniqueFd fd_;
};

// A name as the centre names its sockets, so that a file named so is the nastiest decoy.
constexpr const char* kOurName = "4194304-00000000deadbeef";
// Made of characters that directoryNameFor leaves as they are, so the layouts below can spell the
// directory name out literally.
constexpr std::string_view kName = "com.example.contained";

// The host path of a name's directory, joined by the test itself. It resolves no symlinks as
// device paths, so using it on a root with links goes where the host would go.
fs::path nameDir(const fs::path& root, std::string_view name = kName) {
  return root / "var/run/notify" / platform::SocketNotifyCenter::directoryNameFor(name);
}

// Sorted because directory_iterator gives no fixed order. It holds names only, so it shows what
// was added or removed but not changed contents.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SocketNotifyCenterTest, ObserversInThisProcessGetEachPostOnTheLoop) {
  TempDir root;
  platform::SocketNotifyCenter center(root.path());
  std::vector<std::string> got;
  // observe ties the registration to the returned object, which the test resets later. addObserver
  // below returns an id instead, and its registration is not bound to a scope here.
  auto a = center.observe("com.example.a", [&](std::string_view n) { got.emplace_back(n); });
  center.addObserver("com.example.b", [&](std::string_view n) { got.emplace_back(n); });
  EXPECT_TRUE(center.post("com.example.a"));
  EXPECT_TRUE(center.post("com.example.a"));
  // A name nobody observes is no error.
  EXPECT_TRUE(center.post("com.example.unobserved"));
  EXPECT_TRUE(got.empty()) << "delivery waits for the run loop";
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got.size() == 2; }, 5000ms));
  // Both callbacks append to the same vector, so a post delivered under the wrong name would show
  // up here.
  EXPECT_EQ(got, (std::vector<std::string>{"com.example.a", "com.example.a"}));

  a.reset();
  EXPECT_EQ(registrations(center, "com.example.a"), 0u) << "the socket goes with the observer";
  EXPECT_TRUE(center.post("com.example.a"));
  platform::RunLoop::main().runPending();
  EXPECT_EQ(got.size(), 2u);
}

TEST(SocketNotifyCenterTest, APostReachesAnotherProcessOnTheSameRootOnly) {
  TempDir rootA("zephlo-a");
  TempDir rootB("zephlo-b");
  ChildProcess observer({"observe", rootA.path().string(), "com.example.ping", "com.example.done"});
  // A post reaches those registered at that moment, so the test must wait until the child says it
  // is ready.
  ASSERT_EQ(observer.readLine(), "ready");

  platform::SocketNotifyCenter other(rootB.path());
  // Sent before the posts on the right root. If it leaked across, the child would print a second
  // "com.example.ping" and the sorted list or the silence check would fail.
  EXPECT_TRUE(other.post("com.example.ping"));  // another device: must not arrive
  platform::SocketNotifyCenter same(rootA.path());
  EXPECT_TRUE(same.post("com.example.done"));
  EXPECT_TRUE(same.post("com.example.ping"));
  EXPECT_TRUE(same.post("com.example.done"));

  std::vector<std::string> lines;
  while (lines.size() < 3) {
    auto line = observer.readLine();
    ASSERT_TRUE(line) << "observer went quiet after " << lines.size() << " lines";
    lines.push_back(*line);
  }
  // The order between different names is not part of what is tested, so the lines are sorted
  // before they are compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"com.example.done", "com.example.done", "com.example.ping"}));
  EXPECT_FALSE(observer.readLine(200ms)) << "nothing more, and nothing from the other root";
}

TEST(SocketNotifyCenterTest, WorksUnderARootLongerThanASocketAddress) {
  TempDir base;
  auto root = base.path();
  // Six components of 40 characters and a slash each add 246 characters to the base path, well
  // past the 108 bytes a Unix socket address has on Linux, while each component stays within the
  // usual 255-byte limit for a file name.
  for (int i = 0; i < 6; ++i) root /= std::string(40, static_cast<char>('a' + i));
  std::filesystem::create_directories(root);
  ASSERT_GT(root.string().size(), 200u);

  ChildProcess observer({"observe", root.string(), "com.example.long"});
  ASSERT_EQ(observer.readLine(), "ready");
  platform::SocketNotifyCenter center(root);
  EXPECT_TRUE(center.post("com.example.long"));
  EXPECT_EQ(observer.readLine(), "com.example.long");
}

TEST(SocketNotifyCenterTest, StoppedObserverNeverBlocksAndDeadOneIsPruned) {
  TempDir root;
  ChildProcess observer({"observe", root.path().string(), "com.example.flood"});
  ASSERT_EQ(observer.readLine(), "ready");
  platform::SocketNotifyCenter center(root.path());
  ASSERT_EQ(registrations(center, "com.example.flood"), 1u);

  // A stopped process keeps its socket open but reads nothing, so its queue fills up. A post that
  // finds it full still has to succeed without waiting.
  observer.kill(SIGSTOP);
  // Far more posts than any socket queue holds: each must return at once, never wait.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(center.post("com.example.flood")) << i;
  observer.kill(SIGCONT);
  // One line is enough: posts that found the queue full may be lost, but those already queued wake
  // the observer once it continues.
  EXPECT_EQ(observer.readLine(), "com.example.flood") << "a stopped observer still wakes";

  observer.kill(SIGKILL);
  // Waits until the process is gone and its socket closed. Before that a post could still be
  // queued, and the registration would not yet look dead.
  observer.wait();
  EXPECT_TRUE(center.post("com.example.flood"));
  EXPECT_EQ(registrations(center, "com.example.flood"), 0u) << "the dead registration is gone";
}

TEST(SocketNotifyCenterTest, NamesMapToSafeDirectoryNames) {
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor("com.tavrin.zephlox-openwifi"),
            "com.tavrin.zephlox-openwifi");
  // The leading dot becomes %2E and each slash %2F, so the result is a single component that can
  // be neither ".." nor a path. The second dot stays as it is.
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor("../etc/x y"), "%2E.%2Fetc%2Fx%20y");
  // An empty component would name the notify directory itself, so the empty name gets one of its
  // own.
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor(""), "%");
  const auto longName = platform::SocketNotifyCenter::directoryNameFor(std::string(300, 'n'));
  EXPECT_LE(longName.size(), 200u);
  // The two names share their first 300 characters. Shortening by cutting alone would give both
  // the same directory and mix up their posts.
  EXPECT_NE(longName, platform::SocketNotifyCenter::directoryNameFor(std::string(301, 'n')));
}

// A short directory outside the root, for sockets whose address must fit.
class Outside {
 public:
  // The short prefix keeps the path within a socket address, since BoundSocket binds by full path.
  Outside() : dir_("zo") {
    std::ofstream(dir_.path() / kOurName) << "a file named as a registration";
    std::ofstream(dir_.path() / "notes.txt") << "kept";
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST(SocketNotifyCenterTest, NothingOutsideTheRootIsTouchedWhateverTheRootLinksTo) {
  struct Case {
    const char* what;
    // Makes the layout in root; the outside directory holds the files to keep.
    std::function<void(const fs::path& root, const fs::path& outside)> make;
    // An empty string stands for the outside directory itself. The other values spell out what
    // remains of the name's directory below the link.
    const char* outsideDir;  // below `outside`, the directory the layout leads to
  } cases[] = {
      {"the name's directory a symlink to an outside directory",
       [](const fs::path& root, const fs::path& outside) {
         // Makes the parent only, because the last component has to be the symlink.
         fs::create_directories(nameDir(root).parent_path());
         fs::create_directory_symlink(outside, nameDir(root));
       },
       ""},
      {"the name's directory a symlink climbing out by ..",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(nameDir(root).parent_path());
         fs::create_directory_symlink(fs::path("../../../../../../../../../..") / outside,
                                      nameDir(root));
       },
       ""},
      {"var/run/notify a symlink to an outside directory",
       [](const fs::path& root, const fs::path& outside) {
         // The directory for the name is made ready outside, so following the link on the host
         // would find a complete layout with nothing left to create.
         fs::create_directories(outside / "n" / nameDir(root).filename());
         fs::create_directories(root / "var/run");
         fs::create_directory_symlink(outside / "n", root / "var/run/notify");
       },
       "n/com.example.contained"},
      {"var a symlink to an outside directory",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(outside / "v/run/notify" / nameDir(root).filename());
         fs::create_directory_symlink(outside / "v", root / "var");
       },
       "v/run/notify/com.example.contained"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    Outside outside;
    c.make(root.path(), outside.path());
    const fs::path target = outside.path() / c.outsideDir;
    // The decoys go into the directory the link really leads to, which in the nested layouts is
    // not the one Outside has filled.
    std::ofstream(target / kOurName) << "a file named as a registration";
    std::ofstream(target / "notes.txt") << "kept";
    ::mkfifo((target / "4194305-00000000deadbeef").c_str(), 0644);
    // Bound and open, so a post that got out would be waiting in it.
    BoundSocket live(target / "4194306-00000000deadbeef");
    // A closed socket with a name of the centre's own form is what a post prunes inside the root,
    // so it would vanish from the listing if the centre worked out here.
    BoundSocket dead(target / "4194307-00000000deadbeef", true);
    const auto before = listing(target);

    // Posting comes before observing, so the first post meets the layout before any registration
    // could have created directories inside the root.
    platform::SocketNotifyCenter poster(root.path());
    EXPECT_TRUE(poster.post(kName));
    platform::SocketNotifyCenter observer(root.path());
    auto id = observer.addObserver(kName, [](std::string_view) {});
    EXPECT_TRUE(observer.post(kName));
    platform::RunLoop::main().runPending();

    EXPECT_EQ(listing(target), before) << "nothing removed, nothing made";
    EXPECT_FALSE(live.received()) << "a post went to a socket outside the root";
    // Either the observer registered inside the root (a symlink followed as a device path) or
    // it says why it could not.
    if (observer.registrationError(id).empty()) {
      // Without an error there must be exactly one registration, the observer's own. A count that
      // included the decoys outside would be higher.
      EXPECT_EQ(registrations(observer, kName), 1u);
    }
  }
}

TEST(SocketNotifyCenterTest, OnlyStaleSocketsOfItsOwnAreRemovedFromANamesDirectory) {
  TempDir root;
  Outside outside;
  BoundSocket outsideLive(outside.path() / "4194306-00000000deadbeef");
  platform::SocketNotifyCenter observer(root.path());
  int got = 0;
  // Registering creates the name's directory, so the decoys can be added only after this.
  observer.addObserver(kName, [&](std::string_view) { ++got; });
  const fs::path dir = nameDir(root.path());
  std::ofstream(dir / kOurName) << "a file named as a registration";
  ::mkfifo((dir / "4194305-00000000deadbeef").c_str(), 0644);
  // Has a registration's name but leads to a live socket outside the root. The post must neither
  // send through it nor remove it.
  fs::create_symlink(outside.path() / "4194306-00000000deadbeef", dir / "4194306-00000000deadbee0");
  // Dead like the stale ones below, but not named in the centre's form, so it has to stay.
  BoundSocket foreignDead(dir / "foreign.sock", true);
  std::vector<std::unique_ptr<BoundSocket>> stale;
  for (const char* file : {"4194308-0000000000000001", "4194309-0000000000000002"}) {
    stale.push_back(std::make_unique<BoundSocket>(dir / file, true));
  }
  // The observer's own socket, the regular file, the FIFO, the symlink, the foreign socket and the
  // two stale ones make seven. The count takes in every entry, whatever its kind.
  ASSERT_EQ(registrations(observer, kName), 7u);

  platform::SocketNotifyCenter poster(root.path());
  EXPECT_TRUE(poster.post(kName));
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got == 1; }, 5000ms));
  EXPECT_FALSE(outsideLive.received()) << "a symlink in the directory was followed";
  auto left = listing(dir);
  // The observer's own socket starts with this process's id and the rest of its name is not known
  // to the test, so it is taken out before the comparison.
  std::erase_if(left, [](const std::string& f) { return f.starts_with(std::to_string(getpid())); });
  EXPECT_EQ(left, (std::vector<std::string>{kOurName, "4194305-00000000deadbeef",
                                            "4194306-00000000deadbee0", "foreign.sock"}))
      << "only the two stale sockets of the centre's naming go";
}

TEST(SocketNotifyCenterTest, AnObserverRegistersAgainWhenItsDirectoryGoesOrIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> change;
  } cases[] = {
      {"the name's directory removed", [](const fs::path& root) { fs::remove_all(nameDir(root)); }},
      {"the name's directory removed and made again",
       [](const fs::path& root) {
         fs::remove_all(nameDir(root));
         fs::create_directory(nameDir(root));
       }},
      {"the name's directory moved away and made again",
       [](const fs::path& root) {
         // The old directory survives under another name with the observer's socket still in it.
         // The socket is open, but no longer where a poster looks.
         fs::rename(nameDir(root), root / "var/run/old");
         fs::create_directory(nameDir(root));
       }},
      {"var/run/notify removed",
       [](const fs::path& root) { fs::remove_all(root / "var/run/notify"); }},
      {"var/run moved away",
       [](const fs::path& root) { fs::rename(root / "var/run", root / "var/old"); }},
      {"its socket removed",
       [](const fs::path& root) {
         // The directory itself stays, so the loss has to be noticed from the entry that
         // disappeared.
         for (const auto& entry : fs::directory_iterator(nameDir(root))) fs::remove(entry.path());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    platform::SocketNotifyCenter observer(root.path());
    int got = 0;
    // Stays empty throughout: a registration that could be made again is not reported as a loss.
    std::vector<std::string> lost;
    observer.setLossHandler(
        [&](std::string_view, const platform::Error& e) { lost.push_back(e.message()); });
    observer.addObserver(kName, [&](std::string_view) { ++got; });
    // Both posters have found the registration before it goes: one that observes too (its
    // inotify instance tells it of changes) and one that only posts.
    platform::SocketNotifyCenter poster(root.path());
    EXPECT_TRUE(observer.post(kName));
    EXPECT_TRUE(poster.post(kName));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return got == 2; }, 5000ms));

    c.change(root.path());
    // The observer learns of it and, once the paths are still, registers again.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return registrations(observer, kName) == 1u; }, 5000ms));
    EXPECT_TRUE(observer.post(kName));
    EXPECT_TRUE(poster.post(kName));
    // Two deliveries from before the change and two after it. Both centres therefore have to find
    // the new socket instead of the one they had already found.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got == 4; }, 5000ms))
        << "got " << got;
    EXPECT_TRUE(lost.empty());
  }
}

TEST(SocketNotifyCenterTest, ARootGoneLosesEveryRegistrationUntilTheCentreOpensItAgain) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root, const fs::path& away)> go;
    std::function<void(const fs::path& root, const fs::path& away)> comeBack;
  } cases[] = {
      {"removed, then made anew",
       [](const fs::path& root, const fs::path&) { fs::remove_all(root); },
       [](const fs::path& root, const fs::path&) { fs::create_directory(root); }},
      {"moved away, then back",
       [](const fs::path& root, const fs::path& away) { fs::rename(root, away); },
       [](const fs::path& root, const fs::path& away) { fs::rename(away, root); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    // One level below the temporary directory, so the root can be removed or renamed while its
    // parent stays in place.
    const fs::path root = base.path() / "device";
    const fs::path away = base.path() / "away";
    fs::create_directory(root);
    platform::SocketNotifyCenter observer(root);
    std::vector<std::string> lost;
    observer.setLossHandler([&](std::string_view name, const platform::Error& error) {
      lost.push_back(std::string(name) + ": " + error.message());
    });
    int got = 0;
    const auto a = observer.addObserver("com.example.a", [&](std::string_view) { ++got; });
    const auto b = observer.addObserver("com.example.b", [&](std::string_view) { ++got; });

    c.go(root, away);
    // There is one report for each of the two registered names, though a single event took both
    // away.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return lost.size() == 2; }, 5000ms));
    const std::string gone = "the device root " + root.string() + " is gone";
    EXPECT_EQ(lost, (std::vector<std::string>{"com.example.a: " + gone, "com.example.b: " + gone}));
    // The error also stays readable by id, so a caller without a loss handler can still learn the
    // reason.
    EXPECT_EQ(observer.registrationError(a), gone);
    // True only for the case that moved the root, where the whole tree still exists under the
    // other name. The centre has to take its socket out of it there.
    if (fs::exists(away)) {
      EXPECT_TRUE(listing(nameDir(away, "com.example.a")).empty())
          << "a moved-away root keeps none of its registrations";
    }

    c.comeBack(root, away);
    // Must come after the root is back. The registrations are made again within this call, since
    // both errors are expected to be clear before the loop runs.
    observer.reopenRoot();
    EXPECT_EQ(observer.registrationError(a), "");
    EXPECT_EQ(observer.registrationError(b), "");
    platform::SocketNotifyCenter poster(root);
    EXPECT_TRUE(poster.post("com.example.a"));
    EXPECT_TRUE(poster.post("com.example.b"));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got == 2; }, 5000ms)) << got;
    // Still the two reports from the disappearance: coming back adds none.
    EXPECT_EQ(lost.size(), 2u);
  }
}

// The lowest descriptor number free now: a soft limit there leaves no descriptor to open.
rlim_t lowestFreeDescriptor() { return static_cast<rlim_t>(platform::UniqueFd(::dup(0)).get()); }

TEST(SocketNotifyCenterTest, ARegistrationThatCannotBeMadeOrMadeAgainSaysWhy) {
  struct Case {
    const char* what;
    // Null for the case that needs no layout and lowers the descriptor limit instead.
    std::function<void(const fs::path& root)> make;
    const char* reason;
  } cases[] = {
      {"the name's directory a regular file",
       [](const fs::path& root) {
         fs::create_directories(nameDir(root).parent_path());
         std::ofstream(nameDir(root)) << "";
       },
       "Not a directory"},
      {"var/run/notify a regular file",
       [](const fs::path& root) {
         fs::create_directories(root / "var/run");
         std::ofstream(root / "var/run/notify") << "";
       },
       "Not a directory"},
      {"no descriptor left", nullptr, "Too many open files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    // Created before the limit drops, so what runs out of descriptors is the registration and not
    // the centre's own construction.
    platform::SocketNotifyCenter observer(root.path());
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (c.make) {
      c.make(root.path());
    } else {
      rlimit none = limit;
      // The limit is one more than the highest number allowed. With descriptors 0 to 9 open, dup
      // gives 10 and a limit of 10 makes the next open fail, while those already open keep
      // working.
      none.rlim_cur = lowestFreeDescriptor();
      ::setrlimit(RLIMIT_NOFILE, &none);
    }
    auto id = observer.addObserver(kName, [](std::string_view) {});
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Looks for the reason within the message, which may hold more than that, such as the path.
    EXPECT_NE(observer.registrationError(id).find(c.reason), std::string::npos)
        << observer.registrationError(id);
  }

  // Registered, then its directory replaced by a file: the loss is reported once, on the loop.
  TempDir root;
  platform::SocketNotifyCenter observer(root.path());
  std::vector<std::string> lost;
  observer.setLossHandler([&](std::string_view name, const platform::Error& error) {
    lost.push_back(std::string(name) + ": " + error.message());
  });
  auto id = observer.addObserver(kName, [](std::string_view) {});
  ASSERT_EQ(observer.registrationError(id), "");
  // The loop does not run between the removal and the new file, so by the time the observer reacts
  // the path already holds a regular file and registering again has to fail.
  fs::remove_all(nameDir(root.path()));
  std::ofstream(nameDir(root.path())) << "";
  platform::RunLoop::main().runUntil([&] { return !lost.empty(); }, 5000ms);
  // Runs whatever is still pending, so that a second report of the same loss would be counted
  // below.
  platform::RunLoop::main().runPending();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0],
            std::string(kName) + ": " + nameDir(root.path()).string() + ": Not a directory");
  EXPECT_EQ(observer.registrationError(id), nameDir(root.path()).string() + ": Not a directory");
}

// What a PathWatch tells as a directory three levels down comes and goes in every way.
TEST(PathWatchTest, TellsEachComingAndGoingOfTheDirectoryAtItsPath) {
  TempDir base;
  const fs::path top = base.path() / "a";
  // None of a, b and device exists yet, so the watch has to start from an ancestor and follow the
  // path down as it appears.
  const fs::path path = top / "b/device";
  std::vector<bool> told;
  platform::PathWatch watch(path, [&](bool present) { told.push_back(present); });
  ASSERT_TRUE(watch.watching()) << watch.watching().error().message();
  // The starting state is read here; the callback tells of changes after it.
  EXPECT_FALSE(watch.present());
  // The steps run in this order and each starts from what the one before it left, so they cannot
  // be reordered or dropped singly.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool present;
  } steps[] = {
      {"made with its parents at once", [&] { fs::create_directories(path); }, true},
      {"an ancestor removed", [&] { fs::remove_all(top); }, false},
      {"made again", [&] { fs::create_directories(path); }, true},
      {"an ancestor moved away", [&] { fs::rename(top, base.path() / "x"); }, false},
      {"moved back", [&] { fs::rename(base.path() / "x", top); }, true},
      {"removed and made anew before the loop runs",
       [&] {
         // The path holds a directory both before and after, yet one call with true is expected: a
         // holder of the old directory has to learn that it was replaced.
         fs::remove(path);
         fs::create_directory(path);
       },
       true},
      {"replaced by a file",
       [&] {
         fs::remove(path);
         // A regular file at the path counts as absent, because the watch is for a directory.
         std::ofstream(path) << "";
       },
       false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const size_t before = told.size();
    step.change();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return told.size() > before; }, 5000ms));
    // Waiting ends at the first call. This runs what is left, so the next line can tell one call
    // from several, for instance when three directories were made at once.
    platform::RunLoop::main().runPending();
    EXPECT_EQ(told.size(), before + 1);
    EXPECT_EQ(told.back(), step.present);
    EXPECT_EQ(watch.present(), step.present);
  }
  // What happens inside the directory, or beside it, is not told.
  fs::remove(path);
  fs::create_directory(path);
  // Eight calls: one for each of the seven steps and one for the directory that has just replaced
  // the file.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return told.size() == 8; }, 5000ms));
  fs::create_directory(path / "inside");
  fs::create_directory(top / "b/beside");
  platform::RunLoop::main().runPending();
  EXPECT_EQ(told.size(), 8u);
}

// A post that cannot reach its observers says so, to the centre's caller and in the CF call's
// effect, while one with nobody to reach (no directory for the name) is no failure; the next
// post, with descriptors again, reaches the observer.
TEST(SocketNotifyCenterTest, APostThatCannotReachItsObserversFailsAndSaysWhy) {
  TempDir root;
  // A centre separate from the one installed below, on the same root, so a post has to travel
  // through the socket to arrive.
  platform::SocketNotifyCenter observer(root.path());
  int got = 0;
  auto observation = observer.observe(kName, [&](std::string_view) { ++got; });
  ASSERT_EQ(observer.registrationError(observation.id()), "");
  // Returns the centre that was installed before, which is put back at the end.
  auto installed =
      platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root.path()));
  std::vector<platform::Effect> effects;
  auto previousSink =
      platform::setEffectSink([&](const platform::Effect& e) { effects.push_back(e); });

  // Posted while descriptors are available, to show that a missing directory for the name counts
  // as success.
  EXPECT_TRUE(platform::darwinNotifyCenter().post("com.example.nobody").hasValue());
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  rlimit none = limit;
  none.rlim_cur = lowestFreeDescriptor();
  ::setrlimit(RLIMIT_NOFILE, &none);
  const auto failed = platform::darwinNotifyCenter().post(kName);
  // This call returns no result, so the recorded effect is the one place where its failure can be
  // seen.
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), kName, nullptr,
                                       nullptr, true);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_FALSE(failed.hasValue());
  EXPECT_NE(failed.error().reason.find("Too many open files"), std::string::npos)
      << failed.error().reason;
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), kName, nullptr,
                                       nullptr, true);
  // The sink captures effects by reference, so it has to be replaced before this function returns.
  platform::setEffectSink(std::move(previousSink));
  platform::setDarwinNotifyCenter(std::move(installed));

  // Four posts were made, but those sent straight to the centre record no effect. The two here
  // come from the CF calls, the first without descriptors and the second with them again.
  ASSERT_EQ(effects.size(), 2u);
  const auto* failedPost = std::get_if<platform::effect::SignalPosted>(&effects[0]);
  ASSERT_NE(failedPost, nullptr);
  EXPECT_FALSE(failedPost->ok);
  EXPECT_NE(failedPost->error.find("Too many open files"), std::string::npos);
  const auto* post = std::get_if<platform::effect::SignalPosted>(&effects[1]);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->name, kName);
  EXPECT_TRUE(post->ok);
  EXPECT_EQ(post->error, "");
  // The centre that posted has been replaced by now. The datagram already waits in the observer's
  // socket, so it still arrives when the loop runs.
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got >= 1; }, 5000ms));
}

}  // namespace
}  // namespace zephlo::test
