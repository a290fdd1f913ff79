// The signature analysis both interfaces share: dispatch by document kind, the PDF and .p7m analyses that
// turn the found signatures into rows of the interface's `DocumentsSignatures`, and the certificate-status
// step. Each interface's `SignatureService` derives from `SignatureAnalysis<Twin>`, where `Twin` names the
// interface's types and the few places the twins differ (document fields, status source, log lines).
//
// A damaged signature never costs the rows of the others: a signature that cannot be tested keeps its row
// with `integrity` false. A row is `verified` unless the check could not judge the signer's algorithms
// (then the views show "not verified" rather than "failed").
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "signatures/analysis/certificate_status_source.h"
#include "signatures/analysis/signature_abstract.h"
#include "signatures/analysis/signature_verification.h"
#include "signatures/asn1/big_integer.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/x509/x509.h"

namespace velmora {

// The key a certificate is found by for a signer key of `Pkcs7SignerInfo::signerKey` form; "" when the
// certificate cannot give one.
QString certificateSignerKey(const X509& certificate, const QString& signerKey);
// The certificate of `certificates` the status is asked for: serial number `serial` and, when the signer
// key is known, the certificate the key names. None when there is none.
std::optional<X509> statusCertificate(const std::vector<X509>& certificates, const BigInteger& serial,
                                      const QString& signerKey);
// The serial a row shows and its status is asked for: the serial number of the signer's certificate when
// the record's certificates hold the one the signer key names (issuer and serial, or subject key
// identifier), else the signer info's own serial. The record must have its signer info.
BigInteger signerSerial(const SignatureAbstract& record);
// As signerSerial(record), with the signer key of the record's signer info already known.
BigInteger signerSerial(const SignatureAbstract& record, const QString& signerKey);
// The signer's name as a certificate gives it: the subject's common name, else its given name and
// surname; "" when it has neither.
QString certificateSignerName(const X509& certificate);
// The name of the signer's own certificate among the record's (serial `serial`, named by `key`), "" when
// the record does not carry it.
QString signerCertificateName(const SignatureAbstract& record, const BigInteger& serial, const QString& key);
// The text of a failure for logs and traces: "code-message" for a coded failure.
QString analysisFailureText(const std::exception& e);

// The first of `records` (in order) with a signer info whose serial (signerSerial) and signer key are the
// ones asked for. Each record's serial and key are read once, when a search first reaches it, in the
// order and with the failures of a walk over the records from the first: a document of many signers is
// searched once per signer without reading the records again for each.
class SignerRecordIndex {
public:
    explicit SignerRecordIndex(const std::vector<const SignatureAbstract*>& records) : _records(records) {}

    const SignatureAbstract* find(const BigInteger& serial, const QString& signerKey);

private:
    struct Read {
        BigInteger serial;
        std::optional<QString> signerKey;  // read when a search with its serial reaches it
    };
    bool matches(std::size_t index, const QString& signerKey);

    const std::vector<const SignatureAbstract*>& _records;
    std::vector<std::optional<Read>> _read;  // by record; none for a record without a signer info
    std::map<QByteArray, std::vector<std::size_t>> _bySerial;
};

// The longest stretch, in milliseconds, that the check of an envelope's signers, or the making of a PDF's
// rows, runs before it lets the window's event loop turn.
constexpr qint64 kAnalysisStepMs = 20;

// The steps of one analysis: its long loops (the lines kept while testing, the rows, the certificate step)
// share one stretch, so that one loop's end and the next one's start are not two stretches run as one.
class AnalysisSteps {
public:
    AnalysisSteps() { _step.start(); }
    // Whether the stretch has run its time: the caller then awaits turn().
    bool due() const { return _step.hasExpired(kAnalysisStepMs); }
    // One turn of the window's event loop; a new stretch begins.
    QCoro::Task<> turn() {
        auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turning);
        _step.restart();
        _turned = true;
    }
    // A stretch begins anew: the analysis goes on after a wait of its own (the pool, a remote answer).
    void begin() { _step.restart(); }
    // Whether the loop turned at all: the analysis was long.
    bool turned() const { return _turned; }

private:
    QElapsedTimer _step;
    bool _turned = false;
};

// Why the test of one PDF signature failed: a coded failure (its code and message) or any other (its
// text), as the analysis logs it.
struct PadesTestFailure {
    bool coded = false;
    QString code;
    QString message;
};

