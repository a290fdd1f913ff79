// The layout model of the signing page: which layers show (start-up overlay, header, command bar, left
// field palette, right column, footer, completion dialog, the wizard button over the viewer) and where
// they lie, computed from the window size, the status board, the brand switches and the case
// configuration; and the completion dialog's size. The screens only place what it holds.
#pragma once

#include <QString>

namespace velmora::process {

class SigningConfVisible {
public:
    static SigningConfVisible& instance();
    // Test seam: back to the state of creation.
    static void resetForTests() { instance() = SigningConfVisible(); }

    // Stores the window size; on a signing page that is not a viewer's, lays the layers out.
    void init(double windowHeight, double windowWidth);
    // The layer flags and sizes for a window of that size.
    void initSigner(double windowHeight, double windowWidth);
    // The completion dialog's size by the case's signature provider.
    void initComplete();
    // The wizard button may show while the drive has a direction ("NEXT" or "PREVIOUS").
    void setFieldDriveWay(const QString& direction);

    bool processPending = false;
    bool headerVisible = false;
    bool commandVisible = false;
    bool driveArrowVisible = false;
    bool leftVisible = false;
    // Written by the brand configuration and the collapse handler; kept across builds.
    bool leftCollapsed = true;
    bool leftFields = true;
    bool rightVisible = false;
    bool footerVisible = false;
    bool completeVisible = false;

    // Logical pixels.
    double height = 0;
    double width = 0;
    double bodyTop = 0;
    double bodyHeight = 0;
    double leftWidth = 0;
    double leftTop = 0;
    double leftHeight = 0;
    double rightWidth = 0;
    double infoWidth = 0;
    double infoHeight = 0;
    double drawerWidth = 0;
    double headerTop = 0;
    double headerHeight = 0;
    double commandTop = 0;
    double commandHeight = 0;
    double footerHeight = 0;
    double rightTop = 0;
    double rightHeight = 0;
    double bodyBottom = 0;
    double bodyLeft = 0;
    double bodyRight = 0;
    double completeWidth = 0;
    double completeHeight = 0;
    double completeBodyHeight = 0;
    double pageTop = 0;
    double pageLeft = 0;
    double pageRight = 0;
    double pageBottom = 0;
};

}  // namespace velmora::process
