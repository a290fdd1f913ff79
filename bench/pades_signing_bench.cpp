// PAdES signing against PoDoFo's own incremental signing loop, in one process, with the same local key and
// the same stamp image.
//
// Our side is the program's path: the standalone PAdES service signing a document's fields one
// incremental revision each, with the remote call replaced by a local signer (the simulator's test CA
// signing the digest into a CMS, answered in a later turn of the event loop as a remote answer is), at the
// program's default log level (FINE) to the day's file and the console. The reference is the loop a PoDoFo
// user writes: load the document for update, add a signature field whose appearance draws the stamp (PdfImage
// from the same PNG), write the update through a PdfSignOutputDevice, hash its byte ranges, sign the digest
// with the same test CA, set the signature. It reserves exactly the size of that CMS (it can measure it: the
// key is local).
//
// Besides the times, each row gives the output bytes added per signature on both sides (information: our
// side reserves room for the CMS any remote service may return, the reference the exact size of its own),
// and the longest pause of the window's event loop while our side ran: the document is prepared, hashed and
// written on the pool, so a 50 MB scan with five fields holds the window no longer than a small document.
#include <podofo/podofo.h>

#include <QBuffer>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>

#include "bench_support.h"
#include "model/signer/standalone/signer.h"
#include "signing/standalone/pades_service.h"
#include "signing/standalone/signature_service.h"
#include "test_ca.h"

using namespace velmora;

namespace {

const QString kUser = QStringLiteral("mario.rossi");

// PoDoFo, the outside reference, prints its own debug and error messages to the console unless told not to.
void switchOffPodofoLogging() {
    PoDoFo::PdfError::EnableLogging(false);
    PoDoFo::PdfError::EnableDebug(false);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

// The stamp a user's preset would carry: a translucent frame with the signer's name and a date line.
QByteArray stampPng() {
    QImage image(600, 180, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 140), 4));
    painter.setBrush(QColor(220, 230, 255, 120));
    painter.drawRoundedRect(QRectF(4, 4, 592, 172), 16, 16);
    QFont font = painter.font();
    font.setPixelSize(44);
    painter.setFont(font);
    painter.drawText(QRectF(20, 20, 560, 70), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Mario Rossi"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.drawText(QRectF(20, 100, 560, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Digitally signed on 2026-03-05 10:00"));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A one-page "scan": an uncompressed noise image of about `megabytes` MB filling an A4 page.
QByteArray scannedPdf(int megabytes) {
    switchOffPodofoLogging();
    PoDoFo::PdfMemDocument doc;
    PoDoFo::PdfPage* page = doc.CreatePage(PoDoFo::PdfPage::CreateStandardPageSize(PoDoFo::ePdfPageSize_A4));
    const int width = 1200;
    const int height = megabytes * 1024 * 1024 / (width * 3);
    const QByteArray pixels = bench::randomBytes(qsizetype(width) * height * 3, 7);
    PoDoFo::PdfImage image(&doc);
    image.SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceRGB);
    PoDoFo::PdfMemoryInputStream stream(pixels.constData(), pixels.size());
    PoDoFo::TVecFilters none;
    image.SetImageData(width, height, 8, &stream, none);
    PoDoFo::PdfPainter painter;
    painter.SetPage(page);
    painter.DrawImage(0, 0, &image, 595.0 / width, 842.0 / height);
    painter.FinishPage();
    PoDoFo::PdfRefCountedBuffer buffer;
    PoDoFo::PdfOutputDevice device(&buffer);
    doc.Write(&device);
    return QByteArray(buffer.GetBuffer(), static_cast<qsizetype>(device.GetLength()));
}

struct FieldPlace {
    double x, y, w, h;
};

// Field k of a run: a grid of 5 columns on the first page, shown-page coordinates from the top left.
FieldPlace place(int k) {
    return {30.0 + (k % 5) * 110, 40.0 + (k / 5) * 75, 100, 30};
}

// ---- our side ----

class LocallySigned : public standalone::PAdESService {
public:
    LocallySigned(standalone::SignProgressStatus& progress, const sim::TestCa& ca)
        : standalone::PAdESService(progress), _ca(ca) {}
    // As a remote answer would, the signature comes in a later turn of the event loop: in the program the
    // window's thread is free while each field's signature is on its way, and the loop's pauses are the
    // work between two answers.
    QCoro::Task<QByteArray> sign(QByteArray digest) override {
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        co_return _ca.signDigest(kUser, digest);
    }

private:
    const sim::TestCa& _ca;
};

