// Shared utilities.
#include "core/utils/utils.h"

#include <openssl/evp.h>

#include <QDate>
#include <QStringList>
#include <memory>

#include "core/logging/logger.h"
#include "core/settings/installation_settings.h"
#include "core/utils/clock.h"

namespace velmora {
namespace {

// Helpers for file names, numbers and dates kept as text, distinguished names, and the encryption
// of log archives. They keep no results between calls and answer unusable input with a fallback
// value. Only the date check and the cipher look beyond their arguments, to the clock and the
// installation settings; the logger here reports the cipher's failures.
const Logger& logger() {
    static const Logger l(QStringLiteral("Utils          "));
    return l;
}

}  // namespace

QString Utils::getExtension(const QString& fileName) {
    // With no separator both searches give -1, so the name starts at 0 and is the whole text.
    const int slash =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = fileName.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot and 0 a name like ".profile", which has no extension; "a.tar.gz" gives "gz".
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

QString Utils::removeExtensions(const QString& fileName, const QString& extension) {
    // An empty extension would make the suffix a bare ".", and trailing dots would be cut off.
    if (fileName.isEmpty() || extension.isEmpty()) return fileName;
    const QString suffix = QLatin1Char('.') + extension;
    QString name = fileName;
    while (name.endsWith(suffix)) name.chop(suffix.size());
    return name;
}

QString Utils::intIncreases(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? QString::number(value + 1) : text;
}

qint64 Utils::intValue(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

bool Utils::isAfterToday(const QString& date) {
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) return true;
    const QString today = Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Zero-padded year-month-day text sorts in date order, so comparing the texts is enough; an
    // equal date gives true.
    return !(today > date);
}

QString Utils::getSplitField(const QString& distinguishedName) {
    for (const QString& item : distinguishedName.split(QLatin1Char(',')))
        if (item.toUpper().startsWith(QLatin1String("CN="))) return item.mid(3);
    return {};
}

QByteArray Utils::cipher(const QByteArray& bytes) {
    const auto& settings = InstallationSettings::instance();
    const QByteArray key = settings.logArchiveKey.toUtf8();
    const QByteArray nonce = settings.logArchiveNonce.toUtf8();
    if (key.size() != 32 || nonce.size() != 16) {
        logger().severe(
            QStringLiteral("CIPHER.ERROR the installation's log archive key (32 bytes) and nonce (16 "
                           "bytes) are not both set"));
        return {};
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    // GCM adds no padding, so only the tag needs extra room: 100 bytes in give 116 out.
    QByteArray out(bytes.size() + 16, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The order matters: the cipher is chosen first, then the nonce length is set before the nonce
    // is passed, since GCM expects 12 bytes by default and this one has 16. The tag can be read
    // only after the final step. The chain stops at the first failure.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                                       reinterpret_cast<const unsigned char*>(key.constData()),
                                       reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
                    (bytes.isEmpty() ||
                     EVP_EncryptUpdate(ctx.get(), o, &length, in, static_cast<int>(bytes.size())) == 1) &&
                    EVP_EncryptFinal_ex(ctx.get(), o + length, &finalLength) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + length + finalLength) == 1;
    if (!ok || length + finalLength != bytes.size()) {
        logger().severe(QStringLiteral("CIPHER.ERROR the archive could not be encrypted"));
        return {};
    }
    return out;
}

}  // namespace velmora
