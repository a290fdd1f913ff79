// The wizard button over a process document's viewer: a large green label shape with "Sign" in it,
// pointing down at the bottom of the view while the field to sign lies further on, or up at the top
// while it lies before; a tap leads the signer to the field. It shows only once the viewer is ready,
// while the field drive has a direction and no jump to a field is running.
#pragma once

#include <QWidget>
#include <functional>

#include "process/documents/wizard_button_factory.h"

namespace velmora {
class PdfViewerController;
}

namespace velmora::process {

class PdfViewerButtomThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 80;

    // `angle` in degrees: 270 points the arrow down, 90 up.
    PdfViewerButtomThumb(PdfViewerController& controller, double topOffset, double angle,
                         std::function<void()> onTap, QWidget* parent = nullptr);

    // Decides again whether the button shows (the viewer's readiness and the drive's direction).
    void build();
    bool shown() const { return _shown; }
    double angle() const { return _angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // While it shows it is a Tab stop: Enter and Space press it, and the keyboard goes with the signer to
    // the field it leads to.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Follows the signing controller above it: a jump's end or a new direction shows or hides it.
    void watchController();

    PdfViewerController& _controller;
    double _topOffset;
    double _angle;
    std::function<void()> _onTap;
    bool _shown = false;
    bool _watching = false;
};

// Makes the wizard buttons of the process viewers.
class PdfViewerButtomThumbFactory : public WizardButtonFactory {
public:
    QWidget* createWizardButton(PdfViewerController& controller, double topOffset, double angle,
                                std::function<void()> onTap) override;
};

}  // namespace velmora::process
