// Copies the process platform's account answers and the actor's settings document into the process
// signer bean: names and contact data, certificate, one-time-code token, quotas, the settings text, the
// language, the signature providers and the appearance presets.
#pragma once

#include <QString>

namespace velmora {
struct AccountInfo;
}

namespace velmora::process {

class SignerBean;

class BindModels {
public:
    // The actor's account: names, contact data, certificate, token, quotas and settings text, and the
    // launch parameters provider and authid joined by " : " as providerAuthId.
    static void bindGetAccount(SignerBean& signer, const AccountInfo& account);
    // From GlobalSettings into the signer bean: language, signature providers and, when the PAdES
    // section lists preferences, one preset per preference (images composed in the background). Raises
    // for a document without PAdES section, TarvosException "C010" "Key in null" for a preference
    // without key, std::invalid_argument for a colour that is not an integer; presets appended before
    // the failure stay.
    static void bindActorSettings();
    // The seal account of a provider other than QES: only its certificate and settings text.
    static void bindSealAccount(SignerBean& signer, const AccountInfo& account);

    // providerAuthId as a log line may show it: the authid masked.
    static QString loggableProviderAuthId();
};

}  // namespace velmora::process
