// The standalone signer singleton.
#include "model/signer/standalone/signer.h"

#include <stdexcept>
#include <utility>

#include "core/logging/trace_event.h"
#include "core/utils/off_thread.h"
#include "model/signer/standalone/bind_models.h"

namespace velmora::standalone {

namespace {

const Logger& signerLogger() {
    static const Logger logger(QStringLiteral("SIGNER         "));
    return logger;
}

}  // namespace

Signer& Signer::instance() {
    static Signer signer;
    return signer;
}

void Signer::resetForTests() {
    instance() = Signer();
}

const QString& Signer::lastPrefKey() const {
    if (!_lastPrefKey) throw std::logic_error("last preset key read before it was set");
    return *_lastPrefKey;
}

void Signer::reset() {
    // The presets of the last login (with their images, megabytes) are freed on the pool, not in the
    // turn of the new login.
    releaseOffThread(std::make_shared<QList<std::shared_ptr<SignatureSettings>>>(
        std::exchange(signatureSettings, QList<std::shared_ptr<SignatureSettings>>())));
    selected.reset();
    session = SignerSession();
    // The next fallback preset carries the names of the signer who logs in now.
    _fallbackPreset.reset();
}

std::shared_ptr<SignatureSettings> Signer::getSignatureSettingsByPrefKey(const QString& key) const {
    for (const auto& preset : signatureSettings)
        if (preset->key == key) return preset;
    if (_lastPrefKey)
        for (const auto& preset : signatureSettings)
            if (preset->key == *_lastPrefKey) return preset;
    return signatureSettings.isEmpty() ? nullptr : signatureSettings.first();
}

std::shared_ptr<SignatureSettings> Signer::getSignatureSettingsByIndex(int index) const {
    if (index >= 0 && index < signatureSettings.size()) return signatureSettings.at(index);
    return getSignatureSettingsByPrefKey(_lastPrefKey.value_or(QString()));
}

std::shared_ptr<SignatureSettings> Signer::getSelectedSettings() const {
    if (selected.workingCopy->preference->layout != SignatureLayout::EMPTY) return selected.workingCopy;
    return getSignatureSettingsByPrefKey(selectedPrefKey);
}

void Signer::setSelectedPreview(const std::optional<QString>& key) {
    if (key) selectedPrefKey = *key;
    setRestorePreview();
}

void Signer::setRestorePreview() {
    if (const auto preset = getSignatureSettingsByPrefKey(selectedPrefKey)) selected.set(*preset);
}

void Signer::resetSelectedPreview() {
    selectedPrefKey.clear();
    selected.reset();
    previews.clear();
    ++_previewRefresh;  // a refresh under way does not bring them back
}

void Signer::setSelectedLayout(SignatureLayout layout) {
    auto& preference = *selected.workingCopy->preference;
    if (layout != preference.layout) selected.changed = true;
    preference.layout = layout;
}

QCoro::Task<> Signer::changeSelected() {
    const auto preset = getSignatureSettingsByPrefKey(selectedPrefKey);
    if (!preset) co_return;
    auto change = preset->changeSelected(selected.workingCopy);
    co_await std::move(change);
}

QCoro::Task<> Signer::initMapPreferences() {
    TraceEvent trace(QStringLiteral("INIT.MAP.PREFERENCES ") + selectedPrefKey + QLatin1Char('|') +
                     _lastPrefKey.value_or(QString()));
    // The working copy may be replaced while the layouts are composed; this one is finished.
    const auto workingCopy = selected.workingCopy;
    if (workingCopy->refreshPreview) {
        // The six layouts are composed on the pool, one after the other, while the window goes on; the
        // previews shown are replaced once all six are done. A refresh asked meanwhile (another edit) is
        // the one that counts: this one stops at its next step and leaves the previews to it.
        const quint64 refresh = ++_previewRefresh;
        QMap<SignatureLayout, QByteArray> composed;
        static constexpr SignatureLayout kLayouts[] = {SignatureLayout::LEFT, SignatureLayout::RIGHT,
                                                       SignatureLayout::TOP,  SignatureLayout::BOTTOM,
                                                       SignatureLayout::FULL, SignatureLayout::TEXT};
        for (const SignatureLayout layout : kLayouts) {
            auto compose = workingCopy->preference->createCompleteSignatureImage(layout);
            const QByteArray png = co_await std::move(compose);
            if (refresh != _previewRefresh) co_return;
            composed.insert(layout, png);
        }
        previews = std::move(composed);
        trace.append("|SIZE: ").append(int(previews.size()));
        _lastPrefKey = selectedPrefKey;
        workingCopy->refreshPreview = false;
    }
    trace.traceCall(signerLogger());
}

std::optional<QByteArray> Signer::getPreviewByKey(SignatureLayout layout) const {
    const auto it = previews.constFind(layout);
    if (it == previews.constEnd()) return std::nullopt;
    return *it;
}

std::shared_ptr<SignatureSettings> Signer::fallbackPreset() {
    if (!_fallbackPreset) _fallbackPreset = BindModels::bindDefaultPreset(*this);
    return _fallbackPreset;
}

FieldSettings Signer::fieldInstance(MySignType kind) {
    if (!selected.isEditable()) setRestorePreview();
    const std::shared_ptr<SignatureSettings> source =
        selected.isEditable() ? selected.workingCopy : fallbackPreset();
    FieldSettings field;
    field.key = source->key;
    if (kind == MySignType::pades) {
        field.reason = source->reason;
        field.tsp = source->tsp;
        field.ltv = source->ltv;
    } else if (kind == MySignType::p7m) {
        field.cadesType = CadesTypeList::matrioska;
    }
    field.scale = source->preference->scale;
    field.reasonText = source->preference->reasonText;
    field.preference = source->preference;
    return field;
}

FieldSettings Signer::fieldChange(const QString& key) {
    std::shared_ptr<SignatureSettings> preset = getSignatureSettingsByPrefKey(key);
    if (!preset) preset = fallbackPreset();
    FieldSettings field;
    field.key = preset->key;
    field.reason = preset->reason;
    field.tsp = preset->tsp;
    field.ltv = preset->ltv;
    field.scale = preset->preference->scale;
    field.reasonText = preset->preference->reasonText;
    field.preference = preset->preference;
    _lastPrefKey = key;
    setRestorePreview();
    return field;
}

}  // namespace velmora::standalone
