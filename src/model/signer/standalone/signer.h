// The standalone interface's signer: credentials and one-time code of the current signing, the
// organisation sign-in data, account, last-login data, tutorial flags, settings and session.
// The password and the one-time code live only in memory and never reach a log line.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include "core/utils/task_turns.h"
#include "model/documents/standalone/field_settings.h"
#include "model/presets/standalone/signature_selected.h"
#include "model/presets/standalone/signature_settings.h"
#include "model/signer/standalone/signer_oauth.h"
#include "model/signer/standalone/signer_session.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/signing_service/standalone/signer_certificate.h"
#include "model/signing_service/standalone/signer_perm.h"
#include "model/signing_service/standalone/signer_token.h"
#include "signatures/analysis/standalone/my_sign_type.h"

namespace velmora::standalone {

class Signer {
public:
    static Signer& instance();

    // Test seam: back to the values after construction.
    static void resetForTests();

    QString userid;
    QString password;
    QString otp;
    SignerOauth oauth;
    QString organization;
    QString surname;
    QString givenName;
    QString email;
    // The account models of the last login, replaced as a whole by the binding of the signer answer.
    SignerCertificate certificate;
    SignerToken token;
    SignerPerm perm;
    SignerSettings& settings() const { return SignerSettings::instance(); }
    // "yyyy-MM-dd HH:mm:ss" of the last login, as stored.
    QString lastLogin;
    QString lastCode;
    // "1": the guided tours do not start by themselves; "0": they do.
    QString hideTutorial = QStringLiteral("1");
    bool autoTutorial = false;
    SignerSession session;

    // Signature presets of the logged-in user, in the order of the settings document.
    QList<std::shared_ptr<SignatureSettings>> signatureSettings;
    // The preset chosen in the preset editor.
    QString selectedPrefKey;
    // The working preset drawn in each layout (PNG).
    QMap<SignatureLayout, QByteArray> previews;
    // The working preset being edited: always a copy of a preset of the list.
    SignatureSelected selected;

    // The save of the presets under way, at most one at a time: while it runs the preset editor takes no
    // change and shows how far it has gone, and the window's close waits for it.
    struct PresetSave {
        enum class Stage {
            idle,
            sending,   // the settings go out: `sent` of `total` bytes
            waiting,   // sent whole, the service's answer awaited
            checking,  // the answer was lost: the settings are read back to see what the service holds
        };
        Stage stage = Stage::idle;
        qint64 sent = 0;
        qint64 total = 0;
        bool running() const { return stage != Stage::idle; }
    };
    PresetSave presetSave;
    // The writes of the settings document to the service (a preset save, a layout or language write back)
    // take turns: one at a time, each making the document it sends once its turn came, so that it carries
    // what the earlier left and never races one. A layout write still waiting when a later one is asked
    // gives way to it: the later sends the document as it stands then.
    TaskTurns settingsWrites;
    quint64 layoutWritesAsked = 0;

    // Key of the last used preset; reading it before it was ever set is a programming error.
    const QString& lastPrefKey() const;
    void setLastPrefKey(const QString& key) { _lastPrefKey = key; }

    // At the start of every successful login: no presets, a blank working preset, a new session.
    void reset();
    bool isSignatureSettingsEmpty() const { return signatureSettings.isEmpty(); }
    // The preset with this key, else the last used one, else the first; nullptr when none is loaded.
    std::shared_ptr<SignatureSettings> getSignatureSettingsByPrefKey(const QString& key) const;
    // The preset at `index`, or the last used one for an index out of range.
    std::shared_ptr<SignatureSettings> getSignatureSettingsByIndex(int index) const;
    // The working copy, or the chosen preset while the working copy is blank.
    std::shared_ptr<SignatureSettings> getSelectedSettings() const;
    // Chooses a preset (when a key is given) and takes a copy of it into the working preset.
    void setSelectedPreview(const std::optional<QString>& key = std::nullopt);
    // Throws the edits away: a fresh copy of the chosen preset.
    void setRestorePreview();
    void cancelSelectedPreview() { selected.cancel(); }
    void resetSelectedPreview();
    void setSelectedLayout(SignatureLayout layout);
    // Copies the working preset back into the chosen preset and composes its image again.
    QCoro::Task<> changeSelected();
    // Composes the working preset in each layout when it asks for it.
    QCoro::Task<> initMapPreferences();
    std::optional<QByteArray> getPreviewByKey(SignatureLayout layout) const;

    // The options of a new field of this kind, from the working preset (the chosen preset is taken into
    // it first when it is blank). pades takes the preset's reason, time-stamp and long-term flags; other
    // kinds get them false, and p7m a nested envelope.
    FieldSettings fieldInstance(MySignType kind);
    // The options of a field whose preset becomes `key` (for every kind the preset's flags); the key
    // becomes the last used one and the working preset a fresh copy of the chosen one.
    FieldSettings fieldChange(const QString& key);

private:
    // The preset the field options come from while no preset is loaded: the first PAdES preset of the
    // brand's default settings, bound with the signer's names; made once per login.
    std::shared_ptr<SignatureSettings> fallbackPreset();

    std::optional<QString> _lastPrefKey;
    // Counts the preview refreshes begun: a refresh that a later one overtook leaves the previews alone.
    quint64 _previewRefresh = 0;
    std::shared_ptr<SignatureSettings> _fallbackPreset;
};

}  // namespace velmora::standalone
