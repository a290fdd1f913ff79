// The workspace's document area and what lies on it: the drop zone shown while no document is open, the
// loading box shown while documents render, and the area that shows the selected document's viewer.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;

#include "core/bloc/bloc.h"
#include "standalone/events/dash_events.h"
#include "viewkit/widgets/my_screen_media.h"
#include "workspace_model/state/signing_state.h"

namespace velmora {
class StateApplier;
class MyText;
}  // namespace velmora

namespace velmora::standalone {

// The workspace controller as the page's components see it: its events in, its states out.
using OmniStates = Bloc<DashEvent, omni::SigningState>;

// The dashed drop zone. Files dropped from the desktop go to the controller as one drop; a click on the
// inner box asks for the file picker. While the tour runs both are ignored.
class OmniDrag : public QWidget {
    Q_OBJECT
public:
    OmniDrag(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent = nullptr);

    QWidget* innerBox() const { return _box; }
    MyText* text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::shared_ptr<OmniStates> _bloc;
    QWidget* _box = nullptr;
    MyText* _text = nullptr;
};

// While the controller waits for documents to render: a box with "<rendered> / <documents>" and a spinner.
class LoadingCenter : public QWidget {
    Q_OBJECT
public:
    explicit LoadingCenter(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr);

    // Whether the box is drawn, and its text.
    bool showing() const;
    QString countText() const;
    QWidget* box() const { return _box; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyState();

    std::shared_ptr<OmniStates> _bloc;
    QWidget* _box = nullptr;
    MyText* _count = nullptr;
    StateApplier* _applier = nullptr;
};

// Where the page of a PDF that cannot be opened would be: on the viewer's grey, a white page that shows
// the failure's code in red and what it means.
class DocumentFailure : public QWidget {
    Q_OBJECT
public:
    explicit DocumentFailure(QWidget* parent = nullptr);
    // Shows the failure of this code ("PDF.PASSWORD", "PDF.READ").
    void setCode(const QString& code);
    QString code() const { return _codeText; }
    QWidget* page() const { return _page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitCode();

    QWidget* _page = nullptr;
    QLabel* _code = nullptr;
    QLabel* _text = nullptr;
    QString _codeText;
};

// The document area: the selected document's viewer, the failure of a PDF that cannot be opened, the drop
// zone while no document is open, or nothing
// (the placeholder selected while documents are open, a document without viewer). After its first layout
// it tells the controller once that the page is waiting for documents.
class OmniBody : public QWidget {
    Q_OBJECT
public:
    OmniBody(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent = nullptr);
    ~OmniBody() override;

    // What the area shows now: the viewer widget, the drop zone, or null.
    QWidget* shown() const { return _shown; }
    OmniDrag* dropZone() const { return _drag; }
    DocumentFailure* failureView() const { return _failure; }
    // Shows what the documents now ask for.
    void showSelected();
    // Only the body of the page's current arrangement shows a viewer: an inactive one gives it back and
    // ignores states until it is active again.
    void setActive(bool active);
    bool isActive() const { return _active; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyState();
    // Viewers belong to their document handles: the area only lends them its space and gives them back.
    void display(QWidget* widget);
    static QWidget* viewerOwner(const QWidget* viewer);

    std::shared_ptr<OmniStates> _bloc;
    MyScreenMediaType _widthClass;
    OmniDrag* _drag = nullptr;
    DocumentFailure* _failure = nullptr;
    QPointer<QWidget> _shown;
    StateApplier* _applier = nullptr;
    bool _initSent = false;
    bool _active = true;
};

}  // namespace velmora::standalone