QByteArray oursSign(const QByteArray& input, int fields, const QByteArray& png, const sim::TestCa& ca) {
    standalone::SignProgressStatus progress;
    progress.init(fields);
    LocallySigned service(progress, ca);
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("/bench/contract.pdf"));
    document.bytes = input;
    std::vector<PAdESField> list;
    for (int k = 0; k < fields; ++k) {
        const FieldPlace p = place(k);
        PAdESField field(1, PageRotation::none, QStringLiteral("Signature%1").arg(k + 1), png, p.x, p.y, p.w,
                         p.h);
        field.reason = QStringLiteral("Benchmark");
        list.push_back(field);
    }
    return QCoro::waitFor(service.signFields(&document, std::move(list)));
}

// ---- the reference: PoDoFo's own signing loop ----

QByteArray podofoSignOne(const QByteArray& input, int k, const QByteArray& png, const sim::TestCa& ca,
                         size_t signatureSize) {
    PoDoFo::PdfMemDocument doc;
    doc.LoadFromBuffer(input.constData(), static_cast<long>(input.size()), true);
    PoDoFo::PdfPage* page = doc.GetPage(0);
    PoDoFo::PdfAcroForm* form = doc.GetAcroForm(true, PoDoFo::ePdfAcroFormDefaultAppearance_None);
    form->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("SigFlags"),
                                              PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(3)));
    const FieldPlace p = place(k);
    const PoDoFo::PdfRect box = page->GetMediaBox();
    const PoDoFo::PdfRect rect(p.x, box.GetHeight() - p.y - p.h, p.w, p.h);
    PoDoFo::PdfSignatureField field(page, rect, &doc);
    field.SetFieldName(PoDoFo::PdfString(QStringLiteral("Signature%1").arg(k + 1).toLatin1().constData()));
    field.SetSignatureReason(PoDoFo::PdfString("Benchmark"));
    field.SetSignatureDate(PoDoFo::PdfDate());
    field.GetWidgetAnnotation()->SetFlags(PoDoFo::ePdfAnnotationFlags_Print);

    PoDoFo::PdfImage image(&doc);
    image.LoadFromPngData(reinterpret_cast<const unsigned char*>(png.constData()), png.size());
    PoDoFo::PdfXObject appearance(PoDoFo::PdfRect(0, 0, p.w, p.h), &doc);
    PoDoFo::PdfPainter painter;
    painter.SetPage(&appearance);
    painter.DrawImage(0, 0, &image, p.w / image.GetWidth(), p.h / image.GetHeight());
    painter.FinishPage();
    field.SetAppearanceStream(&appearance);

    PoDoFo::PdfRefCountedBuffer buffer;
    PoDoFo::PdfOutputDevice output(&buffer);
    PoDoFo::PdfSignOutputDevice signer(&output);
    signer.SetSignatureSize(signatureSize);
    field.SetSignature(*signer.GetSignatureBeacon());
    doc.WriteUpdate(&signer, true);
    if (!signer.HasSignaturePosition()) bench::fail(QStringLiteral("PoDoFo found no signature position"));
    signer.AdjustByteRange();
    signer.Seek(0);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    char chunk[65536];
    for (size_t n; (n = signer.ReadForSignature(chunk, sizeof chunk)) > 0;)
        sha256.addData(QByteArrayView(chunk, static_cast<qsizetype>(n)));
    const QByteArray cms = ca.signDigest(kUser, sha256.result());
    signer.SetSignature(PoDoFo::PdfData(cms.constData(), static_cast<size_t>(cms.size())));
    signer.Flush();
    return QByteArray(buffer.GetBuffer(), static_cast<qsizetype>(output.GetLength()));
}

QByteArray podofoSign(const QByteArray& input, int fields, const QByteArray& png, const sim::TestCa& ca,
                      size_t signatureSize) {
    QByteArray current = input;
    for (int k = 0; k < fields; ++k) current = podofoSignOne(current, k, png, ca, signatureSize);
    return current;
}

// ---- the check of both outputs: the program's analysis finds every signature intact ----

class ImmediateStatus final : public CertificateStatusSource<standalone::CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override {
        Answer answer;
        answer.success = true;
        co_return answer;
    }
};

