// Helpers of the signature tests: fixtures, the openssl command line, and throws that must be a
// SignatureException with a given text.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "signatures/cms/signature_exception.h"
#include "signatures/x509/x509.h"
#include "support/test_env.h"

namespace velmora::test {

inline QByteArray fixtureBytes(const QString& relative) {
    return readFile(fixturePath(relative));
}

inline X509 fixtureCert(const QString& stem) {
    return X509::fromDer(fixtureBytes(QStringLiteral("certs/") + stem + ".cer"));
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `openssl` with the arguments, feeding `input` on standard input.
inline ProcessResult runOpenssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000)) return {};
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The message of the SignatureException `call` raises ("<no exception>" when it returns).
template <typename Call>
QString signatureFailure(Call&& call) {
    try {
        call();
    } catch (const SignatureException& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

template <typename Call>
QString signatureFailureCode(Call&& call) {
    try {
        call();
    } catch (const SignatureException& e) {
        return e.code();
    }
    return QStringLiteral("<no exception>");
}

}  // namespace velmora::test