// Lists the signatures of `pades` and tests each (marked examined): the failure of each test, by record,
// none where it passed. Touches nothing but `pades`, so that it may run on a thread of the pool.
template <typename Pades>
std::vector<std::optional<PadesTestFailure>> testPadesSignatures(Pades& pades) {
    pades.parse();
    std::vector<std::optional<PadesTestFailure>> failures;
    failures.reserve(pades.signatures.size());
    for (auto& record : pades.signatures) {
        record.examined = true;
        try {
            pades.validateSignature(record);
            failures.emplace_back();
        } catch (const SignatureException& e) {
            failures.push_back(PadesTestFailure{true, e.code(), e.message()});
        } catch (const std::exception& e) {
            failures.push_back(PadesTestFailure{false, QString(), QString::fromUtf8(e.what())});
        }
    }
    return failures;
}

template <typename Twin>
class SignatureAnalysis {
public:
    using Document = typename Twin::Document;
    using Row = typename Twin::Row;
    using Rows = typename Twin::Rows;
    using Chain = typename Twin::Chain;
    using StatusSource = CertificateStatusSource<Chain>;

    virtual ~SignatureAnalysis() = default;

    // Drops the document's earlier rows, analyses it by its kind (PDF, .p7m; XML is not analysed) and
    // marks it analysed, also after a failure. The document must outlive the task.
    QCoro::Task<> analyze(Document* document);
    QCoro::Task<> analyzePAdES(Document* document);
    QCoro::Task<> analyzeCAdES(Document* document);
    // Asks the status of each row's signer certificate that the cache does not answer yet, one row after
    // the other, and caches the answer (or a failure entry). `records` are the analysis records of the
    // same document; they must outlive the task.
    QCoro::Task<> analyzeCertificates(Rows rows, std::vector<const SignatureAbstract*> records);

    // Test seam: answer status questions from `source` (nullptr: back to the interface's remote service).
    void setCertificateStatusSourceForTests(StatusSource* source) { _testSource = source; }

protected:
    explicit SignatureAnalysis(const QString& loggerName) : _logger(loggerName) {}
    // The interface's remote status service.
    virtual StatusSource& remoteStatusSource() = 0;

    Logger _logger;

private:
    StatusSource& statusSource() { return _testSource ? *_testSource : remoteStatusSource(); }
    // analyzeCertificates within the steps of the analysis that made the rows.
    QCoro::Task<> certificatesInSteps(Rows rows, std::vector<const SignatureAbstract*> records,
                                      AnalysisSteps& steps);
    // The process twin's FINE line: tag, a blank and the trace so far with its elapsed time.
    void processLine(const QString& tag, const TraceEvent& trace) const {
        if constexpr (Twin::isProcess) VLOG_FINE(_logger, tag + QLatin1Char(' ') + trace.debug());
    }
    // The process twin's FINE lines of a PDF's analysis: "ANALYZING.ANALYZE.PADES.", the step, ": " and the
    // trace with its elapsed time. The trace grows with every signature, and a line of every step of every
    // signature would write the log in the square of their number: a line is bounded instead. The whole
    // trace is written while it is short (up to the counts) and once more when every row is made (or on a
    // failure before that); a step of one signature, and a step after the rows, writes the trace's head (its
    // first `head` characters: the document and its counts), then only what the trace holds from `from` on.
    static QString padesTag(int step) {
        return QStringLiteral("ANALYZING.ANALYZE.PADES.") + QString::number(step) + QStringLiteral(": ");
    }
    void padesLine(int step, const TraceEvent& trace, const QString& suffix = {}) const {
        if constexpr (Twin::isProcess) VLOG_FINE(_logger, padesTag(step) + trace.debug() + suffix);
    }
    void padesLine(int step, const TraceEvent& trace, qsizetype head, qsizetype from) const {
        if constexpr (Twin::isProcess) {
            if (!Logger::isLoggable(Level::Fine)) return;
            const QStringView text = trace.text();
            head = std::clamp<qsizetype>(head, 0, text.size());
            from = std::clamp<qsizetype>(from, head, text.size());
            QString line = padesTag(step);
            line += text.first(head);
            if (from > head) line += QStringLiteral("|...");
            line += text.sliced(from);
            line += QStringLiteral("|MILLS:") + QString::number(trace.elapsedMs());
            _logger.fine(line);
        }
    }
    // A name or reason read from the document, as the trace takes it: at most kTracedTextLength characters.
    static constexpr qsizetype kTracedTextLength = 256;
    static QString tracedText(const QString& text) {
        return text.size() <= kTracedTextLength ? text
                                                : text.first(kTracedTextLength) + QStringLiteral("...");
    }
    // Serial, signer key and verdicts of a row from its tested record (`knownKey`: the signer key when
    // it was already read, which hashes the issuer's name).
    static void concludeRow(Row& row, const SignatureAbstract& record, const QString* knownKey = nullptr) {
        if (record.hasSignerInfo()) {
            const Pkcs7SignerInfo& signer = record.signerInfo();
            row.signerKey = knownKey ? *knownKey : signer.signerKey();
            const BigInteger serial = signerSerial(record, row.signerKey);
            row.serial = serial.toDecimal();
            row.certificateName = signerCertificateName(record, serial, row.signerKey);
            row.verification->verified = signer.verdict() != SignerVerdict::notVerified;
        }
        row.verification->integrity = record.integrity;
        row.verifiedCertificate = record.integrity ? record.verifiedCertificate : QByteArray();
    }

