// The case configuration of the process interface.
#include "model/process_case/process_conf.h"

#include "core/logging/logger.h"
#include "model/process_case/brand_conf.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

namespace {

// Holds the decisions about the loaded case as plain state that the rest of the interface reads.
// The role setters and setValid write flags and codes as given, while setSignatureProvider picks
// the first usable key from several sources. The zoom methods move an index into zoomTable, so the
// zoom factor itself is not stored. The field drive works in two steps: setFieldDrive stores the
// target, then analyzeVisibleRect compares it with what is on screen and writes driveDirection.
const Logger& logger() {
    static const Logger logger(QStringLiteral("ProcessConf    "));
    return logger;
}

// Puts a bar between the values for one log line. An empty value keeps its place, so "QES", "" and
// "b1" give QES||b1.
QString joined(std::initializer_list<QString> values) {
    return QStringList(values).join(QLatin1Char('|'));
}

}  // namespace

// editableFields is not touched here, so it keeps what setEditableFields last stored, or false if
// that never ran.
void ProcessConf::setAsSigner(const BrandConf& brand) {
    fieldDrive = false;
    viewer = false;
    signingPage = true;
    notes = brand.visibleNotes();
    message = brand.visibleMessage();
    attributes = brand.visibleAttributes();
    fieldsPalette = true;
    canAddFields = true;
}

void ProcessConf::setAsViewer(const BrandConf& brand) {
    fieldDrive = false;
    viewer = true;
    signingPage = true;
    notes = brand.visibleNotes();
    message = brand.visibleMessage();
    attributes = brand.visibleAttributes();
    // Overrides an earlier setEditableFields; calling that method after this one could switch
    // editing on again.
    editableFields = false;
    fieldsPalette = true;
    canAddFields = false;
}

void ProcessConf::setAsDesigner() {
    fieldDrive = false;
    viewer = false;
    // With this flag false, SigningConfVisible::init stores the window size and leaves the layers
    // as they are.
    signingPage = false;
}

// The codes are stored even when isValid is true, so a caller that reports success has to pass
// empty ones to drop an earlier refusal.
void ProcessConf::setValid(bool isValid, const QString& code, const QString& subCode) {
    valid = isValid;
    errorCode = code;
    errorSubCode = subCode;
}

void ProcessConf::setEditableFields(const QString& editable) {
    // " add " becomes "ADD" and allows editing, while an empty text allows none.
    const QString mode = editable.trimmed().toUpper();
    editableFields = mode == QLatin1String("ALL") || mode == QLatin1String("ADD");
}

void ProcessConf::setSignatureProvider(const QString& code, const QString& key, const QString& brandKey) {
    const QString upper = code.toUpper();
    VLOG_FINE(logger(), QStringLiteral("SET.PROVIDER.1. ") + joined({code, key, brandKey}));
    // Trimming serves only the test for blank; the key is stored with any spaces it has.
    if (!key.trimmed().isEmpty()) {
        signerProvider.key = key;
    } else {
        for (const SignatureProvider& provider : SignerBean::instance().signatureProviders) {
            VLOG_FINE(logger(), QStringLiteral("SET.PROVIDER.2. ") + joined({provider.code, provider.key}));
            // The first match ends the search. If that provider's key is empty, the test after the
            // loop falls back to the brand's key.
            if (provider.code.toUpper() == upper) {
                signerProvider.key = provider.key;
                VLOG_FINE(logger(),
                          QStringLiteral("SET.PROVIDER.2.OK. ") + joined({provider.code, provider.key}));
                break;
            }
        }
        if (signerProvider.key.isEmpty()) signerProvider.key = brandKey;
    }
    VLOG_FINE(logger(), QStringLiteral("SET.PROVIDER.3. ") + joined({upper, signerProvider.key}));
    signerProvider.setCode(upper);
    VLOG_FINE(logger(), QStringLiteral("SET.PROVIDER.4.") +
                            joined({toString(signerProvider.type), signerProvider.code, signerProvider.key}));
}

QString ProcessConf::otpRule(const QString& rule) {
    return rule == QLatin1String("OTPEMAIL") || rule == QLatin1String("OTPSMS") ? rule : QString();
}

bool ProcessConf::setZoom(bool up) {
    bool changed = false;
    // Stepping stays within 1 and 9. Index 0 can still come from realZoom; from there a step up
    // leads to 1 and a step down changes nothing.
    if (up && zoomIndex < kZoomSteps - 1) {
        ++zoomIndex;
        changed = true;
    } else if (!up && zoomIndex > 1) {
        --zoomIndex;
        changed = true;
    }
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.ZOOMSET  ") + QString::number(zoomIndex) +
                            QStringLiteral("   ") + QString::number(zoom(), 'f', 2));
    return changed;
}

void ProcessConf::realZoom(double x) {
    // Every entry from index 1 up to the last is compared, so a zoom between the last two entries snaps
    // to the nearer one and a zoom at or above the last entry gives the last index.
    int index = kZoomSteps - 1;
    // The search relies on zoomTable rising from entry to entry, because it stops at the first
    // entry that is not below x.
    for (int i = 1; i < kZoomSteps; ++i) {
        if (zoomTable[i] == x) {
            index = i;
            break;
        }
        if (zoomTable[i] > x) {
            // For x = 1.1 the loop stops at 1.3 (i = 3); 1.1 is 0.1 from 1.0 and 0.2 from 1.3, so
            // index 2 wins. For 0.5 it stops at i = 1 and gives index 0.
            index = x - zoomTable[i - 1] < zoomTable[i] - x ? i - 1 : i;
            break;
        }
    }
    zoomIndex = index;
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.ZOOMREA  ") + QString::number(zoomIndex) +
                            QStringLiteral("   ") + QString::number(zoom(), 'f', 2));
}

// driveDirection still describes the earlier target until analyzeVisibleRect runs again.
void ProcessConf::setFieldDrive(int docIndex, int page, double x, double y) {
    driveDoc = docIndex;
    drivePage = page;
    driveX = x;
    driveY = y;
}

void ProcessConf::analyzeVisibleRect(const QRectF& visible, std::optional<int> docIndex,
                                     std::optional<int> page) {
    // Both coordinates at -1, their initial value, mean that no target is set. The answer is then
    // "NEXT", even when a document and page are given.
    if (driveX == -1 && driveY == -1) {
        driveDirection = QStringLiteral("NEXT");
        return;
    }
    // Documents are compared before pages: with document 1, page 5 on screen, a target on document
    // 1, page 3 is "PREVIOUS" and one on document 2, page 1 is "NEXT". If only one of the two is
    // given, the rectangle decides.
    if (docIndex && page) {
        if (driveDoc == *docIndex && drivePage == *page)
            driveDirection = QString();
        else if ((driveDoc == *docIndex && drivePage < *page) || driveDoc < *docIndex)
            driveDirection = QStringLiteral("PREVIOUS");
        else
            driveDirection = QStringLiteral("NEXT");
        return;
    }
    // Widens the visible band by 50 units at both ends, so a rectangle from 200 to 800 counts a
    // target at 170 as on screen. driveX plays no part here.
    const double top = visible.top() - 50;
    const double bottom = visible.bottom() + 50;
    if (driveY < top)
        driveDirection = QStringLiteral("PREVIOUS");
    else if (driveY > top && driveY < bottom)
        driveDirection = QString();
    else
        driveDirection = QStringLiteral("NEXT");
}

}  // namespace velmora::process
