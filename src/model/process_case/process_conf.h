// What the process interface decided about the loaded case for the acting person: whether the case may
// be worked on (and why not), the role flags, whether fields may be placed, the recipient's
// authentication rules and signature provider, the viewer's zoom steps and the field drive (the guided
// move from one field to sign to the next).
#pragma once

#include <QRectF>
#include <QString>
#include <array>
#include <optional>

#include "core/settings/authentication_rules.h"
#include "model/process_platform/calvix_case.h"
#include "model/process_platform/signer_provider.h"

namespace velmora::process {

class BrandConf;

class ProcessConf {
public:
    static constexpr int kZoomSteps = 10;

    bool valid = true;
    bool viewer = false;
    bool signingPage = true;
    bool notes = false;
    bool message = false;
    bool attributes = false;
    bool editableFields = false;
    bool fieldsPalette = false;
    bool canAddFields = false;
    QString errorCode;
    QString errorSubCode;
    AuthenticationRules authenticationRules;
    SignerProvider signerProvider;
    // The case's recipient whose turn it is when that is the acting signer: a copy taken by the case
    // analysis (after the case's defaults were filled in); none for viewers, designers and refused cases.
    std::optional<Recipient> actingRecipient;
    int zoomIndex = 2;
    std::array<double, kZoomSteps> zoomTable{0.4, 0.7, 1.0, 1.3, 1.6, 1.9, 2.2, 2.5, 2.7, 3.0};
    bool fieldJumping = false;
    bool fieldDrive = false;
    QString driveDirection = QStringLiteral("NEXT");
    int driveDoc = -1;
    int drivePage = -1;
    double driveX = -1;
    double driveY = -1;
    std::array<double, kZoomSteps> driverOffsets{-100, -46, -16, 2, 12, 19, 25, 29, 31, 33};

    // Role setters: each sets its flags and leaves the others as they are.
    void setAsSigner(const BrandConf& brand);
    void setAsViewer(const BrandConf& brand);
    void setAsDesigner();

    void setValid(bool isValid, const QString& code, const QString& subCode);
    // True for "ALL" or "ADD" (trimmed, any case); false for anything else.
    void setEditableFields(const QString& editable);
    void enableFieldDrive() { fieldDrive = true; }
    // The provider key: the recipient's key, else the settings document's provider of that code, else
    // the brand's key; type and upper-cased code for "QES", "ES", "EAS", "OSQES" (others leave both).
    void setSignatureProvider(const QString& code, const QString& key, const QString& brandKey);

    // The rule when it is exactly "OTPEMAIL" or "OTPSMS", else "".
    QString authRulesView() const { return otpRule(authenticationRules.view); }
    QString authRulesEssign() const { return otpRule(authenticationRules.essign); }
    QString authRulesEassign() const { return otpRule(authenticationRules.eassign); }

    // One step up (up to index 9) or down (down to index 1); answers whether the zoom changed.
    bool setZoom(bool up);
    // Snaps zoomIndex to the table entry nearest the viewer's own zoom (the lower one only when strictly
    // nearer); a zoom at or above the last entry gives the last index.
    void realZoom(double zoom);
    double zoom() const { return zoomTable[zoomIndex]; }

    void setFieldDrive(int docIndex, int page, double x, double y);
    // Where the drive target lies from the visible rectangle (document units) or, when both are given,
    // from the document and page on screen: "NEXT", "PREVIOUS" or "" (on screen).
    void analyzeVisibleRect(const QRectF& visible, std::optional<int> docIndex = std::nullopt,
                            std::optional<int> page = std::nullopt);

private:
    static QString otpRule(const QString& rule);
};

}  // namespace velmora::process
