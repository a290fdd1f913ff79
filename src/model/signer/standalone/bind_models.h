// Copies values between the settings document (GlobalSettings) and the standalone signer singletons
// (Signer, SignerSettings): at login from the document into the signer, when the user saves presets or
// changes layout or language from the signer back into the document, which is then sent to the service.
#pragma once

#include <memory>

namespace velmora::standalone {

class Signer;
class SignatureSettings;
class TarvosGetSignerResponse;

class BindModels {
public:
    // After a successful login: the account's organisation, names, e-mail, certificates, one-time-code
    // token and permissions into the signer (the user id is not copied).
    static void bindGetSigner(Signer& signer, const TarvosGetSignerResponse& answer);
    // After the document of the accepting service is parsed: language, layout keys, help addresses,
    // time-stamp switches and one working preset per PAdES preset (their images are composed in the
    // background). Raises TarvosException: "C.PAD.PREF" for a preset without key, "C.BIND.SETT" with
    // the failure's text for any other failure; presets appended before the failure stay.
    static void bindSignerSettings();
    // Before the document is sent back after the user saved presets: the signer's presets (the working
    // copy for the chosen one) into the document's PAdES presets and images.
    static void bindSetSigner();
    // Before the document is sent back after a change of workspace layout or language.
    static void bindSignerLayout();
    // The first PAdES preset of the brand's default settings, bound like a preset of the user's document
    // (with the signer's names); its image is composed in the background. Never fails: when the asset
    // cannot give one (logged at SEVERE), a preset with no key and the default appearance.
    static std::shared_ptr<SignatureSettings> bindDefaultPreset(const Signer& signer);
};

}  // namespace velmora::standalone