int intactSignatures(const QByteArray& pdf) {
    standalone::DocumentsSignatures::instance().reset();
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("/bench/signed.pdf"));
    document.bytes = pdf;
    QCoro::waitFor(standalone::SignatureService::instance().analyze(&document));
    int intact = 0;
    for (const auto& entry : standalone::DocumentsSignatures::instance().documents)
        for (const auto& row : entry.signatures) intact += row.verification && row.verification->integrity;
    return intact;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir work;
    bench::startProgramLogging(work.filePath(QStringLiteral("logs")));
    switchOffPodofoLogging();

    sim::TestCa ca(work.filePath(QStringLiteral("ca")));
    ca.ensureSigner({kUser, QStringLiteral("Mario"), QStringLiteral("Rossi"),
                     QStringLiteral("mario.rossi@example.test")});
    // The account of the signer, as the login leaves it: names and the certificate chain of the account.
    auto& account = standalone::Signer::instance();
    account.givenName = QStringLiteral("Mario");
    account.surname = QStringLiteral("Rossi");
    account.certificate.certificates.emplace_back(X509::fromDer(ca.signerCertificateDer(kUser)));
    account.certificate.certificates.emplace_back(X509::fromDer(ca.caCertificateDer()));

    const QByteArray png = stampPng();
    // What PoDoFo's loop reserves: the size of a CMS by the same key (a local key can be asked).
    const size_t signatureSize = static_cast<size_t>(ca.signDigest(kUser, QByteArray(32, '\0')).size());
    ImmediateStatus status;
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(&status);

    struct Case {
        QString name;
        QByteArray input;
        int fields;
        int runs;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("1 page, 1 field"),
         readAll(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf")), 1, options.runs},
        {QStringLiteral("300 pages, 1 field"), readAll(QStringLiteral(VELMORA_FIXTURES "/pdf/pages-300.pdf")),
         1, options.runs},
        {QStringLiteral("1 page, 50 fields in one run"),
         readAll(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf")), 50, options.runs},
        {QStringLiteral("5 MB scan, 10 fields in one run"), scannedPdf(5), 10, options.runs},
        // A large scan: whatever the document's size, the window's thread does a bounded share per field.
        {QStringLiteral("50 MB scan, 5 fields in one run"), scannedPdf(50), 5, std::min(options.runs, 10)},
    };
    for (const Case& c : cases) {
        QByteArray ours;
        QByteArray theirs;
        bench::Options caseOptions = options;
        caseOptions.runs = c.runs;
        caseOptions.warmups = std::min(options.warmups, c.runs < options.runs ? 1 : options.warmups);
        const bench::PairTimes times = bench::timePair(
            caseOptions, [&] { ours = oursSign(c.input, c.fields, png, ca); },
            [&] { theirs = podofoSign(c.input, c.fields, png, ca, signatureSize); });
        const int oursIntact = intactSignatures(ours);
        const int theirsIntact = intactSignatures(theirs);
        if (oursIntact != c.fields || theirsIntact != c.fields)
            bench::fail(QStringLiteral("%1: %2 of ours and %3 of PoDoFo's signatures intact, expected %4")
                            .arg(c.name)
                            .arg(oursIntact)
                            .arg(theirsIntact)
                            .arg(c.fields));
        const auto added = [&](const QByteArray& output) {
            return QString::number((output.size() - c.input.size()) / c.fields);
        };
        bench::Row row{
            QStringLiteral("PDF signing"),         c.name, QStringLiteral("PAdES service, local signer"),
            QStringLiteral("PoDoFo signing loop"), c.runs, times};
        row.oursBytes = added(ours);
        row.referenceBytes = added(theirs);
        bench::printRow(row);
        const auto perSignature = [&](const QByteArray& output) {
            const double bytes = double(output.size() - c.input.size()) / c.fields;
            return bench::Stats{bytes, bytes, bytes};
        };
        bench::Row bytes{QStringLiteral("PDF signing"),
                         c.name + QStringLiteral(": bytes added per signature"),
                         QStringLiteral("PAdES service, local signer"),
                         QStringLiteral("PoDoFo signing loop, reserving the CMS's exact size"),
                         1,
                         {perSignature(ours), perSignature(theirs)}};
        bytes.unit = QStringLiteral("B");
        // Our side reserves room for what any service may return, not the size of this CMS: the row is
        // there to be read.
        bytes.goalNote = QStringLiteral("information");
        bench::printRow(bytes);
    }
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    return 0;
}
