// What replacing an output means: no stray file whatever ends the run,
// links followed as a shell's ">" follows them, owner and mode kept, and a
// temporary file no other user can open. Each case through the built
// program, with the unnamed temporary file (O_TMPFILE, where the system
// has it) and with the named one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

// What the POSIX back end of the output file adds to the standard-C++ one,
// which a build with BMP332_PORTABLE_OUTPUT tests instead.
#ifdef BMP332_PORTABLE_OUTPUT
#define SKIP_FOR_THE_PORTABLE_BACK_END(what) GTEST_SKIP() << "the standard-C++ output back end does not " what
#else
#define SKIP_FOR_THE_PORTABLE_BACK_END(what) (void)0
#endif

namespace {

const std::string kExe = BMP332_EXE;

enum class Temporary { Unnamed, Named };

Bytes SmallPicture()
{
    BmpFile f(3, 2, 24);
    f.pixelData = PackRows(24, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x123456}});
    return f.Build();
}

// Runs the program in `dir` with the temporary file of kind `t`; the
// environment is the test's own otherwise.
RunResult Convert(const TempDir& dir, Temporary t, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {t == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0",
                                    kExe};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", all, dir.path());
}

// Bytes the process has written so far, from /proc/PID/io; -1 once it is gone.
long long BytesWritten(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    return -1;
}

class OutputSafety : public ::testing::TestWithParam<Temporary> {
protected:
    TempDir dir;
};

TEST_P(OutputSafety, ASignalDuringTheWriteLeavesTheOldTargetAndNothingElse)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("remove its temporary file on a signal");
    if (!fs::exists("/proc/self/io"))
        GTEST_SKIP() << "no /proc/PID/io to see how far the write has come";
    // 3000 x 3000 pixels: a header of 54 MB, written over tens of
    // milliseconds at the least.
    BmpFile f(3000, 3000, 24);
    f.pixelData.assign(3000 * 9000, 0x5A);
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
    if (GetParam() == Temporary::Unnamed)
        signals.push_back(SIGKILL);  // only a file without a name survives no process
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        ASSERT_TRUE(WriteFile(dir / "out.h", {'o', 'l', 'd'}));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The signals at their default actions, as a user's shell leaves them.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
                signal(s, SIG_DFL);
            if (chdir(dir.path().c_str()) != 0)
                _exit(126);
            setenv("BMP332_NAMED_TEMPORARY", GetParam() == Temporary::Named ? "1" : "0", 1);
            // SIGXFSZ's default action dumps core: no core file may join
            // the folder whatever the limit the tests were started with.
            struct rlimit noCore { };
            setrlimit(RLIMIT_CORE, &noCore);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(kExe.c_str(), kExe.c_str(), "-q", "in.bmp", "out.h", "img", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until a few megabytes of the header are out, or the program
        // has ended (which fails the test). A machine starved of time may
        // take long; after a minute the signal goes anyway, mid-write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        long long written = 0;
        while ((written = BytesWritten(pid)) >= 0 && written < 2'000'000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const bool ended = written < 0;
        std::vector<std::string> during = dir.List();
        if (GetParam() == Temporary::Named && during.size() == 3) {
            struct stat st { };
            ASSERT_EQ(stat((dir / during[0]).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "the temporary file is open to its owner only";
        }
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_FALSE(ended) << "the program ended before 2 MB of its header were out";
        ASSERT_GT(written, 0) << "the program wrote nothing within a minute";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        if (GetParam() == Temporary::Unnamed) {
            EXPECT_EQ(during, (std::vector<std::string> {"in.bmp", "out.h"})) << "no name while it is written";
        } else {
            EXPECT_EQ(during.size(), 3u) << "a named temporary file while it is written";
        }
        EXPECT_EQ(ReadFile(dir / "out.h"), "old");
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "out.h"}));
    }
}

