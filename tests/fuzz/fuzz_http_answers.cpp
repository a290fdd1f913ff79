// libFuzzer target over the HTTP answer reader of the remote clients' transport, and over the reading of
// a document download's body as it arrives. The first byte of an input sets the cap (0 to 255 bytes) and
// the second the size of the pieces the rest is fed in, as a connection may split an answer anywhere.
// Whatever the bytes, the reader never holds more body than its cap, ends in one verdict at the end of
// the stream, holds no body after a refusal, and leaves the connection open for another request only
// after a whole answer its framing ended. The same bytes read with the body going to a document stream
// end in the same verdict; the body taken whole by another stream gives what the pieces gave (the kept
// answer, the decoded bytes or their refusal).
// Build with clang (see tests/CMakeLists.txt) and run, for instance:
//   build-fuzz/tests/fuzz_http_answers -max_total_time=300 tests/fuzz/http_answers
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clients/process_platform/document_content_stream.h"
#include "clients/transport/http_answer_reader.h"

using velmora::DocumentContentStream;
using velmora::HttpAnswerReader;

namespace {

// What a stream kept, its own mark made the same for all.
QByteArray keptOf(DocumentContentStream& stream) {
    QByteArray kept = stream.heldBody();
    if (stream.tookText()) kept.replace(stream.mark(), "MARK");
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const qint64 cap = data[0];
    const size_t piece = 1 + data[1] % 64;
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const size_t length = size - 2;
    HttpAnswerReader reader(cap);
    HttpAnswerReader streamed(cap);
    DocumentContentStream pieces;
    streamed.setBodySink(&pieces);
    for (size_t at = 0; at < length && reader.status() == HttpAnswerReader::Status::reading; at += piece) {
        const qint64 count = static_cast<qint64>(std::min(piece, length - at));
        reader.feed(bytes + at, count);
        streamed.feed(bytes + at, count);
        if (reader.bodyBytes() > cap || streamed.bodyBytes() != 0) std::abort();
    }
    reader.endOfStream();
    streamed.endOfStream();
    if (reader.status() == HttpAnswerReader::Status::reading) std::abort();
    if (reader.status() != HttpAnswerReader::Status::complete && reader.bodyBytes() != 0) std::abort();
    if (reader.leavesConnectionOpen() &&
        (reader.status() != HttpAnswerReader::Status::complete || reader.framedByClose()))
        std::abort();
    if (streamed.status() != reader.status() || streamed.statusCode() != reader.statusCode()) std::abort();
    if (reader.status() != HttpAnswerReader::Status::complete) return 0;

    const QByteArray body = reader.takeBody();
    DocumentContentStream whole;
    whole.begin(body.size());
    whole.take(body.constData(), body.size());
    if (keptOf(pieces) != keptOf(whole) || pieces.tookText() != whole.tookText()) std::abort();
    if (!pieces.tookText() && pieces.heldBody() != body) std::abort();
    if (pieces.textIsJson() != whole.textIsJson() || pieces.takeContent() != whole.takeContent())
        std::abort();
    return 0;
}
