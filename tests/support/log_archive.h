// Reading an exported log archive with an independent AES-GCM implementation (Debian's python3 with
// python3-cryptography, installed by the setup script).
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace velmora::test {

inline QString python() {
    const QString debian = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    return debian.isEmpty() ? QStandardPaths::findExecutable("python3") : debian;
}

// Decrypts `encrypted` with AES-GCM (tag checked) into `plain`, then answers the ZIP's entry names.
inline QStringList decryptAndListZip(const QString& key, const QString& nonce, const QString& encrypted,
                                     const QString& plain) {
    const char* script = R"(
import sys, zipfile
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key, nonce, src, dst = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3], sys.argv[4]
data = AESGCM(key).decrypt(nonce, open(src, 'rb').read(), None)
open(dst, 'wb').write(data)
z = zipfile.ZipFile(dst)
assert z.testzip() is None
for info in z.infolist():
    assert info.compress_type == zipfile.ZIP_DEFLATED
    print(info.filename)
)";
    QProcess process;
    process.start(python(), {"-c", script, key, nonce, encrypted, plain});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace velmora::test
