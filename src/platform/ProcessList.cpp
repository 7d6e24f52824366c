#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace platform {

namespace {

// Target of a symbolic link as raw bytes; empty when it cannot be read.
QByteArray readLink(const QByteArray& path)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

std::string afterLastSlash(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1).toStdString();
}

std::string executableNameOf(const QByteArray& pidDirectory)
{
    const QByteArray link = readLink(pidDirectory + "/exe");
    if (!link.isEmpty())
        return afterLastSlash(link);
    QFile cmdline(QFile::decodeName(pidDirectory + "/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    return afterLastSlash(cmdline.readAll().split('\0').constFirst());
}

} // namespace

std::vector<std::string> runningExecutableNames()
{
    std::vector<std::string> names;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        std::string name = executableNameOf("/proc/" + entry.toLatin1());
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::string ownExecutableName()
{
    return afterLastSlash(readLink("/proc/self/exe"));
}

namespace {

class SystemProcessList : public ProcessList {
public:
    std::vector<std::string> runningExecutableNames() override { return platform::runningExecutableNames(); }
    std::string ownExecutableName() override { return platform::ownExecutableName(); }
};

SystemProcessList systemProcessList;
ProcessList* installed = nullptr;

} // namespace

ProcessList& processList()
{
    return installed ? *installed : systemProcessList;
}

ProcessList* installProcessList(ProcessList* replacement)
{
    ProcessList* previous = installed;
    installed = replacement;
    return previous;
}

} // namespace platform
