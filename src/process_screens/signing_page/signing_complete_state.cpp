// Completion dialog state and drawing rules.
#include "process_screens/signing_page/signing_complete_state.h"

#include <algorithm>

#include "core/brand/abstract_color.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"

namespace velmora::process {
namespace {

// Highest value the card's top can take, not a fixed position: placement() uses it as the upper
// end of a clamp whose lower end is kCardMargin.
constexpr int kCardTop = 200;
constexpr int kCardMargin = 10;

}  // namespace

int SigningCompleteState::cardWidth(int window, int wanted) {
    // In a window narrower than 20 the difference goes below zero, and the outer max() turns that
    // into a width of 0. With a window of 400 and 600 wanted, the result is min(600, 380) = 380.
    return std::max(0, std::min(wanted, window - 2 * kCardMargin));
}

SigningCompleteState::Placement SigningCompleteState::placement(QSize window, QSize card, int body) {
    const int room = std::max(0, window.height() - 2 * kCardMargin);
    // Only the body gives way. A card of 600 with a body of 300 in a window 500 high has a room of
    // 480, so the body loses 120 and ends at 180. Once the body is down to 0 the card shrinks no
    // further, even if it still exceeds the room. `body` must not be negative, since std::clamp
    // needs its lower limit not above its upper one.
    const int shorter = std::clamp(card.height() - room, 0, body);
    const int height = card.height() - shorter;
    // Works on the height already shortened. A card of 400 in a window of 700 gives 290, held to
    // 200; in a window of 500 it gives 90, which is kept.
    const int top = std::clamp(window.height() - kCardMargin - height, kCardMargin, kCardTop);
    return {QRect((window.width() - card.width()) / 2, top, card.width(), height), body - shorter};
}

// The session, the signer and the command flags are read at the moment of the call and nothing
// here watches them, so the flags are only as new as the last update().
void SigningCompleteState::update(CompleteStatusType status, bool returnOnly, bool passwordTyped) {
    const SignerBean& signer = SignerBean::instance();
    const SignerSession& session = signer.session;
    // A running completion uses the code up (its sending time leaves the session): the countdown stays
    // where it was. Otherwise it tells the pending code's seconds, and nothing while no code is pending.
    if (session.isOtpPending())
        countdown = countdownText(session.validOtpSeconds());
    else if (status != CompleteStatusType::processing)
        countdown.clear();
    const SigningConfCommand& command = SigningConfCommand::instance();
    const bool open = status == CompleteStatusType::analyzed || status == CompleteStatusType::failure;
    // Has to be set before confirmEnabled, which reads it just below.
    inputsEnabled = !session.otpExpired && open && command.timestampsAllowed && command.signaturesAllowed;
    // A run that only returns what is signed needs no code or password, so an expired code or a
    // missing permission does not hold it back. Otherwise an empty password field blocks the
    // button only when the signer's completion asks for a password.
    confirmEnabled = returnOnly ? open
                                : inputsEnabled && signer.completionCodeReady() &&
                                      (passwordTyped || !signer.completionAsksPassword());
    cancelEnabled = status != CompleteStatusType::processing;
}

QString SigningCompleteState::countdownText(int seconds) {
    // A negative rest shows as zero. 125 seconds give " 02: 05"; two digits are a minimum, so 6000
    // seconds give " 100: 00".
    seconds = std::max(seconds, 0);
    return QStringLiteral(" %1: %2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Device names are compared exactly, case included. `callShown` changes the tooltip for the SMS
// and e-mail devices alone, never the picture.
SigningCompleteState::DevicePicture SigningCompleteState::devicePicture(const QString& device,
                                                                        bool callShown) {
    const QString call = QStringLiteral("form.complete.extauth.call.title");
    if (device == QLatin1String("OTPSMS"))
        return {QStringLiteral("brand/assets/icon/otp-sms-green.png"),
                callShown ? call : QStringLiteral("form.complete.extauth.sms.title")};
    if (device == QLatin1String("OTPEMAIL"))
        return {QStringLiteral("brand/assets/icon/otp-email-green.png"),
                callShown ? call : QStringLiteral("form.complete.extauth.email.title")};
    if (device == QLatin1String("DPGO6"))
        return {QStringLiteral("brand/assets/icon/vasco.png"),
                QStringLiteral("form.complete.extauth.vasco.title")};
    if (device == QLatin1String("OATHMOBILE") || device == QLatin1String("TOATHMOBILE"))
        return {QStringLiteral("brand/assets/icon/logo-oath-mobile-round.png"),
                QStringLiteral("form.complete.extauth.oath.title")};
    if (device == QLatin1String("GOOGLET"))
        return {QStringLiteral("brand/assets/icon/google-auth.png"),
                QStringLiteral("form.complete.extauth.authenticator.title")};
    if (device == QLatin1String("AUTOTEMP"))
        return {QStringLiteral("brand/assets/icon/otp-static-green.png"),
                QStringLiteral("form.complete.extauth.autotemp.title")};
    // Any other name, an empty one included, ends here with the picture of "AUTOTEMP" but a
    // tooltip of its own.
    return {QStringLiteral("brand/assets/icon/otp-static-green.png"),
            QStringLiteral("form.complete.extauth.auto.title")};
}

// An unknown device returns before the key is put together, so the caller gets an empty string and
// never half a key. "OTPSMS" with the password shown gives "v3.complete.qes.desc.sms.yespwd.1".
QString SigningCompleteState::qesLeadKey(const QString& device, bool passwordShown) {
    QString name;
    if (device == QLatin1String("AUTO"))
        name = QStringLiteral("auto");
    else if (device == QLatin1String("AUTOTEMP"))
        name = QStringLiteral("autotemp");
    else if (device == QLatin1String("OTPSMS"))
        name = QStringLiteral("sms");
    else if (device == QLatin1String("OTPEMAIL"))
        name = QStringLiteral("email");
    else if (device == QLatin1String("OATHMOBILE") || device == QLatin1String("TOATHMOBILE"))
        name = QStringLiteral("oathmobile");
    else if (device == QLatin1String("GOOGLET"))
        name = QStringLiteral("googlet");
    else if (device == QLatin1String("DPGO6"))
        name = QStringLiteral("dpgo6");
    else if (device == QLatin1String("EXTERNALONESPAN"))
        name = QStringLiteral("extopenspan");
    else
        return {};
    return QStringLiteral("v3.complete.qes.desc.") + name +
           (passwordShown ? QStringLiteral(".yespwd.1") : QStringLiteral(".nopwd.1"));
}

QString SigningCompleteState::level() {
    return providerTypeName(SignerBean::instance().processConf.signerProvider.type);
}

SigningCompleteState::FieldErrors SigningCompleteState::fieldErrors(CompleteStatusType status,
                                                                    const QString& code) {
    // Tested before the code, so an error code that comes with another status marks no field.
    if (status != CompleteStatusType::failure) return {};
    if (code == QLatin1String("019")) return {.password = false, .code = true};
    if (code == QLatin1String("010") || code == QLatin1String("010A"))
        return {.password = true, .code = true};
    return {};
}

QString SigningCompleteState::titleKey(CompleteStatusType status, bool refusedEnd) {
    // Comes before the status test, so a refused end keeps its own title even when the status is
    // signed or completed. Without it, level "qes" and status completed give
    // "v3.complete.qes.completed.title".
    if (refusedEnd) return QStringLiteral("v3.complete.refused.title");
    return QStringLiteral("v3.complete.") + level() +
           (isResult(status) ? QStringLiteral(".completed.title") : QStringLiteral(".title"));
}

SigningCompleteState::TextStyle SigningCompleteState::normalStyle() {
    return {MyTextStyle::getStyle(QColor::fromRgba(palette::kBlue), 18, 400), 1.5};
}

// Same font as normalStyle(); only the line height differs.
SigningCompleteState::TextStyle SigningCompleteState::tallStyle() {
    return {MyTextStyle::getStyle(QColor::fromRgba(palette::kBlue), 18, 400), 2.0};
}

SigningCompleteState::TextStyle SigningCompleteState::emphasisStyle() {
    return {MyTextStyle::getStyle(QColor::fromRgba(palette::kGreen), 18, 700), 1.5};
}

}  // namespace velmora::process
