// What the signer session asks of the signing controller: to empty a text field of its form (the
// completion dialog's one-time-code field "otpField") when the sent code is dropped.
#pragma once

#include <QString>

namespace velmora::process {

class OtpFieldClearer {
public:
    virtual ~OtpFieldClearer() = default;
    // Empties the text of the form field `name`; an unknown name is ignored.
    virtual void clearField(const QString& name) = 0;

    // The signing controller in charge installs itself and removes itself (nullptr) when it goes.
    static void install(OtpFieldClearer* clearer) { slot() = clearer; }
    static OtpFieldClearer* installed() { return slot(); }

private:
    static OtpFieldClearer*& slot() {
        static OtpFieldClearer* clearer = nullptr;
        return clearer;
    }
};

}  // namespace velmora::process
