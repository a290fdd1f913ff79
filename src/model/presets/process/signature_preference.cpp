// The appearance of one process signature preset: the setters of the account binding, the settings
// image and the ratio. The tasks (initImage, createCompleteSignatureImage) compose on a worker thread of
// the application's pool, so the thread of the window goes on meanwhile: a composition draws text and
// encodes a PNG, tens of milliseconds per preset, and a case binds several presets while it loads.
#include "model/presets/process/signature_preference.h"

#include <QBuffer>
#include <QImageReader>
#include <memory>
#include <stdexcept>

#include "core/appearance/appearance_composer.h"
#include "core/appearance/composition_on_pool.h"
#include "core/appearance/stamp_image.h"
#include "core/logging/trace_event.h"
#include "core/utils/clock.h"

namespace velmora::process {

namespace {

AppearanceArrangement arrangementOf(SignatureLayout layout) {
    return layoutArrangement(layoutRows(), layout);
}

AppearanceParts partsOf(const SignaturePreference& p) {
    AppearanceParts parts;
    parts.image = p.image;
    parts.builtImage = p.builtImage;
    parts.signerName = p.signerName;
    parts.name = p.name;
    parts.surname = p.surname;
    parts.textPattern = p.text;
    parts.datePattern = p.dateFormat;
    parts.reasonText = p.reasonText;
    parts.fontFamily = p.fontFamily;
    parts.fontSize = p.fontSize;
    parts.textColor = p.colorText;
    parts.graphicColor = p.colorGrap;
    return parts;
}

// The CREA.SIGNATURE trace line of a composition of `p` in `target`.
void traceComposition(const SignaturePreference& p, SignatureLayout target, const AppearanceSteps& steps) {
    if (!Logger::isLoggable(Level::Fine)) return;
    const QString layoutName = signatureLayoutName(target);
    TraceEvent trace(QStringLiteral("CREA.SIGNATURE: ") + layoutName);
    trace.append(p.imgKey.isEmpty() ? "|IMG.NO" : "|IMG.YES");
    if (target != SignatureLayout::TEXT) trace.append(steps.drewName ? "|CREATE" : "|IMG");
    trace.append("|S1: ").append(qint64(steps.sourceBytes));
    if (target == SignatureLayout::FULL) {
        trace.append("|FULL");
    } else {
        trace.append("|COLOR: ").append(qint64(p.colorText)).append("|FONT: ").append(p.fontSize);
        for (const QString& line : steps.lines) trace.append("|").append(line);
        trace.append("|").append(layoutName);
        if (steps.size.isValid())
            trace.append("|SIZE: ")
                .append(steps.size.width())
                .append("|")
                .append(steps.size.height())
                .append("|")
                .append(QString::number(p.ratio))
                .append("|S2:")
                .append(qint64(steps.pngBytes));
    }
    if (!steps.failure.isEmpty()) trace.append("|EXC.EXC: ").append(steps.failure);
    trace.traceCall(SignaturePreference::logger());
}

// A composition from the pool: its log lines, its builtImage taken, its trace line.
QByteArray takeComposed(SignaturePreference& p, SignatureLayout target, const PoolComposition& composed) {
    composed.writeLog(SignaturePreference::logger());
    p.builtImage = composed.parts.builtImage;
    traceComposition(p, target, composed.steps);
    return composed.png;
}

}  // namespace

QRgb colorFromText(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return SignaturePreference::kDefaultColor;
    QString digits = *text;
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative || digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
    const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex) digits.remove(0, 2);
    bool ok = !digits.isEmpty() && digits.at(0).isLetterOrNumber();
    const qulonglong value = ok ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
    if (!ok) throw std::invalid_argument("colour is not an integer: " + text->toStdString());
    // The low 32 bits are the ARGB value (a negative text is its two's complement).
    return static_cast<QRgb>((negative ? 0 - value : value) & 0xFFFFFFFFull);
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

void SignaturePreference::setSignerName(const std::optional<QString>& givenName,
                                        const std::optional<QString>& surnameText) {
    name = givenName.value_or(QString());
    surname = surnameText.value_or(QString());
    signerName = name + QLatin1Char(' ') + surname;
}

void SignaturePreference::setColor(const std::optional<QString>& textColorText,
                                   const std::optional<QString>& graphicColorText) {
    const QRgb textValue = colorFromText(textColorText);
    const QRgb graphicValue = colorFromText(graphicColorText);
    colorText = textValue;
    colorGrap = graphicValue;
}

QCoro::Task<> SignaturePreference::initImage(QString key, std::optional<QString> base64) {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    // The image as it stands: when another composition sets one before this one ends, that one is the
    // later and stays.
    const QByteArray before = completeImage;
    bool compose = true;
    if (base64) {
        // Up to a megabyte of Base64 for each preset, all bound at once as the case loads: decoded on the
        // pool. A composition that needs the image before decodes it itself (settleImage).
        _settingsImage.hold(key, std::move(*base64));
        auto decoding = _settingsImage.decodeOnPool();
        const std::optional<PendingImage::Decoded> decoded = co_await std::move(decoding);
        if (decoded) compose = takeSettingsImage(*decoded);
    }
    if (compose) {
        const SignatureLayout target = layout;
        auto composing = composeOnPool(partsOf(*this), arrangementOf(target), logger());
        const PoolComposition composed = co_await std::move(composing);
        if (completeImage.constData() == before.constData()) {
            completeImage = takeComposed(*this, target, composed);
            refreshRatioNow();
        }
    }
    VLOG_FINE(logger(), QStringLiteral("CREA.SIGNATURE.IMAGE.INIT.OK ") + toString(layout) +
                            QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|') + key +
                            QLatin1Char('|') + imgKey);
}

void SignaturePreference::initImageNow(const QString& key, const std::optional<QString>& base64) {
    bool compose = true;
    if (base64) {
        _settingsImage.hold(key, *base64);
        compose = takeSettingsImage(*_settingsImage.settle());
    }
    if (compose) {
        completeImage = composeCompleteSignatureImage(layout);
        refreshRatioNow();
    }
    VLOG_FINE(logger(), QStringLiteral("CREA.SIGNATURE.IMAGE.INIT.OK ") + toString(layout) +
                            QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|') + key +
                            QLatin1Char('|') + imgKey);
}

void SignaturePreference::settleImage() {
    if (const std::optional<PendingImage::Decoded> decoded = _settingsImage.settle())
        takeSettingsImage(*decoded);
}

QByteArray SignaturePreference::decodedImage(const QString&, const QString& base64) {
    const QByteArray decoded = AppearanceComposer::decodeImageText(base64);
    try {
        // Reduced to what a stamp shows; an image past the pixel limit raises std::length_error.
        return StampImage::reduce(decoded);
    } catch (const std::length_error&) {
        throw std::length_error("image has too many pixels");
    } catch (const std::runtime_error&) {
        // Bytes that are no image stay as they are: the composition tells it and draws what it can.
        return decoded;
    }
}

bool SignaturePreference::takeSettingsImage(const PendingImage::Decoded& decoded) {
    try {
        image = decoded.take();
        imgKey = decoded.key;
    } catch (const std::invalid_argument& e) {
        logger().severe(QStringLiteral("CREA.SIGNATURE.IMAGE.ERROR ") + decoded.key + QLatin1Char('|') +
                        QString::fromUtf8(e.what()));
        return false;
    } catch (const std::length_error& e) {
        // Too large: the image counts as absent and the signer's name is drawn.
        logger().severe(QStringLiteral("CREA.SIGNATURE.IMAGE.REFUSED ") + decoded.key + QLatin1Char('|') +
                        QString::fromUtf8(e.what()));
    }
    return true;
}

QCoro::Task<> SignaturePreference::refreshRation() {
    refreshRatioNow();
    co_return;
}

void SignaturePreference::refreshRatioNow() {
    QBuffer buffer;
    buffer.setData(completeImage);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        ratio = static_cast<double>(size.height()) / size.width();
}

QStringList SignaturePreference::parseWetSignatureTextAndSplit() const {
    return AppearanceComposer::textLines(partsOf(*this), Clock::instance().now());
}

QCoro::Task<> SignaturePreference::createBuiltSignatureImage() {
    const auto self = weak_from_this().lock();
    auto taking = takePendingImage();
    co_await std::move(taking);
    builtImage = AppearanceComposer::drawSignerName(partsOf(*this));
    co_return;
}

QCoro::Task<> SignaturePreference::takePendingImage() {
    if (!_settingsImage.pending()) co_return;
    auto decoding = _settingsImage.decodeOnPool();
    const std::optional<PendingImage::Decoded> decoded = co_await std::move(decoding);
    if (decoded) takeSettingsImage(*decoded);
}

QCoro::Task<QByteArray> SignaturePreference::createCompleteSignatureImage(SignatureLayout target) {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    // A settings image still waiting is decoded on the pool, never on the window's thread.
    auto taking = takePendingImage();
    co_await std::move(taking);
    auto composing = composeOnPool(partsOf(*this), arrangementOf(target), logger());
    const PoolComposition composed = co_await std::move(composing);
    co_return takeComposed(*this, target, composed);
}

QByteArray SignaturePreference::composeCompleteSignatureImage(SignatureLayout target) {
    settleImage();
    AppearanceParts parts = partsOf(*this);
    AppearanceSteps steps;
    const QByteArray answer =
        AppearanceComposer::compose(parts, arrangementOf(target), Clock::instance().now(), logger(), &steps);
    builtImage = parts.builtImage;
    traceComposition(*this, target, steps);
    return answer;
}

}  // namespace velmora::process