TEST_P(OutputSafety, AFileSizeLimitLeavesNoPartialHeaderNewOrReplaced)
{
    BmpFile f(64, 64, 24);
    f.pixelData.assign(64 * 192, 0x33);
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    ASSERT_TRUE(WriteFile(dir / "old.h", {'o', 'l', 'd'}));
    for (const char* out : {"old.h", "new.h"}) {
        const RunResult r =
            RunProgram("/bin/sh",
                       {"-c",
                        std::string("trap '' XFSZ; ulimit -f 8; BMP332_NAMED_TEMPORARY=") +
                            (GetParam() == Temporary::Named ? "1" : "0") + " exec \"$0\" in.bmp " + out + " img",
                        kExe},
                       dir.path());
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find(std::string("bmp332: ") + out + ": cannot write output: File too large"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFile(dir / "old.h"), "old");
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "old.h"})) << out;
    }
}

TEST_P(OutputSafety, AFailingCloseOrRenameIsAnErrorAndLeavesNothingBehind)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime must be the first library loaded";
#endif
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    ASSERT_TRUE(WriteFile(dir / "old.h", {'o', 'l', 'd'}));
    struct Case {
        const char* fail;
        const char* out;
        const char* reason;
    } cases[] = {
        {"fclose", "old.h", "Input/output error"},
        {"fclose", "new.h", "Input/output error"},
        {"rename", "old.h", "Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + " " + c.out);
        const RunResult r =
            RunProgram("/usr/bin/env",
                       {std::string("LD_PRELOAD=") + BMP332_FAULT_SHIM, std::string("BMP332_FAIL=") + c.fail,
                        GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0", kExe,
                        "-q", "in.bmp", c.out, "img"},
                       dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("bmp332: ") + c.out + ": cannot write output: " + c.reason + "\n");
        EXPECT_EQ(ReadFile(dir / "old.h"), "old");
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "old.h"}));
    }
}

TEST_P(OutputSafety, ASignalTheMomentTheTemporaryFileGetsANameLeavesNothing)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("remove its temporary file on a signal");
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime must be the first library loaded";
#endif
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    // The named file is made by open(); the unnamed one, when it replaces
    // a file, is named by linkat() just before the rename.
    const char* call = GetParam() == Temporary::Named ? "open" : "linkat";
    for (const char* out : {"old.h", "new.h"}) {
        SCOPED_TRACE(out);
        fs::remove(dir / "new.h");
        ASSERT_TRUE(WriteFile(dir / "old.h", {'o', 'l', 'd'}));
        const RunResult r =
            RunProgram("/usr/bin/env",
                       {std::string("LD_PRELOAD=") + BMP332_FAULT_SHIM, std::string("BMP332_SIGNAL_AT=") + call,
                        GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0", kExe,
                        "-q", "in.bmp", out, "img"},
                       dir.path());
        const bool replacing = std::string(out) == "old.h";
        if (GetParam() == Temporary::Named || replacing) {
            EXPECT_TRUE(r.signaled) << "status " << r.status << ": " << r.err;
            EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "old.h"}));
        } else {
            // A new file is named the target itself, complete.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadFile(dir / "new.h").rfind("/* header format", 0), 0u);
        }
        EXPECT_EQ(ReadFile(dir / "old.h"), "old");
    }
    // A pair that replaces both files: the signal comes as the second
    // temporary file gets its name, and both go, the first one's too.
    fs::remove(dir / "new.h");
    ASSERT_TRUE(WriteFile(dir / "old.c", {'c'}));
    const RunResult pair = RunProgram(
        "/usr/bin/env",
        {std::string("LD_PRELOAD=") + BMP332_FAULT_SHIM, std::string("BMP332_SIGNAL_AT=") + call, "BMP332_SIGNAL_NTH=2",
         GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0", kExe, "-q",
         "--declaration=old.h", "in.bmp", "old.c", "img"},
        dir.path());
    EXPECT_TRUE(pair.signaled) << "status " << pair.status << ": " << pair.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "old.c", "old.h"}));
    EXPECT_EQ(ReadFile(dir / "old.h"), "old");
    EXPECT_EQ(ReadFile(dir / "old.c"), "c");
}