    // Marks a status question on its way for its lifetime (the answer is cached before it ends).
    class AskingGuard {
    public:
        AskingGuard(std::map<QString, QFuture<void>>& asking, QString key)
            : _asking(asking), _key(std::move(key)) {
            _promise.start();
            _asking.emplace(_key, _promise.future());
        }
        ~AskingGuard() {
            _asking.erase(_key);
            _promise.finish();
        }
        AskingGuard(const AskingGuard&) = delete;
        AskingGuard& operator=(const AskingGuard&) = delete;

    private:
        std::map<QString, QFuture<void>>& _asking;
        QString _key;
        QPromise<void> _promise;
    };

    StatusSource* _testSource = nullptr;
    // Status questions on their way, by signer: a second analysis of the same signer waits for the first.
    std::map<QString, QFuture<void>> _asking;
};

template <typename Twin>
QCoro::Task<> SignatureAnalysis<Twin>::analyze(Document* document) {
    Twin::Store::instance().removeDocumentSignatures(document->key);
    Twin::setAnalysisFailure(*document, std::nullopt);
    try {
        if (document->isPdf) {
            auto call = analyzePAdES(document);
            co_await std::move(call);
        } else if (document->isP7m) {
            auto call = analyzeCAdES(document);
            co_await std::move(call);
        }
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("ANALYZE ") + analysisFailureText(e));
    }
    Twin::setAnalysed(*document);
}

