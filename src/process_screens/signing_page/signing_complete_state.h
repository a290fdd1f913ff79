// What the completion dialog draws besides the widgets themselves: its four flags and countdown text,
// kept from the dialog's opening to its closing, and the widget-free rules of its drawing (title, code
// field limits per device, device picture, lead text of the qualified description, text styles). The
// dialog makes a new state each time it opens, so every opening starts from the initial values.
#pragma once

#include <QRect>
#include <QString>

#include "model/progress/process/global_signing_state.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora::process {

struct SigningCompleteState {
    // The device picture and the key of its tooltip.
    struct DevicePicture {
        QString path;
        QString tooltipKey;
        bool operator==(const DevicePicture&) const = default;
    };
    // Which of the two fields a failed completion marks as wrong.
    struct FieldErrors {
        bool password = false;
        bool code = false;
        bool operator==(const FieldErrors&) const = default;
    };
    // Where the card lies in the window and how high its body is.
    struct Placement {
        QRect card;
        int bodyHeight = 0;
        bool operator==(const Placement&) const = default;
    };
    // A text style with its proportional line height.
    struct TextStyle {
        MyTextStyleData text;
        double lineHeight = 1.5;
    };

    // The fields take typing (code not gone, status analyzed or failure, both permission flags).
    bool inputsEnabled = true;
    // The confirm button sends: the fields take typing and hold a whole code and password, or the run
    // only returns what is signed (status analyzed or failure).
    bool confirmEnabled = true;
    bool cancelEnabled = true;
    bool codeHidden = true;
    bool passwordHidden = true;
    QString countdown;
    // The key of the form that holds the code and password fields.
    QString formKey = QStringLiteral("SigningCompleteForm");

    // Steps of each drawing: the countdown text while an SMS or e-mail code is pending (held while a
    // running completion has used the code up; none while no code is pending), then the inputs, the
    // confirmation and cancel (not processing). `returnOnly`: the next run only returns what is signed;
    // `passwordTyped`: the password field holds text (it reaches the submission when confirmed).
    void update(CompleteStatusType status, bool returnOnly, bool passwordTyped);

    // " mm: ss" of the seconds left (two digits each).
    static QString countdownText(int seconds);
    // `callShown`: a call is offered and the mobile number is valid.
    static DevicePicture devicePicture(const QString& device, bool callShown);
    // The lead key of the qualified description ("" for a device without one).
    static QString qesLeadKey(const QString& device, bool passwordShown);
    // The level's name ("none", "es", "eas", "qes", "osqes") of the case's signature provider.
    static QString level();
    // The title key for a status: the completed title in the signed and completed statuses; for an end
    // that leaves refused documents unsigned (`refusedEnd`), the title that says so, never the completed one.
    static QString titleKey(CompleteStatusType status, bool refusedEnd = false);
    // The fields a completion that ended with `status` and the session's error `code` marks: only a failure
    // about what was typed: the credentials refused ("010", "010A": the password and the code) or the code
    // refused or failing its checks ("019": the code). Other failures (the platform or the service out of
    // reach, a document refused) leave the fields as they were.
    static FieldErrors fieldErrors(CompleteStatusType status, const QString& code);
    // The card's width in a window `window` wide: `wanted`, or less so that it stays 10 from each edge.
    static int cardWidth(int window, int wanted);
    // The card, `card` in size with its body `body` high, in a window of `window`: centred, 200 from the
    // top when it fits there; in a lower window higher up, down to 10 from the top; in a window lower
    // still, with its body shorter (the body scrolls) so that it ends 10 above the bottom. The title, the
    // buttons and the progress row keep their heights.
    static Placement placement(QSize window, QSize card, int body);
    static bool isResult(CompleteStatusType status) {
        return status == CompleteStatusType::signed_ || status == CompleteStatusType::completed;
    }

    static TextStyle normalStyle();
    static TextStyle tallStyle();
    static TextStyle emphasisStyle();
};

}  // namespace velmora::process
