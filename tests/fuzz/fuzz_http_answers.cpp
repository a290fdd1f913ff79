// libFuzzer target over the HTTP answer reader of the remote clients' transport. The first byte of an
// input sets the cap (0 to 255 bytes) and the second the size of the pieces the rest is fed in, as a
// connection may split an answer anywhere. Whatever the bytes, the reader never holds more body than its
// cap, ends in one verdict at the end of the stream, holds no body after a refusal, and leaves the
// connection open for another request only after a whole answer its framing ended.
// Build with clang (see tests/CMakeLists.txt) and run, for instance:
//   build-fuzz/tests/fuzz_http_answers -max_total_time=300 tests/fuzz/http_answers
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clients/transport/http_answer_reader.h"

using velmora::HttpAnswerReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const qint64 cap = data[0];
    const size_t piece = 1 + data[1] % 64;
    HttpAnswerReader reader(cap);
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const size_t length = size - 2;
    for (size_t at = 0; at < length && reader.status() == HttpAnswerReader::Status::reading; at += piece) {
        reader.feed(bytes + at, static_cast<qint64>(std::min(piece, length - at)));
        if (reader.bodyBytes() > cap) std::abort();
    }
    reader.endOfStream();
    if (reader.status() == HttpAnswerReader::Status::reading) std::abort();
    if (reader.status() != HttpAnswerReader::Status::complete && reader.bodyBytes() != 0) std::abort();
    if (reader.leavesConnectionOpen() &&
        (reader.status() != HttpAnswerReader::Status::complete || reader.framedByClose()))
        std::abort();
    return 0;
}