// A target whose path fits the system's limit while its folder's path and
// a temporary file's name together do not: every name is taken in the
// folder, so the pair is written as any other.
TEST_P(OutputSafety, AFolderAsLongAsTheSystemAllowsStillTakesThePair)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("take names in a folder open as a descriptor");
    std::string deep;
    for (int i = 0; i < 16; ++i)
        deep += (i == 0 ? "" : "/") + std::string(254, static_cast<char>('a' + i));
    ASSERT_LT(deep.size() + 6, 4096u);
    ASSERT_GT(deep.size() + 29, 4096u) << "a temporary file's path must not fit";
    // Made, and read below, by paths from the test's folder: its absolute
    // path would be too long.
    auto shell = [this](const std::string& command, const std::string& arg) {
        return RunProgram("/bin/sh", {"-c", command, arg}, dir.path());
    };
    ASSERT_EQ(shell("mkdir -p \"$0\"", deep).status, 0);
    BmpFile big(64, 64, 24);
    big.pixelData.assign(64 * 64 * 3, 0x5A);
    ASSERT_TRUE(WriteFile(dir / "small.bmp", SmallPicture()));
    ASSERT_TRUE(WriteFile(dir / "big.bmp", big.Build()));
    for (const char* picture : {"small.bmp", "big.bmp"}) {
        SCOPED_TRACE(picture);
        const RunResult r = Convert(dir, GetParam(), {"-q", "--declaration=img.h", picture, deep + "/img.c", "img"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(ReadFile(dir / "img.h").find("#define IMG_WIDTH 64"), std::string::npos);
    const std::string definition = shell("cat \"$0\"", deep + "/img.c").out;
    EXPECT_NE(definition.find("IMG_WIDTH != 64"), std::string::npos);
    // The include leads from the definition's folder back to img.h.
    std::string up;
    for (int i = 0; i < 16; ++i)
        up += "../";
    EXPECT_NE(definition.find("#include \"" + up + "img.h\""), std::string::npos) << definition.substr(0, 200);
    EXPECT_EQ(shell("ls -A \"$0\"", deep).out, "img.c\n");
    // rm walks the folders one by one, as the scratch folder's own removal
    // by absolute paths could not.
    EXPECT_EQ(shell("rm -rf \"$0\"", deep.substr(0, 254)).status, 0);
}

TEST_P(OutputSafety, LinksAreFollowedAsAShellFollowsThem)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("follow links as open() does (dangling links, loops)");
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    ASSERT_EQ(Convert(dir, GetParam(), {"-q", "in.bmp", "ref.h", "img"}).status, 0);
    const std::string header = ReadFile(dir / "ref.h");
    fs::create_directory(dir / "real");
    ASSERT_TRUE(WriteFile(dir / "real/target.h", {'o'}));
    fs::create_symlink("real/target.h", dir / "first");
    fs::create_symlink("first", dir / "second");  // a link to a link
    fs::create_symlink("real/made.h", dir / "dangling");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("missing/x.h", dir / "into-missing");
    // A relative target is taken from the link's own folder.
    fs::create_symlink("target.h", dir / "real/beside.h");
    // A chain of 40 links, as many as the kernel follows (chain/c1 to
    // chain/c40), and one of 41 (chain/c0).
    fs::create_directory(dir / "chain");
    fs::create_symlink("../real/target.h", dir / "chain/c40");
    for (int k = 39; k >= 0; --k)
        fs::create_symlink("c" + std::to_string(k + 1), dir / ("chain/c" + std::to_string(k)));

    struct Case {
        const char* link;
        int status;
        const char* made;
        const char* error;
    } cases[] = {
        {"second", 0, "real/target.h", nullptr},
        {"dangling", 0, "real/made.h", nullptr},
        {"loop-a", 1, nullptr, "bmp332: loop-a: cannot create output: Too many levels of symbolic links\n"},
        {"into-missing", 1, nullptr, "bmp332: into-missing: cannot create output: No such file or directory\n"},
        {"real/beside.h", 0, "real/target.h", nullptr},
        {"chain/c1", 0, "real/target.h", nullptr},
        {"chain/c0", 1, nullptr, "bmp332: chain/c0: cannot create output: Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string before = fs::read_symlink(dir / c.link).string();
        const RunResult r = Convert(dir, GetParam(), {"-q", "in.bmp", c.link, "img"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link))) << "the link stays";
        EXPECT_EQ(fs::read_symlink(dir / c.link).string(), before);
        if (c.made != nullptr) {
            EXPECT_EQ(ReadFile(dir / c.made), header);
        }
        if (c.error != nullptr) {
            EXPECT_EQ(r.err, c.error);
        }
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"chain", "dangling", "first", "in.bmp", "into-missing", "loop-a",
                                                     "loop-b", "real", "ref.h", "second"}));
}