template <typename Twin>
QCoro::Task<> SignatureAnalysis<Twin>::analyzePAdES(Document* document) {
    auto& store = Twin::Store::instance();
    TraceEvent trace(QStringLiteral("VERIFY.PADES ") + Twin::fileName(*document) + QLatin1Char('|') +
                     QString::number(store.documents.size()));
    // Shared with the pool's thread, which reads the file and tests its signatures.
    auto pades = std::make_shared<typename Twin::Pades>();
    // The trace's head (the document and its counts) and whether the whole trace was written once.
    qsizetype head = 0;
    bool wholeWritten = false;
    AnalysisSteps steps;
    try {
        if constexpr (Twin::isProcess) {
            if (!document->bytes)
                throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Document without bytes"));
            pades->setBytes(*document->bytes);
            auto call = Clock::instance().sleep(std::chrono::milliseconds(300));
            co_await std::move(call);
        } else {
            pades->bytes = document->bytes.value_or(QByteArray());
        }
        // Reading the file and testing every signature (its digests, its signature, the revisions after
        // it) take long on a large document: they run on a thread of the pool, so that the window goes on.
        // The pool's thread hands its share of the analysis back with the result: the last to let go of
        // it is this thread. What it logs meanwhile is written here, where the log's listeners live.
        pades->holdLog();
        auto testing = offThread([pades]() mutable {
            std::vector<std::optional<PadesTestFailure>> failures = testPadesSignatures(*pades);
            return std::make_pair(std::move(pades), std::move(failures));
        });
        auto tested = co_await std::move(testing);
        steps.begin();
        // What the test logged on the pool's thread is written here, a step at a time; the rows are made in
        // steps after it, the first one taking what the last lines left of the step's time.
        while (pades->writeHeldLog(kAnalysisStepMs)) {
            auto turn = steps.turn();
            co_await std::move(turn);
        }
        const std::vector<std::optional<PadesTestFailure>> failures = std::move(tested.second);
        Twin::setAnalysisFailure(*document, pades->readFailure());
        if constexpr (Twin::isProcess)
            trace.append(QStringLiteral("|N:") + QString::number(pades->signatures.size()));
        padesLine(1, trace);
        if (pades->signatures.empty()) {
            trace.append("|SIGN.N:empty");
            padesLine(8, trace);
        } else {
            const QString count = QString::number(pades->signatures.size());
            Rows rows;
            rows.documentKey = document->key;
            trace.append(QStringLiteral("|SIGN.N:") + count + QStringLiteral("|0|") + count);
            padesLine(2, trace);
            head = trace.text().size();
            std::vector<const SignatureAbstract*> records;
            // The rows of many signatures are made in steps: the window's event loop turns between them.
            for (std::size_t index = 0; index < pades->signatures.size(); ++index) {
                if (steps.due()) {
                    auto turn = steps.turn();
                    co_await std::move(turn);
                }
                auto& record = pades->signatures[index];
                // Where this signature's part of the trace begins.
                const qsizetype from = trace.text().size();
                if constexpr (Twin::isProcess)
                    trace.append(QLatin1Char('|') + tracedText(record.name) + QStringLiteral("|REASON:") +
                                 tracedText(record.reason));
                padesLine(3, trace, head, from);
                Row row;
                row.type.signType = Twin::pades;
                row.name = record.name;
                if constexpr (Twin::isProcess) row.reason = record.reason;
                // A field whose page is unknown gets no square: there is nowhere to draw it.
                if (record.page >= 1)
                    row.appearance.squares.push_back(
                        {record.page, record.left, record.top, record.right, record.bottom});
                row.verification = SignatureVerification{true, false};
                if (const std::optional<PadesTestFailure>& failure = failures[index]) {
                    if (failure->coded) {
                        VLOG_FINE(_logger, QStringLiteral("VERIFY.PADES.SIGNATURE3 ") + record.name +
                                               QLatin1Char('|') + failure->code + QLatin1Char('-') +
                                               failure->message);
                    } else if constexpr (!Twin::isProcess) {
                        _logger.severe(QStringLiteral("VERIFY.PADES.SIGNATURE4 ") + failure->message);
                    }
                }
                // A document time-stamp's time is known once its token is read.
                if constexpr (!Twin::isProcess)
                    row.signingTime =
                        record.signingDate.isValid() ? Row::formatSigningTime(record.signingDate) : QString();
                concludeRow(row, record);
                padesLine(4, trace, head, from);
                rows.signatures.push_back(std::move(row));
                records.push_back(&record);
                if constexpr (Twin::isProcess) trace.append("|ADDED");
                padesLine(5, trace, head, from);
            }
            const qsizetype analysed = trace.text().size();
            if constexpr (Twin::isProcess) trace.append("|ANALIZED");
            padesLine(6, trace,
                      QStringLiteral(" | ") + QString::number(rows.signatures.size()) +
                          QStringLiteral(" | ") + count);
            wholeWritten = true;
            // Another analysis of this document may have put its rows in while this one let the loop turn:
            // the document keeps one set of rows, this one.
            store.removeDocumentSignatures(document->key);
            store.documents.push_back(rows);
            auto call = certificatesInSteps(std::move(rows), std::move(records), steps);
            co_await std::move(call);
            padesLine(7, trace, head, analysed);
        }
    } catch (const std::exception& e) {
        pades->writeHeldLog();
        _logger.severe(QStringLiteral("VERIFY.PADES ") + analysisFailureText(e));
        const qsizetype failed = trace.text().size();
        trace.append(QStringLiteral("|EXC.EXC: ") + analysisFailureText(e));
        if (wholeWritten)
            padesLine(9, trace, head, failed);
        else
            padesLine(9, trace);
    }
    // What is left of the analysis of a file of many revisions is large: it is freed on the pool.
    releaseOffThread(std::move(pades));
    if constexpr (!Twin::isProcess) trace.traceCall(_logger);
    // A long analysis ends with a turn of the loop: what its caller does next begins a stretch of its own.
    if (steps.turned()) {
        auto turn = steps.turn();
        co_await std::move(turn);
    }
}

