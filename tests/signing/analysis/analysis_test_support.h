// Helpers of the signature analysis tests: documents made from fixtures, a scripted certificate-status
// source, a fresh analysis state per test, running process analyses under the fake clock, and pdfsig.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <vector>

#include "core/logging/logger.h"
#include "signing/process/signature_service.h"
#include "signing/standalone/signature_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::test {

inline QByteArray fixture(const QString& relative) {
    return readFile(fixturePath(relative));
}

// The decimal serial number of a fixture certificate.
inline QString fixtureCertSerial(const QString& stem) {
    return X509::fromDer(fixture(QStringLiteral("certs/") + stem + QStringLiteral(".cer")))
        .serialNumber()
        .toDecimal();
}

// The message of the SignatureException `call` raises; "" when it returns.
template <typename Call>
QString signatureFailureText(Call&& call) {
    try {
        call();
    } catch (const SignatureException& e) {
        return e.message();
    }
    return {};
}

inline standalone::MultidocDocument standaloneDocument(const QString& name, const QByteArray& bytes) {
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("C:\\docs\\") + name);
    document.bytes = bytes;
    return document;
}

inline process::VelmoraDocument processDocument(const QString& name, const QByteArray& bytes) {
    process::VelmoraDocument document;
    document.setFilePath(QStringLiteral("C:\\docs\\") + name);
    document.bytes = bytes;
    return document;
}

// A certificate-status source answering from a script: every question is recorded; the answer is a
// chain of one entry for the asked certificate's serial, or a failure. `hold` makes questions wait
// until `release`.
template <typename Chain>
class ScriptedStatusSource : public CertificateStatusSource<Chain> {
public:
    using Answer = typename CertificateStatusSource<Chain>::Answer;

    QCoro::Task<Answer> verifyCertificate(QString certificateB64) override {
        asked.push_back(certificateB64);
        if (held) {
            QFuture<void> gate = _gate.future();
            co_await gate;
        }
        Answer answer;
        answer.success = succeed;
        if (succeed) {
            const X509 certificate = X509::fromDer(QByteArray::fromBase64(certificateB64.toLatin1()));
            Chain entry;
            entry.status = QStringLiteral("PASSED");
            entry.revocation = QStringLiteral("GOOD");
            entry.validity = QStringLiteral("VALID");
            entry.serialNumber = certificate.serialNumber().toDecimal();
            entry.commonName = QStringLiteral("Fixture Signer");
            answer.trustChain.push_back(entry);
        }
        co_return answer;
    }

    void hold() {
        held = true;
        _gate = QPromise<void>();
        _gate.start();
    }
    void release() {
        held = false;
        _gate.finish();
    }

    std::vector<QString> asked;
    bool succeed = true;
    bool held = false;

private:
    QPromise<void> _gate;
};

// Every test starts with empty analysis results and status caches, and scripted status sources.
class AnalysisTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& record) { lines << formatLogLine(record); });
        standalone::SignatureService::instance().setCertificateStatusSourceForTests(&standaloneStatus);
        process::SignatureService::instance().setCertificateStatusSourceForTests(&processStatus);
        clock.install();
    }

    void TearDown() override {
        standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
        process::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
        ServicesTest::TearDown();
    }

    void analyze(standalone::MultidocDocument& document) {
        runTask(standalone::SignatureService::instance().analyze(&document));
    }

    // The process analysis pauses on the clock; the fake clock is moved on until it is over.
    void analyze(process::VelmoraDocument& document) {
        auto task = process::SignatureService::instance().analyze(&document);
        while (!task.isReady()) {
            clock.advance(100);
            QCoreApplication::processEvents();
        }
    }

    // The rows stored for a document key (none when the document has no entry).
    static const standalone::DocumentSignatures* standaloneRows(const QString& key) {
        for (const auto& entry : standalone::DocumentsSignatures::instance().documents)
            if (entry.documentKey == key) return &entry;
        return nullptr;
    }
    static const process::DocumentSignatures* processRows(const QString& key) {
        for (const auto& entry : process::DocumentsSignatures::instance().documents)
            if (entry.documentKey == key) return &entry;
        return nullptr;
    }

    bool logged(const QString& text) const {
        for (const QString& line : lines)
            if (line.contains(text)) return true;
        return false;
    }

    FakeClock clock;
    ScriptedStatusSource<standalone::CertChain> standaloneStatus;
    ScriptedStatusSource<process::CertChain> processStatus;
    QStringList lines;
};

// pdfsig's verdict per signed field: true for "Signature is Valid."; fields it lists as not signed are
// left out. Empty when pdfsig is not installed.
inline std::optional<std::map<QString, bool>> pdfsigVerdicts(const QString& path) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfsig")).isEmpty()) return std::nullopt;
    QProcess process;
    process.start(QStringLiteral("pdfsig"), {QStringLiteral("-nocert"), path});
    process.waitForFinished(60000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    std::map<QString, bool> verdicts;
    QString field;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("- Signature Field Name:")))
            field = trimmed.mid(QStringLiteral("- Signature Field Name:").size()).trimmed();
        else if (trimmed.startsWith(QLatin1String("- Signature Validation:")))
            verdicts[field] = trimmed.contains(QLatin1String("Signature is Valid."));
    }
    return verdicts;
}

}  // namespace velmora::test
