// The process signing page. It provides the page's signing controller (made when the page first has
// room: an extra-small window shows an empty page and makes none), and on each newest controller state
// and each resize lays the layout and command models out again and places its layers over a grey
// surface: header, command bar, left bar (field palette or plain strip), right bar, footer, document
// body, placement layer, the body's loading overlay, the completion dialog (while a completion is open),
// the two field drawers and the start-up overlay.
// When the process or the page has failed, only header, footer and the error body in the body
// rectangle. Layers are made once; afterwards they are only moved, shown or hidden and given each state.
#pragma once

#include "process_screens/signing_page/signer_page_base.h"
#include "viewkit/widgets/custom_page_route.h"

namespace velmora::process {

class SigningBody;
class SigningBodyError;
class SigningBodyHover;
class SigningComplete;
class SigningBottom;
class SigningCommand;
class SigningFieldSigned;
class SigningFieldSigning;
class SigningHeader;
class SigningInfo;
class SigningInitLoading;
class SigningLeft;
class SigningLeftFields;
class SigningLoadingCenter;
class SigningRight;
class SigningThumbnails;

class SigningPage : public SignerPageBase {
    Q_OBJECT
public:
    explicit SigningPage(QWidget* parent = nullptr);
    static CustomPageRoute route();

    SigningHeader* header() const { return _header; }
    SigningCommand* command() const { return _command; }
    SigningLeftFields* leftFields() const { return _leftFields; }
    SigningLeft* left() const { return _left; }
    SigningRight* right() const { return _right; }
    SigningBottom* bottom() const { return _bottom; }
    SigningBody* body() const { return _body; }
    SigningBodyHover* hover() const { return _hover; }
    SigningFieldSigned* fieldSigned() const { return _fieldSigned; }
    SigningFieldSigning* fieldSigning() const { return _fieldSigning; }
    SigningInitLoading* startOverlay() const { return _startOverlay; }
    SigningLoadingCenter* bodyOverlay() const { return _bodyOverlay; }
    SigningBodyError* errorBody() const { return _errorBody; }
    // Null until a completion first opens.
    SigningComplete* completeDialog() const { return _complete; }
    SigningInfo* info() const { return _info; }
    SigningThumbnails* thumbnails() const { return _thumbnails; }

protected:
    // Escape closes the topmost of the completion dialog, the case card and the drawers.
    void keyPressEvent(QKeyEvent* event) override;
    void applyState() override;

private:
    void place();

    QWidget* _layers;
    SigningHeader* _header;
    SigningCommand* _command;
    SigningLeftFields* _leftFields;
    SigningLeft* _left;
    SigningRight* _right;
    SigningBottom* _bottom;
    SigningBody* _body;
    SigningBodyHover* _hover;
    SigningLoadingCenter* _bodyOverlay;
    SigningInfo* _info;
    // Made when a completion first opens.
    SigningComplete* _complete = nullptr;
    SigningThumbnails* _thumbnails;
    SigningFieldSigned* _fieldSigned;
    SigningFieldSigning* _fieldSigning;
    SigningInitLoading* _startOverlay;
    SigningBodyError* _errorBody;
    bool _failed = false;
};

}  // namespace velmora::process
