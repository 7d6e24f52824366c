#pragma once
// Every access of the engine to a file goes through this one small interface: positioned
// reads and writes, sync, truncation, a stamp telling whether a file changed, advisory
// locks, and the few system facts the engine asks about files and local time. The engine holds no other platform call; FilePosix.cpp and FileWin32.cpp implement
// it, and CMake builds the one for the system at hand.
//
// Locks. Three advisory locks on single bytes far past any page (so no data byte is ever
// locked) coordinate every connection of every process on one database file. They belong
// to the open file, not the process, so two connections in one process exclude each other
// as two processes do:
//   Writer  exclusive for a write transaction's whole life: one writer at a time.
//   Pages   shared for an operation that reads; exclusive while a commit (or a recovery)
//           changes pages in place, so a read sees the file before or after, never during.
//   Gate    held shared for a moment on the way to a shared Pages lock, and exclusive by a
//           commit waiting for Pages: new readers queue behind a waiting commit instead of
//           starving it.
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace jet {

// What is compared to tell whether a file changed between two looks.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;   // a file renamed over the path has another identity
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds since 1970-01-01 UTC
    int64_t changed = 0;  // status change (metadata or contents), the same clock
    bool sameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
    bool operator==(const FileStamp&) const = default;
};

enum class FileLock { Writer, Pages, Gate };
enum class LockMode { Shared, Exclusive };

class File {
public:
    enum class Mode {
        Read,
        ReadWrite,     // an existing file
        CreateOrEmpty, // read-write; created when missing, emptied when present
    };

    // Null when the file cannot be opened so.
    static std::unique_ptr<File> open(const std::filesystem::path& path, Mode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Exactly out.size() bytes at offset; false on an error or when the file ends first.
    bool readAt(uint64_t offset, std::span<uint8_t> out) const;
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes);
    bool sync();
    bool truncate(uint64_t length);
    // The open file's stamp; empty on an error.
    std::optional<FileStamp> stamp() const;

    // Takes (or changes the mode of) a lock without waiting; false when another open file
    // holds one that conflicts. An exclusive lock needs a file open for writing.
    bool tryLock(FileLock which, LockMode mode);
    void unlock(FileLock which);

private:
    explicit File(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

// The stamp of whatever file is at path now; empty when there is none.
std::optional<FileStamp> stampOfPath(const std::filesystem::path& path);
// True when the file is gone afterwards (also when it was never there).
bool removeFile(const std::filesystem::path& path);
// Puts the file at from in the place of the file at to (which may exist) in one step:
// whoever opens to finds the old file or the whole new one. Durable when it returns true.
bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a file's creation, removal or renaming in its directory durable.
bool syncDirectoryOf(const std::filesystem::path& path);
// True where a file renamed over another replaces it while others hold it open (POSIX);
// false where an open handle stands in the way of the rename (Windows).
bool renameReplacesOpenFiles();
// A path as UTF-8 text, for messages (a path's narrow form on Windows is the ANSI code page).
std::string pathText(const std::filesystem::path& path);
// Now, on the clock that file times are taken from (nanoseconds since 1970-01-01 UTC).
int64_t fileClockNow();
// Bytes this process may still write on the file system that holds path (an existing
// file or folder); empty when the system does not tell.
std::optional<uint64_t> freeSpaceAt(const std::filesystem::path& path);
// A moment as the calendar date and time of the system's local time zone.
std::tm localTimeOf(std::time_t moment);

// How long a reader waits for a commit to finish, and a commit for the reads under way,
// before it gives up with an error (commits and reads last far less).
constexpr std::chrono::milliseconds kLockPatience{20000};

// Tries a lock until it is granted or `patience` runs out (a few milliseconds between tries).
bool waitForLock(File& file, FileLock which, LockMode mode, std::chrono::milliseconds patience);

} // namespace jet
