// One signature preset.
#include "model/presets/standalone/signature_settings.h"

#include <QUuid>

namespace velmora::standalone {

std::shared_ptr<SignatureSettings> SignatureSettings::clone() const {
    auto copy = std::make_shared<SignatureSettings>();
    copy->key = key;
    copy->group = group;
    copy->desc = desc;
    copy->editable = editable;
    copy->reason = reason;
    copy->tsp = tsp;
    copy->ltv = ltv;
    copy->text = QString();
    copy->refreshPreview = true;
    // Every field of the appearance is copied (a settings image still waiting to be decoded waits in the
    // copy too); the byte arrays are shared, never changed in place.
    *copy->preference = *preference;
    return copy;
}

QCoro::Task<> SignatureSettings::changeSelected(std::shared_ptr<SignatureSettings> edited) {
    // The preference outlives this call even when the preset is dropped from the list meanwhile.
    const std::shared_ptr<SignaturePreference> own = preference;
    const SignaturePreference& from = *edited->preference;
    reason = edited->reason;
    tsp = edited->tsp;
    ltv = edited->ltv;
    text = QString();
    own->layout = from.layout;
    own->scale = from.scale;
    // What the preset still decodes is replaced by the edit's image (itself perhaps still waiting).
    own->takeImageOf(from);
    if (!from.uploadedImage.isEmpty() || from.imagePending())
        own->imgKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    own->builtImage = from.builtImage;
    own->completeImage = from.completeImage;
    own->signerName = from.signerName;
    own->textPattern = from.textPattern;
    own->reasonText = from.reasonText;
    own->datePattern = from.datePattern;
    own->fontFamily = from.fontFamily;
    own->fontSize = from.fontSize;
    own->graphicColor = from.graphicColor;
    own->textColor = from.textColor;
    auto compose = own->createCompleteSignatureImage(own->layout);
    own->completeImage = co_await std::move(compose);
    auto refresh = own->refreshRation();
    co_await std::move(refresh);
}

}  // namespace velmora::standalone
