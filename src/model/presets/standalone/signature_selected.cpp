// The working preset of the preset editor.
#include "model/presets/standalone/signature_selected.h"

namespace velmora::standalone {

namespace {

// Holds the preset being edited apart from the signer's list and tells which group of controls
// changed it. set() clones a preset into workingCopy, setActual() records its values, and each
// apply method later compares the copy with those records, updates them and answers whether its
// group differed. set() leaves the records alone, so setActual() must follow it, or the next apply
// call compares with the values of the preset before.
template <typename T>
bool takeChange(const T& current, T& last) {
    if (current == last) return false;
    last = current;
    return true;
}

}  // namespace

void SignatureSelected::set(const SignatureSettings& preset) {
    workingCopy = preset.clone();
    workingCopy->refreshPreview = true;
}

void SignatureSelected::cancel() {
    // Only the flags change here: values already edited stay in workingCopy.
    changed = false;
    editing = false;
    workingCopy->refreshPreview = true;
}

void SignatureSelected::reset() {
    changed = false;
    editing = false;
    // A new object instead of cleared fields, so a holder of the old shared pointer keeps its
    // values.
    workingCopy = std::make_shared<SignatureSettings>();
}

void SignatureSelected::setActual() {
    const SignaturePreference& p = *workingCopy->preference;
    lastSignerName = p.signerName;
    lastFontFamily = p.fontFamily;
    lastGraphicColor = p.graphicColor;
    lastTextColor = p.textColor;
    lastTextPattern = p.textPattern;
    lastFontSize = p.fontSize;
    lastLtv = workingCopy->ltv;
    lastTsp = workingCopy->tsp;
    lastReason = workingCopy->reason;
    lastScale = p.scale;
}

bool SignatureSelected::applyImgChanges() {
    SignaturePreference& p = *workingCopy->preference;
    bool result = false;
    if (p.signerName != lastSignerName) {
        // The restored name still counts as a change: with "Ann" recorded and "" in the copy, the
        // copy gets "Ann" back and the result is true.
        if (p.signerName.isEmpty()) p.signerName = lastSignerName;
        lastSignerName = p.signerName;
        result = true;
    }
    // takeChange stands left of || so that it runs even when result is already true; the other way
    // round, short-circuiting would leave the recorded value stale.
    result = takeChange(p.graphicColor, lastGraphicColor) || result;
    result = takeChange(p.fontFamily, lastFontFamily) || result;
    return result;
}

bool SignatureSelected::applyTxtChanges() {
    SignaturePreference& p = *workingCopy->preference;
    bool result = false;
    if (p.textPattern != lastTextPattern) {
        if (p.textPattern.isEmpty()) p.textPattern = lastTextPattern;
        lastTextPattern = p.textPattern;
        result = true;
    }
    result = takeChange(p.textColor, lastTextColor) || result;
    result = takeChange(p.fontSize, lastFontSize) || result;
    return result;
}

bool SignatureSelected::applyOtherChanges() {
    bool result = takeChange(workingCopy->ltv, lastLtv);
    result = takeChange(workingCopy->tsp, lastTsp) || result;
    result = takeChange(workingCopy->reason, lastReason) || result;
    result = takeChange(workingCopy->preference->scale, lastScale) || result;
    return result;
}

}  // namespace velmora::standalone
