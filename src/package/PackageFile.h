#pragma once
// A package decoded into a file as it arrives (from the web server or from a file the
// user chose): the database bytes go straight into a temporary file beside the target,
// and only a package that decoded whole is put in place. Memory stays small however
// large the package or the database.
#include "package/PackageCodec.h"
#include "platform/FileStore.h"

#include <QString>
#include <string>
#include <string_view>

namespace package {

class PackageFile {
public:
    enum class Outcome {
        Written,      // the package decoded and the target holds its database
        NoPackage,    // nothing usable arrived: empty, not a package, damaged; target untouched
        WriteFailed,  // the package decoded, but the target could not be written; untouched
    };

    PackageFile(const QString& target, const std::string& key);

    // The next bytes of the package.
    void feed(std::string_view piece);
    // What arrived is not to be used (the transfer failed): finish() says NoPackage.
    void discard() { discarded_ = true; }
    // Puts the database in place when the package decoded; the outcome either way.
    Outcome finish();

private:
    platform::FileWriter file_;
    // A failed write does not stop the decoding: whether the package was good decides
    // which of the two failures it is.
    bool writeFailed_ = false;
    bool discarded_ = false;
    PackageDecoder decoder_;
};

} // namespace package