template <typename Twin>
QCoro::Task<> SignatureAnalysis<Twin>::analyzeCAdES(Document* document) {
    auto& store = Twin::Store::instance();
    TraceEvent trace(QStringLiteral("VERIFY.CADES ") + Twin::fileName(*document) + QLatin1Char('|') +
                     QString::number(store.documents.size()));
    typename Twin::Cades cades;
    AnalysisSteps steps;
    try {
        if constexpr (Twin::isProcess) {
            if (!document->bytes)
                throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Document without bytes"));
        }
        cades.bytes = document->bytes.value_or(QByteArray());
        cades.analyze();
        if (!cades.hasPkcs7())
            throw SignatureException(QStringLiteral("001-SE"),
                                     QStringLiteral("Not a Pkcs7 signed data envelope"));
        Twin::setPkcs7(*document, cades.pkcs7());
        if (cades.signatures.empty()) {
            trace.append("|SIGN.N:empty");
        } else {
            Rows rows;
            rows.documentKey = document->key;
            trace.append(QStringLiteral("|SIGN.N:") + QString::number(cades.signatures.size()));
            if constexpr (!Twin::isProcess)
                VLOG_FINE(_logger, QStringLiteral("VERIFY.CADES.TOT ") +
                                       QString::number(rows.signatures.size()) + QLatin1Char('|') +
                                       QString::number(cades.signatures.size()));
            std::vector<const SignatureAbstract*> records;
            // An envelope of many signers is checked in steps: the window's event loop turns between them.
            for (SignatureCades& record : cades.signatures) {
                if (steps.due()) {
                    auto turn = steps.turn();
                    co_await std::move(turn);
                }
                // The signer key is read once for the line and the row.
                std::optional<QString> signerKey;
                if constexpr (!Twin::isProcess) {
                    if (Logger::isLoggable(Level::Fine)) {
                        if (record.hasSignerInfo()) signerKey = record.signerInfo().signerKey();
                        _logger.fine(QStringLiteral("VERIFY.PADES.FIELD: ") + QString::number(record.level) +
                                     QLatin1Char('|') + signerKey.value_or(QString()));
                    }
                }
                Row row;
                row.type.signType = Twin::cades;
                row.name = QStringLiteral("Signature") + QString::number(rows.signatures.size() + 1);
                row.level = record.level;
                if constexpr (!Twin::isProcess) {
                    if (record.hasSignerInfo()) {
                        const std::optional<QDateTime> time = record.signerInfo().signingTime();
                        row.signingTime = time ? Row::formatSigningTime(*time) : QString();
                    }
                }
                record.examined = true;
                row.verification = SignatureVerification{true, false};
                try {
                    cades.validateSignature(record);
                } catch (const std::exception& e) {
                    _logger.severe(QStringLiteral("VERIFY.CADES.SIGNATURE4 ") + analysisFailureText(e));
                }
                concludeRow(row, record, signerKey ? &*signerKey : nullptr);
                rows.signatures.push_back(row);
                records.push_back(&record);
                if constexpr (!Twin::isProcess)
                    VLOG_FINE(
                        _logger,
                        QStringLiteral("VERIFY.CADES.CERT.SERIAL ") + row.serial + QStringLiteral("|VER:") +
                            (row.verification->verified ? QStringLiteral("true") : QStringLiteral("false")) +
                            QStringLiteral("|INT:") +
                            (row.verification->integrity ? QStringLiteral("true") : QStringLiteral("false")));
            }
            // Another analysis of this document may have put its rows in while this one let the loop turn:
            // the document keeps one set of rows, this one.
            store.removeDocumentSignatures(document->key);
            store.documents.push_back(rows);
            Twin::setLevels(*document, cades.levels);
            auto call = certificatesInSteps(std::move(rows), std::move(records), steps);
            co_await std::move(call);
        }
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("VERIFY.CADES ") + analysisFailureText(e));
        trace.append(QStringLiteral("|EXC.EXC: ") + analysisFailureText(e));
    }
    if constexpr (!Twin::isProcess) trace.traceCall(_logger);
    if (steps.turned()) {
        auto turn = steps.turn();
        co_await std::move(turn);
    }
}

template <typename Twin>
QCoro::Task<> SignatureAnalysis<Twin>::analyzeCertificates(Rows rows,
                                                           std::vector<const SignatureAbstract*> records) {
    AnalysisSteps steps;
    auto call = certificatesInSteps(std::move(rows), std::move(records), steps);
    co_await std::move(call);
}

