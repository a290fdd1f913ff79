// The appearance of one signature preset: setters used by the login binding, the image of the settings
// document, the ratio, and the composition through the shared appearance composer.
#include "model/presets/standalone/signature_preference.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPromise>
#include <stdexcept>
#include <utility>

#include "core/appearance/appearance_composer.h"
#include "core/appearance/composition_on_pool.h"
#include "core/appearance/stamp_image.h"
#include "core/utils/clock.h"

namespace velmora::standalone {

namespace {

AppearanceArrangement arrangementOf(SignatureLayout layout) {
    return layoutArrangement(layoutRows(), layout);
}

}  // namespace

QRgb colorFromSettingsText(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return SignaturePreference::kDefaultColor;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok, 10);
    if (!ok) throw std::invalid_argument("not an integer: " + text->toStdString());
    // The low 32 bits are the ARGB value.
    return static_cast<QRgb>(static_cast<quint64>(value) & 0xFFFFFFFFu);
}

const Logger& SignaturePreference::logger() {
    static const Logger logger(QStringLiteral("SignPreference "));
    return logger;
}

void SignaturePreference::setLayout(const std::optional<QString>& layoutName) {
    const LayoutRow<SignatureLayout>& row = layoutRowNamed(layoutRows(), layoutName);
    layout = row.layout;
    ratio = row.provisionalRatio;
}

void SignaturePreference::setColor(const std::optional<QString>& textColorText,
                                   const std::optional<QString>& graphicColorText) {
    const QRgb text = colorFromSettingsText(textColorText);
    const QRgb graphic = colorFromSettingsText(graphicColorText);
    textColor = text;
    graphicColor = graphic;
}

void SignaturePreference::setSignerName(const std::optional<QString>& signerNameText,
                                        const std::optional<QString>& givenName,
                                        const std::optional<QString>& surnameText) {
    name = givenName.value_or(QString());
    surname = surnameText.value_or(QString());
    signerName =
        signerNameText && !signerNameText->isEmpty() ? *signerNameText : name + QLatin1Char(' ') + surname;
}

QByteArray SignaturePreference::decodedImage(const QString& key, const QString& base64) {
    QByteArray image;
    try {
        image = AppearanceComposer::decodeImageText(base64);
        return StampImage::reduce(image);
    } catch (const std::length_error& e) {
        throw std::length_error("image of \"" + key.toStdString() + "\": " + e.what());
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("image of \"" + key.toStdString() + "\": " + e.what());
    } catch (const std::runtime_error&) {
        // Bytes that are no image stay as they are: the composition tells it and draws what it can.
        return image;
    }
}

bool SignaturePreference::takeDecoded(const PendingImage::Decoded& decoded) {
    try {
        uploadedImage = decoded.take();
        return true;
    } catch (const std::exception& e) {
        // The document's image is unusable: the preset has none.
        logger().severe(QStringLiteral("IMAGE.INIT.ERROR: ") + QString::fromUtf8(e.what()));
        if (imgKey == decoded.key) imgKey.clear();
        return false;
    }
}

QCoro::Task<bool> SignaturePreference::takePendingImage() {
    if (!_settingsImage.pending()) co_return true;
    const auto self = weak_from_this().lock();  // kept alive while the image is decoded
    auto decoding = _settingsImage.decodeOnPool();
    const std::optional<PendingImage::Decoded> decoded = co_await std::move(decoding);
    // None: another reader took it meanwhile, and the preset holds it already.
    co_return !decoded || takeDecoded(*decoded);
}

void SignaturePreference::takeImageOf(const SignaturePreference& other) {
    uploadedImage = other.uploadedImage;
    _settingsImage = other._settingsImage;
}

