/*
 * Decompresses zlib data from memory chunk by chunk until it ends, fails or outgrows a limit;
 * pdfInflated keeps only complete results.
 */
#include "signatures/pdf/pdf_inflate.h"

#include <zlib.h>

#include <limits>

namespace velmora {

PdfInflation pdfInflate(QByteArrayView data, qsizetype limit) {
    PdfInflation inflation;
    // The cast to uInt below would cut a longer size short.
    if (data.size() > qsizetype(std::numeric_limits<uInt>::max())) return inflation;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return inflation;
    inflation.started = true;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        // Truncated input ends the loop with Z_BUF_ERROR, as no progress is possible.
        result = inflate(&stream, Z_NO_FLUSH);
        inflation.bytes.append(chunk, qsizetype(sizeof(chunk) - stream.avail_out));
        // This overrides even Z_STREAM_END, so `ended` stays false; `bytes` may exceed the limit
        // by up to one chunk.
        if (inflation.bytes.size() > limit) result = Z_MEM_ERROR;
    }
    inflation.ended = result == Z_STREAM_END;
    inflation.after = qsizetype(stream.avail_in);
    inflateEnd(&stream);
    return inflation;
}

std::optional<QByteArray> pdfInflated(QByteArrayView data, qsizetype limit) {
    PdfInflation inflation = pdfInflate(data, limit);
    if (!inflation.ended) return std::nullopt;
    return std::move(inflation.bytes);
}

}  // namespace velmora
