// Helpers of the signing tests: a stand-in for the remote signer (the simulator's test CA signing a
// digest into a real CMS), and the outside validators run on signed files (pdfsig, the openssl
// cross-check of each CMS over its byte ranges, qpdf --check, openssl cms -verify).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "support/test_env.h"
#include "test_ca.h"

namespace velmora::test {

// Signs SHA-256 digests like the remote service: a detached CMS with the digest as messageDigest.
class TestSigner {
public:
    TestSigner() : _ca(std::make_unique<sim::TestCa>(_dir.path())) {
        _ca->ensureSigner({userId(), QStringLiteral("Mario"), QStringLiteral("Rossi"),
                           QStringLiteral("mario.rossi@example.test")});
    }
    static QString userId() { return QStringLiteral("mario.rossi"); }
    QByteArray sign(const QByteArray& digest) const { return _ca->signDigest(userId(), digest); }
    QByteArray certificateDer() const { return _ca->signerCertificateDer(userId()); }
    QByteArray caCertificateDer() const { return _ca->caCertificateDer(); }

private:
    QTemporaryDir _dir;
    std::unique_ptr<sim::TestCa> _ca;
};

struct ToolRun {
    int exitCode = -1;
    QString output;
};

inline ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return {-1, QStringLiteral("did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// pdfsig's verdict per signature, in its order: true for "Signature is Valid.".
struct PdfsigReport {
    QStringList fieldNames;
    std::vector<bool> valid;
    QString output;
};

inline PdfsigReport pdfsig(const QString& path) {
    PdfsigReport report;
    const ToolRun run = runTool(QStringLiteral("pdfsig"), {path});
    report.output = run.output;
    static const QRegularExpression header(QStringLiteral("^Signature #\\d+:\\s*$"));
    static const QRegularExpression field(QStringLiteral("^\\s*- Signature Field Name: (.*)$"));
    static const QRegularExpression validation(QStringLiteral("^\\s*- Signature Validation: (.*)$"));
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        if (header.match(line).hasMatch()) report.valid.push_back(false);
        if (const auto m = field.match(line); m.hasMatch()) report.fieldNames << m.captured(1).trimmed();
        if (const auto m = validation.match(line); m.hasMatch() && !report.valid.empty())
            report.valid.back() = m.captured(1).trimmed() == QLatin1String("Signature is Valid.");
    }
    return report;
}

// The openssl cross-check of every /ByteRange of the file: how many checked signatures verify, and
// how many were checked.
struct OpensslReport {
    int verified = 0;
    int checked = 0;
    QString output;
};

inline OpensslReport opensslCrossCheck(const QString& path) {
    OpensslReport report;
    const ToolRun run = runTool(QStringLiteral("python3"),
                                {QStringLiteral(VELMORA_TEST_TOOLS "/pdf-sig-openssl-check.py"), path});
    report.output = run.output;
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')) || line.contains(QLatin1String("same ByteRange"))) continue;
        ++report.checked;
        if (line.contains(QLatin1String("openssl exit 0: CMS Verification successful"))) ++report.verified;
    }
    return report;
}

// A one-page PDF signed `count` times, each signature a revision of its own (make_analysis_pdfs.py), made
// once under build/test-output/many-signatures/ for every test that asks for it, side by side or not: each
// maker writes its own copy and the first one renamed into place wins. Its path; "" when it cannot be made.
inline QString manySignaturesPdf(int count) {
    const QString path =
        testOutputDir(QStringLiteral("many-signatures")) + QStringLiteral("/%1-signatures.pdf").arg(count);
    if (!QFile::exists(path)) {
        const QString mine = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
        runTool(QStringLiteral("python3"), {fixturePath(QStringLiteral("signed-pdf/make_analysis_pdfs.py")),
                                            QStringLiteral("--many"), QString::number(count), mine});
        if (!QFile::rename(mine, path)) QFile::remove(mine);
    }
    return QFile::exists(path) ? path : QString();
}

inline ToolRun qpdfCheck(const QString& path) {
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
}

// An appearance that shows which way is up: green top-left quarter, blue bottom band, transparent rest.
inline QImage asymmetricImage(int width = 300, int height = 90) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(0, 200, 0));
    painter.fillRect(0, height * 3 / 4, width, height - height * 3 / 4, QColor(0, 0, 220));
    painter.end();
    return image;
}

inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace velmora::test