TEST_P(OutputSafety, AReplacedFileKeepsItsOwnerAndModeWithoutSetId)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("keep owners and groups");
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    struct Case {
        const char* name;
        unsigned mode;
        unsigned expected;
    } cases[] = {
        {"private.h", 0600, 0600},
        {"setuid.h", 04755, 0755},
        {"setgid.h", 02640, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(dir / c.name, {'o'}));
        ASSERT_EQ(chown((dir / c.name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod((dir / c.name).c_str(), c.mode), 0);
        const RunResult r = Convert(dir, GetParam(), {"-q", "in.bmp", c.name, "img"});
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st { };
        ASSERT_EQ(stat((dir / c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(ReadFile(dir / c.name).rfind("/* header format", 0), 0u);
    }
}

TEST_P(OutputSafety, AnOwnerThatCannotBeKeptWhereTheFileWouldBeMoreOpenKeepsTheOldFile)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("keep owners and groups");
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // nobody may replace files here
    std::string why;
    if (!NobodyCanRun(kExe, dir.path(), why))
        GTEST_SKIP() << why;
    // Files of root's that nobody may write: root's group may also read
    // the first, everyone may read and write the second.
    ASSERT_TRUE(WriteFile(dir / "group.h", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((dir / "group.h").c_str(), 0662), 0);
    ASSERT_TRUE(WriteFile(dir / "world.h", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((dir / "world.h").c_str(), 0666), 0);

    const std::string env = GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0";
    auto asNobody = [&](const char* out) {
        return RunAsNobody({"/usr/bin/env", env, kExe, "-q", "in.bmp", out, "img"}, dir.path());
    };
    const RunResult refused = asNobody("group.h");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "bmp332: group.h: cannot give the new file the old one's owner and permissions, so the "
                           "old file is kept: Operation not permitted\n");
    EXPECT_EQ(ReadFile(dir / "group.h"), "old");

    // Open to everyone before and after: replaced, though owned by nobody now.
    const RunResult open = asNobody("world.h");
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(ReadFile(dir / "world.h").rfind("/* header format", 0), 0u);
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"group.h", "in.bmp", "world.h"}));
}

TEST_P(OutputSafety, AFileTheUserMayNotWriteIsRefusedAsAShellRefusesIt)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("run as another user");
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the folder would let nobody replace anything
    std::string why;
    if (!NobodyCanRun(kExe, dir.path(), why))
        GTEST_SKIP() << why;
    const std::string env = GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0";
    struct Case {
        const char* name;
        unsigned owner;
        unsigned mode;
    } cases[] = {
        {"own-readonly.h", 65534, 0444},  // nobody's own, read-only
        {"roots.h", 0, 0644},  // root's, readable by all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(dir / c.name, {'o', 'l', 'd'}));
        ASSERT_EQ(chown((dir / c.name).c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod((dir / c.name).c_str(), c.mode), 0);
        const RunResult shell = RunAsNobody({"/bin/sh", "-c", std::string(": > ") + c.name}, dir.path());
        EXPECT_NE(shell.status, 0) << "a shell's > refuses it too";
        const RunResult r = RunAsNobody({"/usr/bin/env", env, kExe, "-q", "in.bmp", c.name, "img"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("bmp332: ") + c.name + ": cannot create output: Permission denied\n");
        EXPECT_EQ(ReadFile(dir / c.name), "old");
        // Root replaces it, keeping owner and mode.
        const RunResult root = Convert(dir, GetParam(), {"-q", "in.bmp", c.name, "img"});
        EXPECT_EQ(root.status, 0) << root.err;
        struct stat st { };
        ASSERT_EQ(stat((dir / c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ReadFile(dir / c.name).rfind("/* header format", 0), 0u);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "own-readonly.h", "roots.h"}));
}

TEST_P(OutputSafety, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowedByRoot)
{
    SKIP_FOR_THE_PORTABLE_BACK_END("follow links");
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    fs::create_directory(dir / "sticky");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);  // as /tmp is
    std::string why;
    if (!NobodyCanRun(kExe, dir.path(), why))  // nobody plants the link
        GTEST_SKIP() << why;
    // The rule as the kernel applies it, where fs.protected_symlinks is 1,
    // and as the program applies it to the links it follows itself, which
    // BMP332_PROTECTED_SYMLINKS=1 asks for whatever the setting.
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    setting >> protectedLinks;
    std::vector<std::string> ways = {"BMP332_PROTECTED_SYMLINKS=1"};
    if (protectedLinks == 1)
        ways.push_back("BMP332_PROTECTED_SYMLINKS=0");
    else
        std::printf("note: fs.protected_symlinks is %d here, so only the program's own rule is tried\n",
                    protectedLinks);
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(WriteFile(dir / "secret.h", {'o', 'l', 'd'}));
        ASSERT_EQ(chmod((dir / "secret.h").c_str(), 0600), 0);
        fs::remove(dir / "sticky/link.h");
        fs::remove(dir / "sticky/own.h");
        const RunResult plant = RunAsNobody({"/bin/ln", "-s", dir / "secret.h", "sticky/link.h"}, dir.path());
        ASSERT_EQ(plant.status, 0) << plant.err;
        auto convert = [&](const char* out) {
            return RunProgram("/usr/bin/env",
                              {way,
                               GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0",
                               kExe, "-q", "in.bmp", out, "img"},
                              dir.path());
        };
        const RunResult r = convert("sticky/link.h");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "bmp332: sticky/link.h: cannot create output: Permission denied\n");
        EXPECT_EQ(ReadFile(dir / "secret.h"), "old");
        // Root's own link beside it is followed as ever.
        fs::create_symlink(dir / "secret.h", dir / "sticky/own.h");
        const RunResult own = convert("sticky/own.h");
        EXPECT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(ReadFile(dir / "secret.h").rfind("/* header format", 0), 0u);
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "secret.h", "sticky"}));
    }
}

