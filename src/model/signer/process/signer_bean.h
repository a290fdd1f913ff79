// The process interface's one holder of the whole request: the actor's settings, session, account
// models and typed credentials, the appearance presets, the brand configuration, the process token,
// the loaded case, the case configuration, the identity of the actor, the credentials of the remote
// signature session and the last error code with its sub-code. No view listens to it.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/bloc/launch.h"
#include "core/settings/signature_provider.h"
#include "core/validation/one_time_code.h"
#include "model/documents/process/field_properties.h"
#include "model/presets/process/signature_selected.h"
#include "model/presets/process/signature_settings.h"
#include "model/process_case/brand_conf.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/process_conf.h"
#include "model/process_case/process_token.h"
#include "model/signer/process/sign_submission.h"
#include "model/signer/process/signer_session.h"
#include "model/signer/process/signer_settings.h"
#include "model/signing_service/process/signer_certificate.h"
#include "model/signing_service/process/signer_perm.h"
#include "model/signing_service/process/signer_token.h"
#include "signatures/analysis/process/sign_type.h"

namespace velmora::process {

class SignerBean {
public:
    static SignerBean& instance();

    // Records the last error of the request.
    void setError(const QString& code, const QString& subCode) {
        errorCode = code;
        errorSubCode = subCode;
    }
    // Stores the brand configuration and takes its language and whether the left palette starts
    // collapsed.
    void setBrandConf(const BrandConf& conf);
    // The token's checks, then a success address and a failure address from the token or the brand;
    // a failure writes errorCode ("URI.SUCCESS.EMPTY", "URI.FAILED.EMPTY" or the token's code).
    bool isProcessTokenValid();
    // The calling system's address after a completed case: the token's, else the brand's.
    QString successAddress() const;
    // The calling system's address after a failure, or an end that leaves the case open: the token's,
    // else the brand's, else the launch's own (the environment's default that stands in for a launch that
    // gave none is no address of the caller); "" when there is none.
    QString failureAddress() const;
    bool isMobileValid() const { return mobile && !mobile->isEmpty(); }
    // The code field's text as it changes. Typing that begins on an empty field answers the code request
    // then in force; a new request empties the field (SignerSession::otpRequest).
    void typeOtp(const QString& text);
    // The typed code when it answers the code request in force, else "": a code typed before the code it
    // answers was sent, or kept across its expiry, is never sent.
    QString otpToSend() const;
    // What the completion asks the signer to type before a signing run: a code (a qualified signature
    // always; the electronic family when the case's signing rule sends one by SMS or e-mail) and the
    // signature's password (a qualified signature without a signature token).
    bool completionAsksCode() const;
    bool completionAsksPassword() const;
    // What the code field takes, by the device of the signer's code.
    static OneTimeCodeRules codeRules(const QString& device);
    // The code typed is whole when one is asked: of its rules, for the code request in force.
    bool completionCodeReady() const;
    // What was typed is whole: the code (completionCodeReady), and the password in the submission when one
    // is asked. A signing run never starts without it (no code is ever sent empty).
    bool completionCredentialsReady() const;

    // The options of a new field from the selected preset (selected first when none is yet): PAdES
    // fields take its time stamp and long-term validation, a p7m field gets the nested CAdES kind.
    FieldProperties fieldInstance(SignType signType);
    // The options of a field whose preset changes to the one with `presetKey`.
    FieldProperties fieldChange(const QString& presetKey);
    // Selects (a copy of) the preset found for the key "".
    void setRestorePreview();
    // The first preset with the key, else the first with defaultPresetKey, else the first preset. With
    // no preset at all, a preset built from the first PAdES preference of the brand's default settings
    // document with the signer's names, so the lookup never fails.
    std::shared_ptr<SignatureSettings> getSignatureSettingsByPrefKey(const QString& key);
    // The presets go, and with them the compositions of their images still under way.
    void resetSignatureSettings() {
        signatureSettings = {};
        presetTasks.cancel();
    }

    ProcessBean& processBean() { return ProcessBean::instance(); }

    // Test seam: back to the values after construction.
    static void resetForTests();

    // The tasks that compose the presets' images (see BindModels::bindActorSettings).
    TaskScope presetTasks;
    SignerSettings settings;
    SignerSession session;
    SignerCertificate certificate;
    SignerToken token;
    SignerPerm perm;
    SignSubmission submission;
    QList<SignatureProvider> signatureProviders;
    SignatureSelected signatureSelected;
    QList<std::shared_ptr<SignatureSettings>> signatureSettings;
    BrandConf brandConf;
    ProcessToken processToken;
    ProcessConf processConf;
    QString errorCode;
    QString errorSubCode;
    QString actorId;
    // Credentials of the remote signature session (the password, token and one-time code typed or
    // obtained at completion; the seal account of a provider other than QES). Memory only, never logged.
    QString password;
    QString signatureToken;
    QString salt;
    QString signaturePassword;
    QString sealUserId;
    QString sealPassword;
    QString sealKey;
    // The signer's names (the signed name of a PAdES signature is the given name, a blank and the
    // surname).
    QString surname;
    QString givenName;
    // The launch parameters provider and authid joined by " : " ("" when both are empty).
    QString providerAuthId;
    QString email;
    std::optional<QString> mobile;
    QString settingsB64;
    QString defaultPresetKey;
    // The tutorial choice as stored ("0": not hidden).
    QString hideTutorial;

private:
    std::shared_ptr<SignatureSettings> defaultDocumentPreset();

    // The preset of the brand's default document, kept with the names it was built for.
    std::shared_ptr<SignatureSettings> _fallbackPreset;
    QString _fallbackFor;
};

}  // namespace velmora::process
