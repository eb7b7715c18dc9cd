// An output file that appears complete or not at all. A regular file (or a
// path that does not exist yet) is written to a temporary file in the same
// folder and put in place only after every write, the flush, the close and
// the naming succeeded; on any failure the temporary file goes and the
// target is left as it was. An existing non-regular file (a terminal, a
// pipe, /dev/null) is written directly. Several files are written as one
// through OutputTransaction (output_transaction.h).
//
// Symbolic links are followed to the end, as a shell's ">" follows them
// (paths.h): the file they finally name is written, and the links stay. A
// replaced file keeps its permission bits (never set-user-ID or
// set-group-ID) and, where the process may set them, its owner and group; a
// new file gets the mode of a plain create.
//
// On Linux the temporary file has no name until it is complete (O_TMPFILE),
// so that nothing is left behind whatever ends the process. Elsewhere, or
// where the file system refuses that, it is a named file of mode 0600 on the
// cleanup list (cleanup.h), which the stopping signals remove. Without POSIX
// or Windows, a named file and std::filesystem::rename. Without a file
// system (the browser page), bytes in memory that become a memory file.
#ifndef BMP332_PLATFORM_OUTPUT_FILE_H
#define BMP332_PLATFORM_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "byte_sink.h"
#include "errors.h"

// Where an output goes, decided once from the path the user gave.
struct OutputTarget {
    std::string path;  // as given
    bool standardOutput = false;  // it names the process's standard output

    // The target of `path`; see NamesStandardOutput.
    static OutputTarget Of(const std::string& path);
};

class OutputFile final : public ByteSink {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an uncommitted file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the target. Standard output is written through the descriptor
    // the process was given: a file opened for appending is appended to,
    // never truncated or replaced; it fails (EBADF) when the program was
    // started with it closed.
    bool Open(const OutputTarget& target);
    bool Write(const char* data, std::size_t size) override;
    // Flushes and closes the file, gives it its final owner and mode and,
    // where it replaces a file, a name beside it: every step that can fail
    // but the last. The target is untouched.
    bool Seal();
    // Puts a sealed file in place: one rename, or naming a new file. Call it
    // with the cleanup signals held (cleanup.h).
    bool Place();

    // Held while a run puts several files in place: a lock on this file's
    // folder (POSIX flock; nothing elsewhere), released when it goes. Null
    // when none can be had, which only loses the wait.
    class PlacingLock {
    public:
        explicit PlacingLock(int fd)
            : fd_(fd)
        {
        }
        ~PlacingLock();
        PlacingLock(const PlacingLock&) = delete;
        PlacingLock& operator=(const PlacingLock&) = delete;

    private:
        [[maybe_unused]] int fd_;  // unread where there is no lock
    };
    std::unique_ptr<PlacingLock> LockForPlacing() const;

    const Error& error() const { return error_; }
    // Whether what is written goes out at once (standard output, a pipe, a
    // terminal, a device), so that placing it does nothing.
    bool GoesOutAsWritten() const { return delivery_ == Delivery::StandardOutput || delivery_ == Delivery::Direct; }

    // Set BMP332_NAMED_TEMPORARY=1 in the environment to use a named
    // temporary file even where an unnamed one is possible (for tests).
    static bool NamedTemporaryForced();

private:
    bool Fail(ErrorCode code, int sysError);
    bool OpenStandardOutput();
    // Opens a path that is not standard output: one per back end.
    bool OpenPath(const std::string& path);
    void CloseStream();
    // Writes an existing non-regular target (a pipe, a terminal) itself.
    bool OpenDirectly();
    // Closes the flushed file with its final owner and mode (and name), and
    // puts it where it belongs: one of each per back end.
    bool SealFile();
    bool PlaceFile();
    // Gives an unnamed temporary file a name beside the target (POSIX).
    bool NameBesideTarget();
    // Closes the written file; false, the file abandoned, when the close
    // reports an error (the last buffered bytes may not have been written).
    bool CloseWritten();
    void Abandon();
    // Closes the target's folder (POSIX).
    void CloseFolder();

    std::FILE* file_ = nullptr;
    std::string target_;  // the file finally written, links followed
    std::string temp_;  // the named temporary file; empty if none
    // POSIX: the target's folder, open, and the target's name in it; the
    // temporary file's name is taken in it too.
    int folderFd_ = -1;
    std::string targetName_;
    int cleanupSlot_ = -1;  // its place on the cleanup list
    // How the bytes reach the target.
    enum class Delivery {
        None,  // not open
        StandardOutput,  // the process's own standard output
        Direct,  // the target itself: a pipe, a terminal, a device
        NamedTemporary,  // a named file beside the target, renamed over it
        UnnamedTemporary,  // an O_TMPFILE file, named when sealed (replacing) or placed (new)
        Held,  // bytes in memory, made a memory file when placed (memory_files.h)
    };
    Delivery delivery_ = Delivery::None;
    bool sealed_ = false;  // flushed and closed, not in place yet
    int linkFd_ = -1;  // its descriptor, kept open for naming it
    bool replacing_ = false;  // the target exists and is replaced
    // The replaced file's owner and mode (POSIX).
    unsigned long ownerId_ = 0;
    unsigned long groupId_ = 0;
    unsigned mode_ = 0;
    // The memory back end's bytes, which open_memstream() keeps.
    char* held_ = nullptr;
    std::size_t heldSize_ = 0;
    Error error_;
};

// "-", and the names of the process's own standard output (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), all of which mean standard output; and any
// other path of the file behind descriptor 1, whatever its spelling.
bool NamesStandardOutput(const std::string& path);
// Whether `path` names the very file standard output writes (the same
// device and inode): one per back end; false where nothing can tell.
bool IsTheFileOfStandardOutput(const std::string& path);

#endif