TEST_P(OutputSafety, TheStickyFolderRuleHoldsOnlyWhereTheKernelsDoes)
{
    // Where the kernel follows a link, so does the program: in a sticky
    // folder that is not world-writable, a link of the folder's owner, and
    // with the rule not asked for (BMP332_PROTECTED_SYMLINKS other than 1,
    // where the system's setting is 0).
    SKIP_FOR_THE_PORTABLE_BACK_END("follow links");
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string why;
    if (!NobodyCanRun(kExe, dir.path(), why))
        GTEST_SKIP() << why;
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    setting >> protectedLinks;
    struct Case {
        const char* rule;
        unsigned mode;  // of the folder once the link is in it; nobody owns it unless rootsFolder
        bool rootsFolder;
        const char* protect;  // BMP332_PROTECTED_SYMLINKS
        bool kernelFollows;  // whatever fs.protected_symlinks says
    };
    const Case cases[] = {
        {"sticky, not world-writable", 01755, true, "1", true},
        {"the link of the folder's owner", 01777, false, "1", true},
        {"the rule not asked for: 0", 01777, true, "0", false},
        {"the rule not asked for: 2", 01777, true, "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        if (!c.kernelFollows && protectedLinks != 0)
            continue;  // the kernel itself refuses this link here
        fs::remove_all(dir / "folder");
        fs::create_directory(dir / "folder");
        ASSERT_EQ(chown((dir / "folder").c_str(), c.rootsFolder ? 0 : 65534, c.rootsFolder ? 0 : 65534), 0);
        ASSERT_EQ(chmod((dir / "folder").c_str(), 01777), 0);
        ASSERT_TRUE(WriteFile(dir / "target.h", {'o', 'l', 'd'}));
        const RunResult plant = RunAsNobody({"/bin/ln", "-s", dir / "target.h", "folder/link.h"}, dir.path());
        ASSERT_EQ(plant.status, 0) << plant.err;
        ASSERT_EQ(chmod((dir / "folder").c_str(), c.mode), 0);
        const RunResult r =
            RunProgram("/usr/bin/env",
                       {std::string("BMP332_PROTECTED_SYMLINKS=") + c.protect,
                        GetParam() == Temporary::Named ? "BMP332_NAMED_TEMPORARY=1" : "BMP332_NAMED_TEMPORARY=0", kExe,
                        "-q", "in.bmp", "folder/link.h", "img"},
                       dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "target.h").rfind("/* header format", 0), 0u);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "folder/link.h")));
    }
}

