// How the process document services put the wizard button (the view that leads the signer to the field
// to sign) over a viewer without linking the screens: the screens install a factory, tests a fake.
#pragma once

#include <functional>

class QWidget;

namespace velmora {
class PdfViewerController;
}

namespace velmora::process {

class WizardButtonFactory {
public:
    virtual ~WizardButtonFactory() = default;
    // A new button over the viewer (which owns it): at the top offset, its arrow turned by `angle`
    // degrees (270 points down, 90 up); a tap runs `onTap`.
    virtual QWidget* createWizardButton(PdfViewerController& controller, double topOffset, double angle,
                                        std::function<void()> onTap) = 0;

    // nullptr while none is installed.
    static void install(WizardButtonFactory* factory) { slot() = factory; }
    static WizardButtonFactory* installed() { return slot(); }

private:
    static WizardButtonFactory*& slot() {
        static WizardButtonFactory* factory = nullptr;
        return factory;
    }
};

}  // namespace velmora::process
