// The workspace page: it owns the workspace controller for its whole life, arranges the workspace's
// components in one of four arrangements chosen from the window width and the layout key, and keeps the
// workspace overlays above them. Each arrangement's widgets are made once and kept; the page shows the
// current one and places its layers at every state and resize.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "viewkit/widgets/custom_page_route.h"
#include "workspace_model/layout/omni_layout.h"
#include "workspace_screens/page/omni_body.h"
#include "workspace_screens/page/omni_footer.h"

namespace velmora {
class BlocProviderBase;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class OmniBloc;
class OmniAuthentication;
class SiganturesDetails;
class FieldTosignSettings;

// Where the workspace dialogs made elsewhere plug into the page. Each maker gets the page's controller and
// the widget to make the overlay in; the overlay covers the page, follows the controller's states itself
// and hides itself while it draws nothing. An empty maker: the page has no such overlay.
struct OmniPageHooks {
    using MakeOverlay = std::function<QWidget*(std::shared_ptr<OmniStates> bloc, QWidget* parent)>;
    static inline MakeOverlay preferencesPage;
    static inline MakeOverlay settingsModal;
    static inline MakeOverlay userDetails;
};

// During the tour step about the preferences entry: a picture of the open workspace menu, with a target
// over the entry for the tour to point at. Otherwise nothing.
class MenuStatic : public QWidget {
    Q_OBJECT
public:
    explicit MenuStatic(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr);
    bool drawing() const { return _drawing; }
    QWidget* target() const { return _target; }
    // The picture of the current language.
    static QString picturePath();
    // Draws the picture while the tour is on its step; otherwise takes no room.
    void applyState();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<OmniStates> _bloc;
    QWidget* _target = nullptr;
    bool _drawing = false;
};

class OmniPage : public QWidget {
    Q_OBJECT
public:
    explicit OmniPage(QWidget* parent = nullptr);
    ~OmniPage() override;
    static CustomPageRoute route();
    // Resets the document services and the workspace menus in the background: a new page starts with no
    // documents and no fields.
    static void init();

    const std::shared_ptr<OmniBloc>& bloc() const { return _bloc; }
    OmniArrangement arrangement() const { return _current; }
    // A layer of the current arrangement (the overlays layer: null), null when it has none.
    QWidget* layer(OmniLayer layer) const;
    // The narrow arrangement's footer controller, null until that arrangement was made.
    OmniFooterController* footerController() const { return _footerController; }
    // The overlays, bottom first (the hooked ones only when installed), made at once when the page has not
    // made them yet.
    QList<QWidget*> overlays();
    // An overlay, made at once with the others when the page has not made them yet.
    OmniAuthentication* authentication();
    SiganturesDetails* signatureDetails();
    FieldTosignSettings* fieldSettings();
    // Widgets made for arrangements so far (for measurements).
    int arrangementsMade() const { return int(_arrangements.size()); }
    // Places the layers for the current window size, documents and layout key.
    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Arrangement {
        QHash<OmniLayer, QWidget*> layers;
    };
    Arrangement& arrangementFor(OmniArrangement kind);
    void applyState();
    // The overlays, in the order they stack: the confirmation panel, the preset editor, the settings, the
    // signature details, the user's details, the field options.
    static constexpr int kOverlays = 6;
    // The overlays made so far, bottom first.
    QList<QWidget*> madeOverlays() const;
    // Makes the overlays not made yet up to the `upTo`th, each following the controller's state at once.
    void makeOverlays(int upTo);
    // The next overlay in a later turn of the event loop, and so on until all are made.
    void makeOverlaysLater();

    std::shared_ptr<OmniBloc> _bloc;
    BlocProviderBase* _provider = nullptr;
    QWidget* _stack = nullptr;
    std::map<OmniArrangement, Arrangement> _arrangements;
    OmniArrangement _current = OmniArrangement::largeDefault;
    bool _placed = false;
    QPointer<OmniFooterController> _footerController;
    OmniAuthentication* _authentication = nullptr;
    // Failed saves the person has been told of.
    int _saveFailuresTold = 0;
    // Save presses during a save the person has been told of.
    int _savePressesTold = 0;
    int _refusalsTold = 0;
    int _imagesTooLargeTold = 0;
    int _presetSaveFailuresTold = 0;
    int _undosTold = 0;
    SiganturesDetails* _details = nullptr;
    FieldTosignSettings* _fieldSettings = nullptr;
    QWidget* _preferences = nullptr;
    QWidget* _settings = nullptr;
    QWidget* _userDetails = nullptr;
    StateApplier* _applier = nullptr;
    int _overlaysMade = 0;
    // The number of the controller's state when the page was made.
    quint64 _firstState = 0;
};

}  // namespace velmora::standalone
