// The signing page's layout model.
#include "model/process_case/signing_conf_visible.h"

#include <QString>

#include "core/app/app_engine.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

// Computes where the layers of the signing page lie and keeps the result in one shared model. init
// stores the window size and hands over to initSigner, which reads the status board, the brand and
// the case configuration at that moment. Nothing here watches those sources, so the layout has to
// be computed again after one of them changes. initComplete works apart from this and needs the
// provider type to be set beforehand.
SigningConfVisible& SigningConfVisible::instance() {
    static SigningConfVisible* model = new SigningConfVisible;  // kept until the program ends
    return *model;
}

void SigningConfVisible::init(double windowHeight, double windowWidth) {
    height = windowHeight;
    width = windowWidth;
    const ProcessConf& conf = SignerBean::instance().processConf;
    // For a viewer or a designer the flags and layer sizes keep their earlier values.
    if (conf.signingPage && !conf.viewer) initSigner(windowHeight, windowWidth);
}

void SigningConfVisible::initSigner(double windowHeight, double windowWidth) {
    // Stored here as well, so that initSigner also works when called without init.
    height = windowHeight;
    width = windowWidth;
    const GlobalSigningState& board = GlobalSigningState::instance();
    const SignerBean& bean = SignerBean::instance();
    const BrandConf& brand = bean.brandConf;
    const bool pageReady = board.pageStatus == PageStateType::initialized;

    processPending = board.processStatus != ProcessStateType::initialized;
    completeVisible = board.completeStatus != CompleteStatusType::none;
    headerVisible = !processPending && brand.visibleHeader();
    footerVisible = !processPending && brand.visibleBottom();
    // The command bar and side columns also wait for the page, while header and footer need only
    // the initialized process.
    commandVisible = !processPending && pageReady && brand.visibleCommand();
    leftVisible = !processPending && pageReady && brand.visibleLeft();
    rightVisible = !processPending && pageReady && brand.visibleRight();

    leftFields = bean.processConf.editableFields;
    // Needs leftVisible and leftFields from the lines above. The full width of 220 takes both
    // editable fields and a palette that is not collapsed.
    if (!leftVisible)
        leftWidth = 0;
    else if (!leftFields || leftCollapsed)
        leftWidth = 60;
    else
        leftWidth = 220;
    rightWidth = rightVisible ? 60 : 0;
    infoWidth = 600;
    infoHeight = 400;
    drawerWidth = 220;

    // Hidden layers get size 0, so the sums below need no visibility tests.
    footerHeight = footerVisible ? 30 : 0;
    commandHeight = commandVisible ? 40 : 0;
    if (!headerVisible)
        headerHeight = 0;
    else
        headerHeight = AppEngine::instance().engagedParameters().envWextor ? 60 : 30;
    headerTop = 0;
    commandTop = headerHeight;

    // With header 30, command bar 40, footer 30 and a window height of 800, the body starts at 70
    // and is 700 high.
    bodyTop = headerHeight + commandHeight;
    bodyHeight = height - bodyTop - footerHeight;
    leftTop = rightTop = bodyTop;
    leftHeight = rightHeight = bodyHeight;

    bodyBottom = footerHeight;
    bodyLeft = leftVisible ? leftWidth : 0;
    bodyRight = rightVisible ? rightWidth : 0;

    pageTop = bodyTop;
    pageBottom = footerHeight;
    pageLeft = pageReady ? bodyLeft : 0;
    pageRight = pageReady ? bodyRight : 0;
}

void SigningConfVisible::initComplete() {
    completeWidth = 700;
    // There is no default branch, so a provider type without a case here would keep the previous
    // body height.
    switch (SignerBean::instance().processConf.signerProvider.type) {
        case ProviderType::none:
            completeBodyHeight = 100;
            break;
        case ProviderType::es:
        case ProviderType::eas:
        case ProviderType::qes:
            completeBodyHeight = 220;
            break;
        case ProviderType::osqes:
            completeBodyHeight = 90;
            break;
    }
    // A body of 220 gives a dialog height of 355, and the 100 used without a provider gives 235.
    completeHeight = 25 + completeBodyHeight + 55 + 55;
}

void SigningConfVisible::setFieldDriveWay(const QString& direction) {
    driveArrowVisible = !direction.isEmpty();
}

}  // namespace velmora::process
