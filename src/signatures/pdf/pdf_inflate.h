// Flate data decoded by the writer's own readings of a file: the object streams whose numbers it counts, the
// appearances of a form's fields it compares with their values.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace velmora {

// What decoding Flate data gave: the bytes decoded so far, whether the decoder started and the compressed
// data ended within `limit` decoded bytes, and how many bytes of the input followed that end.
struct PdfInflation {
    QByteArray bytes;
    bool started = false;
    bool ended = false;
    qsizetype after = 0;
};
PdfInflation pdfInflate(QByteArrayView data, qsizetype limit);

// `data` decoded as /FlateDecode without parameters decodes it; none when it does not decode or would decode
// to more than `limit` bytes. Bytes after the end of the compressed data are ignored, as readers ignore them.
std::optional<QByteArray> pdfInflated(QByteArrayView data, qsizetype limit);

}  // namespace velmora