// What the standard-C++ back end does in place of the system's calls: it
// cannot create through a dangling link as open() would, so it refuses
// one, and it keeps a file its owner may not write. (The POSIX back end's
// rules are LinksAreFollowedAsAShellFollowsThem and
// AFileTheUserMayNotWriteIsRefusedAsAShellRefusesIt.)
#ifdef BMP332_PORTABLE_OUTPUT
TEST_P(OutputSafety, TheStandardCppBackEndRefusesADanglingLinkAndAReadOnlyTarget)
{
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    fs::create_symlink("absent.h", dir / "dangling.h");
    ASSERT_TRUE(WriteFile(dir / "ro.h", {'o', 'l', 'd'}));
    fs::permissions(dir / "ro.h", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* target;
        const char* error;
    };
    const Case cases[] = {
        {"dangling.h", "bmp332: dangling.h: cannot create output: No such file or directory\n"},
        {"ro.h", "bmp332: ro.h: cannot create output: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RunResult r = Convert(dir, GetParam(), {"-q", "in.bmp", c.target, "img"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling.h")));
    EXPECT_FALSE(fs::exists(dir / "absent.h"));
    EXPECT_EQ(ReadFile(dir / "ro.h"), "old");
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"dangling.h", "in.bmp", "ro.h"}));
}
#endif

TEST_P(OutputSafety, ANewFileGetsAPlainCreatesMode)
{
    ASSERT_TRUE(WriteFile(dir / "in.bmp", SmallPicture()));
    for (const char* mask : {"022", "077", "002"}) {
        fs::remove(dir / "new.h");
        fs::remove(dir / "new.c");
        // The declaration and the definition are two new files of one run:
        // both get the mode, so the first one leaves the umask as it was.
        const RunResult r = RunProgram("/bin/sh",
                                       {"-c",
                                        std::string("umask ") + mask +
                                            "; BMP332_NAMED_TEMPORARY=" + (GetParam() == Temporary::Named ? "1" : "0") +
                                            " exec \"$0\" -q --declaration=new.h in.bmp new.c img",
                                        kExe},
                                       dir.path());
        EXPECT_EQ(r.status, 0);
        for (const char* name : {"new.h", "new.c"}) {
            struct stat st { };
            ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666u & ~std::stoul(mask, nullptr, 8)) << mask << " " << name;
        }
    }
}

std::string TemporaryKind(const ::testing::TestParamInfo<Temporary>& param)
{
    return param.param == Temporary::Named ? "Named" : "Unnamed";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputSafety, ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         TemporaryKind);

}  // namespace
