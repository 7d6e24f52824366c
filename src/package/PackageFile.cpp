#include "package/PackageFile.h"

namespace package {

PackageFile::PackageFile(const QString& target, const std::string& key)
    : file_(target), decoder_(key, [this](std::string_view data) {
          writeFailed_ = writeFailed_ || !file_.write(data);
          return true;
      })
{
}

void PackageFile::feed(std::string_view piece)
{
    if (!discarded_)
        decoder_.feed(piece);
}

PackageFile::Outcome PackageFile::finish()
{
    // An empty database is no usable package: data.mdb is never replaced by nothing.
    if (discarded_ || decoder_.finish() != DecodeFailure::None || decoder_.decodedSize() == 0)
        return Outcome::NoPackage;
    if (writeFailed_ || !file_.commit())
        return Outcome::WriteFailed;
    return Outcome::Written;
}

} // namespace package
