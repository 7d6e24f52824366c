// The file interface on Windows.
//
// Every connection opens the file with all three share modes, so any number of readers
// and writers can hold it open at once, and a new file can be renamed over it; which of
// them may write is settled by the Writer lock, not by the share mode.
//
// Locks are LockFileEx byte-range locks on the same bytes as on POSIX (far past any page,
// so they never hide file data). They belong to the handle, so two connections in one
// process exclude each other as two processes do. Windows neither converts a lock from
// one mode to the other nor lets a handle take the same range twice without unlocking it
// twice, so each File remembers the mode it holds and converts in steps.
#include "jet/File.h"

#include <algorithm>
#include <array>

#include <windows.h>

namespace jet {

namespace {

constexpr uint64_t kLockBase = uint64_t(1) << 40;
// ReadFile and WriteFile take a 32-bit count.
constexpr size_t kLargestTransfer = size_t(1) << 30;
// FILETIME counts 100 ns from 1601-01-01; the stamps count ns from 1970-01-01.
constexpr int64_t kFileTimeTo1970 = 116444736000000000;

OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

int64_t nanoseconds(int64_t fileTime) { return (fileTime - kFileTimeTo1970) * 100; }

int64_t nanoseconds(const FILETIME& t)
{
    return nanoseconds(int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime));
}

// Identity, size and times of an open handle. The status-change time comes from the basic
// information, so a change in place whose write time was put back is still seen.
std::optional<FileStamp> stampOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = nanoseconds(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    stamp.changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        ? nanoseconds(basic.ChangeTime.QuadPart)
        : stamp.modified;
    return stamp;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool lockRange(HANDLE handle, FileLock which, LockMode mode)
{
    OVERLAPPED place = at(kLockBase + static_cast<uint64_t>(which));
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle, flags, 0, 1, 0, &place) != 0;
}

void unlockRange(HANDLE handle, FileLock which)
{
    OVERLAPPED place = at(kLockBase + static_cast<uint64_t>(which));
    UnlockFileEx(handle, 0, 1, 0, &place);
}

// What a File's handle points at: the Windows handle, and the mode it holds each lock in.
struct OpenFile {
    HANDLE handle;
    std::array<std::optional<LockMode>, 3> held;
};

OpenFile& openFileOf(intptr_t handle) { return *reinterpret_cast<OpenFile*>(handle); }

// Repeats a positioned ReadFile or WriteFile until every byte is through; false on an
// error or when the file ends first.
template <class Byte, class Transfer>
bool transferAll(HANDLE handle, uint64_t offset, std::span<Byte> bytes, Transfer transfer)
{
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED place = at(offset + done);
        DWORD count = 0;
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
        if (!transfer(handle, bytes.data() + done, want, &count, &place) || count == 0)
            return false;
        done += count;
    }
    return true;
}

} // namespace

std::unique_ptr<File> File::open(const std::filesystem::path& path, Mode mode)
{
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == Mode::CreateOrEmpty ? CREATE_ALWAYS : OPEN_EXISTING;
    const HANDLE handle =
        CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<File>(new File(reinterpret_cast<intptr_t>(new OpenFile{handle, {}})));
}

File::~File()
{
    OpenFile* open = &openFileOf(handle_);
    // Closing a handle frees its locks only eventually; unlocking first frees them now.
    for (size_t i = 0; i < open->held.size(); ++i) {
        if (open->held[i])
            unlockRange(open->handle, static_cast<FileLock>(i));
    }
    CloseHandle(open->handle);
    delete open;
}

bool File::readAt(uint64_t offset, std::span<uint8_t> out) const
{
    return transferAll(openFileOf(handle_).handle, offset, out, ReadFile);
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> bytes)
{
    return transferAll(openFileOf(handle_).handle, offset, bytes, WriteFile);
}

bool File::sync() { return FlushFileBuffers(openFileOf(handle_).handle) != 0; }

bool File::truncate(uint64_t length)
{
    const HANDLE handle = openFileOf(handle_).handle;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

std::optional<FileStamp> File::stamp() const { return stampOfHandle(openFileOf(handle_).handle); }

bool File::tryLock(FileLock which, LockMode mode)
{
    OpenFile& open = openFileOf(handle_);
    std::optional<LockMode>& held = open.held[static_cast<size_t>(which)];
    if (held == mode)
        return true;
    if (held == LockMode::Exclusive) {
        // Down to shared without a moment unlocked: a handle may add a shared lock to its
        // own exclusive one, and the next unlock takes the exclusive one away.
        if (!lockRange(open.handle, which, LockMode::Shared))
            return false;
        unlockRange(open.handle, which);
    } else if (held == LockMode::Shared) {
        // Up to exclusive: Windows cannot convert, so the shared lock is let go first and
        // taken again when the exclusive one is refused.
        unlockRange(open.handle, which);
        if (!lockRange(open.handle, which, LockMode::Exclusive)) {
            if (!lockRange(open.handle, which, LockMode::Shared))
                held.reset();
            return false;
        }
    } else if (!lockRange(open.handle, which, mode)) {
        return false;
    }
    held = mode;
    return true;
}

void File::unlock(FileLock which)
{
    OpenFile& open = openFileOf(handle_);
    std::optional<LockMode>& held = open.held[static_cast<size_t>(which)];
    if (!held)
        return;
    unlockRange(open.handle, which);
    held.reset();
}

std::optional<FileStamp> stampOfPath(const std::filesystem::path& path)
{
    // Opened for no access at all: enough to read the identity and times, and it stands
    // in nobody's way.
    const HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileStamp> stamp = stampOfHandle(handle);
    CloseHandle(handle);
    return stamp;
}

bool removeFile(const std::filesystem::path& path)
{
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// NTFS journals its directories itself, and a rename is made durable by its
// MOVEFILE_WRITE_THROUGH; Windows offers no flush for a directory.
bool syncDirectoryOf(const std::filesystem::path&) { return true; }

bool renameReplacesOpenFiles() { return false; }

std::tm localTimeOf(std::time_t moment)
{
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

} // namespace jet
