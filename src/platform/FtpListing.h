#pragma once
// Directory listings as FTP servers send them in answer to LIST. Two layouts are read:
//
//   Unix "ls -l":  perms links owner [group] size month day (HH:MM | year) name
//                  -rw-r--r--   1 owner group     1536 Aug 10 09:05 report.doc
//                  drwxr-xr-x   2 owner group     4096 Aug 10  2018 old
//                  lrwxrwxrwx   1 owner group        9 Aug 10 09:05 link -> target
//   DOS / IIS:     MM-DD-YY[YY]  HH:MM(AM|PM)  (<DIR> | size)  name
//                  08-10-18  09:05AM       <DIR>          old
//                  08-10-2018  02:00PM              1536 report.doc
//
// A Unix line with a clock time carries no year: the year is the one that puts the
// time at most a day after today (a file stamped "Dec 31" seen on 1 January is from
// last year). Times are taken as the server writes them, without any time-zone
// conversion. Lines of neither layout ("total 12", blank lines) are skipped, and so
// are the "." and ".." entries, which name no file of the folder. A name is taken from
// the column where the layout puts it, so blanks at its start and end are kept; a link's
// name ends at the first " -> " after its first character, so no entry has an empty name.
//
// A listing is read line by line as it arrives. It keeps at most kMaxListedEntries
// entries whose names take at most kMaxListedNameBytes together, and drops the rest, so
// that a folder of millions of files costs the client a bounded amount of memory. A line
// longer than kMaxListingLineBytes lists no entry: no file system has names that long.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxListedEntries = 100000;
inline constexpr size_t kMaxListedNameBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxListingLineBytes = 4096;

struct FtpListEntry {
    std::string name;     // as listed, in the server's encoding, no folder part
    int64_t size = 0;     // bytes; 0 for a DOS "<DIR>" line
    double modified = 0;  // OLE Automation date (days since 1899-12-30)
};

struct FtpListing {
    std::vector<FtpListEntry> entries;  // in the order the server sent them
    bool cut = false;                   // entries beyond the bounds were dropped
};

// Reads a listing handed over in pieces, holding one line at a time besides the entries.
// today (the current date in UTC) places year-less Unix stamps in a year.
class FtpListingReader {
public:
    explicit FtpListingReader(std::chrono::sys_days today);
    void feed(std::string_view piece);
    // The entries of the listing; files and subfolders alike.
    FtpListing finish();

private:
    void takeLine();
    std::chrono::sys_days today_;
    std::string line_;
    bool lineTooLong_ = false;
    size_t nameBytes_ = 0;
    FtpListing listing_;
};

// A whole listing read at once.
FtpListing parseFtpListing(std::string_view listing, std::chrono::sys_days today);

// The OLE Automation date of a calendar date and time of day.
double oleDateTime(std::chrono::year_month_day date, int hour, int minute, int second);

} // namespace platform
