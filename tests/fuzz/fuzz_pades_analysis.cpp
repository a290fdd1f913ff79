// libFuzzer target over the PAdES analysis of PDF bytes: the form fields read through our own object reader
// or qpdf, then every signed field tested (byte-range checks, CMS reading, digests and signature checks, the
// revision check through both readers). Its seeds are small signed files, one per layout of revisions
// (tests/fuzz/pdf_files, made by make_pdf_seeds.py). Build with clang (see tests/CMakeLists.txt) and run,
// for instance:
//   LSAN_OPTIONS=suppressions=tests/fuzz/lsan_suppressions.txt \
//     build-fuzz/tests/fuzz_pades_analysis -max_total_time=300 tests/fuzz/pdf_files
#include <cstddef>
#include <cstdint>

#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::standalone::DocumentPades pades;
    pades.bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    pades.parse();
    for (auto& record : pades.signatures) {
        try {
            pades.validateSignature(record);
        } catch (const velmora::SignatureException&) {
            // A signature that cannot be tested is an expected outcome.
        }
        pades.signedLength(record);
    }
    return 0;
}