QCoro::Task<> SignaturePreference::initImage(QString key, std::optional<QString> base64) {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    const QByteArray before = completeImage;
    // A field that asks for the picture meanwhile awaits this composition.
    QPromise<void> done;
    done.start();
    _composing = done.future();
    try {
        if (base64) {
            // Up to a megabyte of Base64 for each preset, all bound at once at login: decoded and reduced
            // on the pool. Meanwhile the preset has that image under its key.
            imgKey = key;
            _settingsImage.hold(key, std::move(*base64));
            auto taking = takePendingImage();
            // An image refused ends the sequence: the preset keeps what it had.
            if (!co_await std::move(taking)) {
                done.finish();
                co_return;
            }
        }
        // Composed on the pool: the login binds every preset at once, and each composition draws text
        // and encodes a PNG, tens of milliseconds the window would otherwise wait while it opens the
        // workspace.
        auto composing = velmora::composeOnPool(appearanceParts(), arrangementOf(layout), logger());
        const PoolComposition composed = co_await std::move(composing);
        composed.writeLog(logger());
        // An image set meanwhile (a saved edit) is the newer one.
        if (completeImage == before) {
            completeImage = composed.png;
            builtImage = composed.parts.builtImage;
        }
        auto refresh = refreshRation();
        co_await std::move(refresh);
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("IMAGE.INIT.ERROR: ") + QString::fromUtf8(e.what()));
    }
    done.finish();
}

QCoro::Task<> SignaturePreference::refreshRation() {
    QBuffer buffer;
    buffer.setData(completeImage);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        ratio = static_cast<double>(size.height()) / size.width();
    else
        logger().severe(QStringLiteral("IMAGE.INIT.RATIO.ERROR: ") +
                        (reader.error() == QImageReader::UnknownError && completeImage.isEmpty()
                             ? QStringLiteral("no image")
                             : reader.errorString()));
    co_return;
}

AppearanceParts SignaturePreference::appearanceParts() const {
    AppearanceParts parts;
    parts.image = uploadedImage;
    parts.builtImage = builtImage;
    parts.signerName = signerName;
    parts.name = name;
    parts.surname = surname;
    // The preset's own pattern, as the editor shows it: what is drawn is what is stored.
    parts.textPattern = textPattern;
    parts.datePattern = datePattern;
    parts.fontFamily = fontFamily;
    parts.fontSize = fontSize;
    parts.textColor = textColor;
    parts.graphicColor = graphicColor;
    return parts;
}

QStringList SignaturePreference::parseWetSignatureTextAndSplit() const {
    return AppearanceComposer::textLines(appearanceParts(), Clock::instance().now());
}

QCoro::Task<> SignaturePreference::createBuiltSignatureImage() {
    const auto self = weak_from_this().lock();
    auto taking = takePendingImage();
    co_await std::move(taking);
    builtImage = AppearanceComposer::drawSignerName(appearanceParts());
}

QCoro::Task<QByteArray> SignaturePreference::composedImage() {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    // Answered as a copy: QCoro moves from an lvalue given to co_return, which would empty the member.
    if (!completeImage.isEmpty() || layout == SignatureLayout::EMPTY) co_return QByteArray(completeImage);
    if (_composing.isRunning()) {
        // The login's composition (or another field's) is under way: its picture is this one.
        const QFuture<void> running = _composing;
        co_await running;
        if (!completeImage.isEmpty()) co_return QByteArray(completeImage);
    }
    QPromise<void> done;
    done.start();
    _composing = done.future();
    auto compose = createCompleteSignatureImage(layout);
    const QByteArray png = co_await std::move(compose);
    if (completeImage.isEmpty()) {
        completeImage = png;
        auto refresh = refreshRation();
        co_await std::move(refresh);
    }
    done.finish();
    co_return QByteArray(completeImage);
}

QCoro::Task<QByteArray> SignaturePreference::createCompleteSignatureImage(SignatureLayout target) {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    auto taking = takePendingImage();
    co_await std::move(taking);
    auto composing = velmora::composeOnPool(appearanceParts(), arrangementOf(target), logger());
    const PoolComposition composed = co_await std::move(composing);
    composed.writeLog(logger());
    builtImage = composed.parts.builtImage;
    co_return composed.png;
}

}  // namespace velmora::standalone
