// The file interface on POSIX systems. Locks are open-file-description locks (F_OFD_SETLK),
// which belong to one open file rather than to the whole process: closing another
// descriptor of the same file in the process does not drop them, and two connections in
// one process exclude each other.
#include "jet/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

// Far past the largest Jet file (2^24 pages of 4 KiB), so no page byte is ever locked.
constexpr off_t kLockBase = off_t(1) << 40;

int fdOf(intptr_t handle) { return static_cast<int>(handle); }

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileStamp stampOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// Repeats a positioned read or write until every byte is through; false on an error or
// when the file ends first.
template <class Byte, class Transfer>
bool transferAll(std::span<Byte> bytes, uint64_t offset, Transfer&& transfer)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = transfer(bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool setLock(int fd, FileLock which, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + static_cast<off_t>(which);
    lock.l_len = 1;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<File> File::open(const std::filesystem::path& path, Mode mode)
{
    const int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::ReadWrite ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? nullptr : std::unique_ptr<File>(new File(fd));
}

File::~File() { ::close(fdOf(handle_)); }

bool File::readAt(uint64_t offset, std::span<uint8_t> out) const
{
    return transferAll(out, offset, [&](uint8_t* at, size_t size, off_t where) {
        return pread(fdOf(handle_), at, size, where);
    });
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> bytes)
{
    return transferAll(bytes, offset, [&](const uint8_t* at, size_t size, off_t where) {
        return pwrite(fdOf(handle_), at, size, where);
    });
}

bool File::sync() { return fsync(fdOf(handle_)) == 0; }

bool File::truncate(uint64_t length) { return ftruncate(fdOf(handle_), static_cast<off_t>(length)) == 0; }

std::optional<FileStamp> File::stamp() const
{
    struct stat st;
    if (fstat(fdOf(handle_), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

bool File::tryLock(FileLock which, LockMode mode)
{
    return setLock(fdOf(handle_), which, mode == LockMode::Shared ? F_RDLCK : F_WRLCK);
}

void File::unlock(FileLock which) { setLock(fdOf(handle_), which, F_UNLCK); }

std::optional<FileStamp> stampOfPath(const std::filesystem::path& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

bool removeFile(const std::filesystem::path& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 && syncDirectoryOf(to);
}

bool syncDirectoryOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameReplacesOpenFiles() { return true; }

std::tm localTimeOf(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

} // namespace jet
