// The text of the objects of a PDF file as its last revision holds them: where its cross-reference data
// says an object lies, at an offset of the file or inside an object stream, the bytes of the object's
// value exactly as written. The signature writer puts these bytes back into the objects its update writes
// again, so that what it does not change keeps every token it had.
//
// qpdf reads the cross-reference data and decodes object streams; nothing of qpdf shows through here but
// the name of its document class, for a reader over a document qpdf already opened.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>

class QPDF;

namespace velmora {

class PdfOriginalObjects {
public:
    // The file's bytes, which must outlive this reader. A file qpdf cannot read holds no objects here.
    explicit PdfOriginalObjects(QByteArrayView pdf);
    // The objects of `document`, which qpdf read from `pdf` (its object table, rebuilt or not, tells where
    // they lie); both must outlive this reader.
    PdfOriginalObjects(QByteArrayView pdf, QPDF& document);
    ~PdfOriginalObjects();
    PdfOriginalObjects(const PdfOriginalObjects&) = delete;
    PdfOriginalObjects& operator=(const PdfOriginalObjects&) = delete;

    // The value of object `number` `generation` as written (without "n g obj" and "endobj"); none when the
    // last revision does not hold it, when it is a stream, or when its text is not one value. The file's
    // cross-reference data is read at the first call.
    std::optional<QByteArray> text(int number, int generation);
    // The same for the object that begins at `offset` of `pdf` (where a reader found it); none when that
    // object is not there.
    static std::optional<QByteArray> textAt(QByteArrayView pdf, qint64 offset, int number, int generation);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