template <typename Twin>
QCoro::Task<> SignatureAnalysis<Twin>::certificatesInSteps(Rows rows,
                                                           std::vector<const SignatureAbstract*> records,
                                                           AnalysisSteps& steps) {
    auto& store = Twin::Store::instance();
    SignerRecordIndex signers(records);
    // Rows whose status is known already take no wait: those of many signatures are gone through in steps,
    // the window's event loop turning between them.
    for (const Row& row : rows.signatures) {
        if (steps.due()) {
            auto turn = steps.turn();
            co_await std::move(turn);
        }
        const std::optional<BigInteger> serial = BigInteger::fromDecimal(row.serial);
        // Only the process twin writes the trace of this step.
        TraceEvent trace(Twin::isProcess
                             ? QStringLiteral("VERIFY.PADES.CERT ") + row.name + QLatin1Char('|') +
                                   row.serial + QLatin1Char('|') + (serial ? serial->toDecimal() : QString())
                             : QString());
        if (!serial) continue;  // a row whose signer could not be read
        processLine(QStringLiteral("ANALYZING.CERTS.1"), trace);
        const QString askingKey = row.serial + QLatin1Char('|') + row.signerKey;
        while (_asking.count(askingKey)) {
            QFuture<void> pending = _asking.at(askingKey);
            co_await pending;
            steps.begin();
        }
        if (store.hasCert(row.serial, row.signerKey)) {
            trace.append("|FOUND");
            processLine(QStringLiteral("ANALYZING.CERTS.12"), trace);
            continue;
        }
        trace.append("|NOT.FOUND");
        processLine(QStringLiteral("ANALYZING.CERTS.2"), trace);
        const SignatureAbstract* record = signers.find(*serial, row.signerKey);
        if (!record) {
            trace.append("|SIG.NOT.FOUND");
            processLine(QStringLiteral("ANALYZING.CERTS.11"), trace);
            continue;
        }
        trace.append("|SIG.FOUND");
        processLine(QStringLiteral("ANALYZING.CERTS.3"), trace);
        if (record->certificates.empty()) {
            trace.append("|CER.EMPTY");
            processLine(QStringLiteral("ANALYZING.CERTS.10"), trace);
            continue;
        }
        trace.append("|CER.NOT.EMPTY");
        if constexpr (Twin::isProcess) {
            for (const X509& certificate : record->certificates) {
                try {
                    trace.append(QStringLiteral("|C:") + certificate.serialNumber().toDecimal());
                } catch (const SignatureException&) {
                    trace.append("|C:");
                }
            }
        }
        processLine(QStringLiteral("ANALYZING.CERTS.4"), trace);
        const std::optional<X509> certificate =
            statusCertificate(record->certificates, *serial, row.signerKey);
        if (!certificate) {
            trace.append("|NO.X509");
            processLine(QStringLiteral("ANALYZING.CERTS.9"), trace);
            continue;
        }
        trace.append("|X509");
        processLine(QStringLiteral("ANALYZING.CERTS.5"), trace);

        // Others asking for the same signer meanwhile wait for this answer instead of asking again; the
        // guard lets them go however this question ends.
        const AskingGuard asking(_asking, askingKey);
        const QString certificateB64 = QString::fromLatin1(certificate->der().toBase64());
        auto ask = statusSource().verifyCertificate(certificateB64);
        typename StatusSource::Answer answer = co_await std::move(ask);
        steps.begin();
        typename Twin::Cert cached;
        cached.serial = row.serial;
        cached.signerKey = row.signerKey;
        if (answer.success) {
            trace.append(QStringLiteral("|CERTS:") + QString::number(answer.trustChain.size()));
            processLine(QStringLiteral("ANALYZING.CERTS.6"), trace);
            cached.chain = std::move(answer.trustChain);
            store.certs.push_back(std::move(cached));
            trace.append(QStringLiteral("|SN:") + row.serial);
        } else {
            processLine(QStringLiteral("ANALYZING.CERTS.7"), trace);
            Chain failureEntry;
            failureEntry.status = QStringLiteral("INDETERMINATE");
            cached.chain.push_back(std::move(failureEntry));
            store.certs.push_back(std::move(cached));
        }
        processLine(QStringLiteral("ANALYZING.CERTS.8"), trace);
    }
}

}  // namespace velmora
