#include "platform/FileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

std::optional<std::string> readWholeFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

bool readFileInPieces(const QString& path, const std::function<void(std::string_view piece)>& receive)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(piece.data(), piece.size());
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        receive(std::string_view(piece.constData(), static_cast<size_t>(count)));
    }
}

bool writeWholeFile(const QString& path, std::string_view bytes)
{
    FileWriter file(path);
    return file.write(bytes) && file.commit();
}

// QSaveFile writes to a temporary file in the target's folder and on commit flushes,
// syncs and renames it over the target; it never falls back to writing the target in
// place. Unbuffered, so every write error shows in write()'s result instead of surfacing
// (or not) in a flush at commit.
FileWriter::FileWriter(const QString& path) : file_(std::make_unique<QSaveFile>(path))
{
    failed_ = path.isEmpty() || !file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

FileWriter::~FileWriter()
{
    if (file_->isOpen()) {
        file_->cancelWriting();
        file_->commit(); // with writing cancelled this only removes the temporary file
    }
}

bool FileWriter::write(std::string_view bytes)
{
    if (failed_)
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    failed_ = file_->write(bytes.data(), size) != size;
    return !failed_;
}

bool FileWriter::commit()
{
    if (failed_ || !file_->isOpen())
        return false;
    return file_->commit();
}

// A piece at a time: memory stays small whatever the file's size.
bool copyFile(const QString& source, const QString& destination)
{
    FileWriter file(destination);
    bool written = true;
    const bool read = readFileInPieces(source, [&](std::string_view piece) { written = file.write(piece) && written; });
    return read && written && file.commit();
}

bool deleteFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString runDirectoryFile(const QString& runDirectory, const QString& name)
{
    QString fileName = name;
    if (fileName.startsWith(u'\\') || fileName.startsWith(u'/'))
        fileName.remove(0, 1);
    const bool plain = !fileName.isEmpty() && fileName != u"." && fileName != u".."
                       && !fileName.contains(u'\\') && !fileName.contains(u'/')
                       && !fileName.contains(QChar(0));
    if (!plain || runDirectory.isEmpty())
        return {};
    if (runDirectory.endsWith(u'/') || runDirectory.endsWith(u'\\'))
        return runDirectory + fileName;
    return runDirectory + u'/' + fileName;
}

} // namespace platform
