// libFuzzer target over the DER reader, the certificate reader and the CMS reader with its signer check.
// Build with clang (see tests/CMakeLists.txt) and run, for instance:
//   build-fuzz/tests/fuzz_signatures -max_total_time=300 tests/fixtures/p7m tests/fixtures/certs
#include <cstddef>
#include <cstdint>

#include "signatures/envelope_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    velmora::test::readAsn1(bytes);
    velmora::test::readCertificate(bytes);
    velmora::test::readEnvelope(bytes);
    return 0;
}
