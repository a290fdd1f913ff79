// The two-phase PDF signature writer, run by the module of the PDF signature libraries
// (podofo_signature_writer.cpp), which is loaded the first time a field is written.
#include "signatures/pdf/pdf_signature_writer.h"

#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "core/utils/program_modules.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_signature_library.h"

namespace velmora {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("PdfSignatures"));
    return l;
}

}  // namespace

PdfSignatureLibrary& PdfSignatureLibrary::module() {
    static ProgramModule signatures("velmora_pdf_signatures", logger(), "PDF.SIGNATURES");
    QString failure;
    auto* loaded = qobject_cast<PdfSignatureLibrary*>(signatures.object(&failure));
    if (!loaded)
        throw SignatureException(
            QStringLiteral("PDF.SIGNATURES"),
            QStringLiteral("The PDF signature libraries could not be loaded: ") + failure);
    return *loaded;
}

PdfFieldRect PdfSignatureWriter::fieldRect(int rotation, double W, double H, double x, double y, double w,
                                           double h) {
    return PdfSignatureLibrary::module().fieldRect(rotation, W, H, x, y, w, h);
}

QString PdfSignatureWriter::freeFieldName(const QString& wished, const QStringList& taken) {
    return PdfSignatureLibrary::module().freeFieldName(wished, taken);
}

QStringList PdfSignatureWriter::fieldNames(const QByteArray& pdf) {
    return PdfSignatureLibrary::module().fieldNames(pdf);
}

PreparedPdfSignature PdfSignatureWriter::prepare(const QByteArray& input,
                                                 const PdfSignatureRequest& request) {
    PdfSignatureRun run(input);
    PreparedPdfSignature prepared = run.prepare(request);
    prepared.bytes = run.takeBytes();
    return prepared;
}

QByteArray PdfSignatureWriter::embed(PreparedPdfSignature prepared, const QByteArray& cms) {
    checkFits(prepared, prepared.bytes, cms);
    writeHex(prepared, prepared.bytes, cms);
    return std::move(prepared.bytes);
}

void PdfSignatureWriter::checkFits(const PreparedPdfSignature& prepared, const QByteArray& bytes,
                                   const QByteArray& cms) {
    PdfSignatureLibrary::module().checkFits(prepared, bytes, cms);
}

void PdfSignatureWriter::writeHex(const PreparedPdfSignature& prepared, QByteArray& bytes,
                                  const QByteArray& cms) {
    PdfSignatureLibrary::module().writeHex(prepared, bytes, cms);
}

struct PdfSignatureRun::State {
    std::unique_ptr<PdfSignatureLibrary::Run> run;
};

PdfSignatureRun::PdfSignatureRun(QByteArray document, int fields) : _state(std::make_unique<State>()) {
    _state->run = PdfSignatureLibrary::module().run(std::move(document), fields);
    _bytes = _state->run->bytes();
}

PdfSignatureRun::~PdfSignatureRun() = default;

namespace {

// While the module's run changes the document, its copy is the only one (no copy of the whole document
// on write); this run's copy is taken again afterwards, whatever the outcome.
class HandedOver {
public:
    HandedOver(QByteArray& bytes, const PdfSignatureLibrary::Run& run) : _bytes(bytes), _run(run) {
        _bytes = QByteArray();
    }
    ~HandedOver() { _bytes = _run.bytes(); }

private:
    QByteArray& _bytes;
    const PdfSignatureLibrary::Run& _run;
};

}  // namespace

PreparedPdfSignature PdfSignatureRun::prepare(const PdfSignatureRequest& request) {
    PdfSignatureRequest timed = request;
    if (!timed.signingTime.isValid()) timed.signingTime = Clock::instance().now();
    const HandedOver handedOver(_bytes, *_state->run);
    return _state->run->prepare(timed);
}

void PdfSignatureRun::embed(const PreparedPdfSignature& prepared, const QByteArray& cms) {
    const HandedOver handedOver(_bytes, *_state->run);
    _state->run->embed(prepared, cms);
}

}  // namespace velmora
