#include "console/FileLibrary.h"

#include "app/ProcessState.h"
#include "app/TextConversions.h"
#include "platform/Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace console {

namespace {

// Links followed at most, as the systems themselves stop (ELOOP) on a circle of links.
constexpr int kMaxLinks = 40;

// The folder a save to path writes into, with every link resolved: a link at path is
// followed to its target, even one that does not exist yet. Empty when that folder
// does not exist, so that nothing can be saved there.
QString savedFolder(const QString& path)
{
    QFileInfo file(path);
    for (int link = 0; link < kMaxLinks && file.isSymLink(); ++link)
        file.setFile(file.symLinkTarget());
    return QFileInfo(file.absolutePath()).canonicalFilePath();
}

// Whether folder, or one of the folders above it, is ancestor. Both exist.
bool isFolderOrBelow(QDir folder, const QDir& ancestor)
{
    for (;;) {
        if (folder == ancestor)
            return true;
        if (folder.isRoot() || !folder.cdUp())
            return false;
    }
}

} // namespace

QString libraryTimeText(double modified) { return platform::fromGbk(app::dateTimeToText(modified)); }

QString librarySizeText(int64_t bytes)
{
    const double kilobytes = app::roundNumber(static_cast<double>(bytes) / 1024.0, 2);
    return QString::fromStdString(app::numberToText(kilobytes)) + QStringLiteral(" kb");
}

QString libraryNameText(const std::string& name)
{
    // GBK text stops at a zero byte; each piece between them is converted on its own.
    QString text;
    size_t at = 0;
    for (size_t zero = name.find('\0'); zero != std::string::npos; zero = name.find('\0', at)) {
        text += platform::fromGbk(name.substr(at, zero - at)) + QChar(0);
        at = zero + 1;
    }
    text += platform::fromGbk(name.substr(at));
    // Control characters show as their pictures (U+2400..U+2421), one per character.
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

void keepLibraryListing(app::ProcessState& state, std::vector<platform::FtpListEntry> entries)
{
    state.libraryNames.clear();
    state.librarySizes.clear();
    state.libraryTimes.clear();
    state.librarySelectedRows.clear();
    for (platform::FtpListEntry& entry : entries) {
        state.libraryNames << std::move(entry.name);
        state.librarySizes << entry.size;
        state.libraryTimes << entry.modified;
    }
}

qsizetype libraryEntryOfRow(const app::ProcessState& state, int row) { return state.libraryNames.size() - 1 - row; }

bool downloadableLibraryName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\')
            return false;
        // A GBK trail byte may be the byte of a backslash; it is part of its character.
        // A lead byte followed by no trail byte starts no character: the byte after it
        // is a character of its own, and is checked as one.
        if (platform::isGbkLeadByte(byte) && at + 1 < name.size()
            && platform::isGbkTrailByte(static_cast<unsigned char>(name[at + 1])))
            ++at;
    }
    return true;
}

QString plainFileName(const QString& name)
{
    QString plain = name;
    for (QChar& c : plain) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return plain;
}

QString saveDialogFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

bool liesInClientFolders(const app::ProcessState& state, const QString& path)
{
    const QString folder = savedFolder(path);
    if (folder.isEmpty())
        return false;
    for (const QString& own : {state.runDirectory, state.programDirectory}) {
        // QDir compares as the file system does: after links, and in any case on Windows.
        if (!own.isEmpty() && QFileInfo(own).isDir() && isFolderOrBelow(QDir(folder), QDir(own)))
            return true;
    }
    return false;
}

} // namespace console
