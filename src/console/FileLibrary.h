#pragma once
// The internal file library (WEB/inner/ on the main FTP server) without its window: the
// texts of the list's columns, the listing kept in the process state, and the rules a
// download follows (which names may be asked for, the name and folder the save dialog
// proposes, the folders no download may be saved in). GroupBConsoleWindow shows it.
#include "platform/FtpListing.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace app {
struct ProcessState;
}

namespace console {

// The library's folder on the main FTP server.
inline constexpr char kLibraryFolder[] = "WEB/inner/";

// Column texts of the library list: the time as "2018年8月10日9时5分" (no time part at
// midnight), the size in kilobytes rounded to two decimals, as "0.49 kb".
QString libraryTimeText(double modified);
QString librarySizeText(int64_t bytes);

// A listed name as the list shows it: the server's bytes read as GBK, zero bytes
// included, with control characters shown as their pictures ("␍", "␀", "␉").
QString libraryNameText(const std::string& name);

// Replaces the library listing held in the process state (names, sizes, times, in the
// server's order) by entries, and forgets the selected rows.
void keepLibraryListing(app::ProcessState& state, std::vector<platform::FtpListEntry> entries);

// The index in the kept listing of the entry that row of the list shows: the rows show
// the server's order reversed.
qsizetype libraryEntryOfRow(const app::ProcessState& state, int row);

// Whether a listed name can be downloaded: one plain name of the folder, without control
// characters (which would break the request line) and without a path part ("/", "\",
// "." or ".."), which would reach outside the library.
bool downloadableLibraryName(const std::string& name);

// A listed name as the save dialog proposes it: a plain file name, with folder separators
// and the characters no file name may hold replaced by "_".
QString plainFileName(const QString& name);

// Where the save dialog opens: the member's downloads folder, or the home folder when
// there is none.
QString saveDialogFolder();

// Whether a download saved at path would land in the run folder or the program's folder
// (or a folder below either), whatever its name: files there are read by the client
// (data.mdb and its journal, client.ini, the DLLs and tools beside the program) and a
// download must not stand in for one. Links are followed as a save follows them: those
// in the folders on the way, and one at path itself, which a save writes through. Folders
// compare as the file system names them, so in any case on Windows.
bool liesInClientFolders(const app::ProcessState& state, const QString& path);

} // namespace console
