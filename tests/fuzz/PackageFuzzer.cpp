// libFuzzer target: the package decoder over arbitrary bytes, under the build's package
// key (from its client.ini) so that the seed packages in tests/fixtures/packages decode
// and mutations reach the container and the zlib stream beneath the cipher.
#include "package/PackageCodec.h"
#include "platform/ClientSettings.h"

#include <cstdlib>

namespace {

const std::string& packageKey()
{
    static const std::string key = [] {
        const auto settings = platform::readClientSettings(TAOLIN_CLIENT_SETTINGS_FILE);
        return settings ? settings->packageKey : std::string();
    }();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const package::Bytes input(reinterpret_cast<const char*>(data), size);
    const package::Bytes decoded = package::decodePackage(input, packageKey());
    // Whatever decodes is a database the codec must carry unchanged.
    if (!decoded.empty() && package::decodePackage(package::encodePackage(decoded, packageKey()), packageKey()) != decoded)
        std::abort();
    // The same bytes taken as a container without the cipher.
    package::decompressData(input);
    return 0;
}
