// The process interface's status board: the statuses that long operations write and that pollers and
// the signing controller's states read, with the enumerations of the board, its pollers and the
// signing controller's states.
#pragma once

#include <QString>

namespace velmora::process {

enum class AppV3StateType { none, initializing, initialized, failure };
enum class ProcessStateType { none, initializing, initialized, failure };
enum class PageStateType { none, initializing, initialized, failure };
enum class PageWaitingType { none, waiting };
enum class CompleteStatusType {
    none,
    analyzing,
    analyzed,
    notprocessable,
    processing,
    signed_,
    completed,
    failure
};
enum class ModalStateType { hidden, loading, loaded };
enum class UploadingStateType { waiting, completed, failed };
enum class ChoosingStatusType { undefined, selecting, completed };
enum class SigningStatusType { processing, completed, failed };
enum class SignerActionStateType { none, waiting, completed, failed };
enum class CommandStateType { none, changed };

// The bare value name, as trace lines show it ("signed").
QString valueName(AppV3StateType value);
QString valueName(ProcessStateType value);
QString valueName(PageStateType value);
QString valueName(PageWaitingType value);
QString valueName(CompleteStatusType value);
QString valueName(ModalStateType value);
QString valueName(UploadingStateType value);
QString valueName(ChoosingStatusType value);
QString valueName(SigningStatusType value);
QString valueName(SignerActionStateType value);
QString valueName(CommandStateType value);

// The text form: the enumeration's name, "." and the value name ("CompleteStatusType.signed").
QString toString(AppV3StateType value);
QString toString(ProcessStateType value);
QString toString(PageStateType value);
QString toString(PageWaitingType value);
QString toString(CompleteStatusType value);
QString toString(ModalStateType value);
QString toString(UploadingStateType value);
QString toString(ChoosingStatusType value);
QString toString(SigningStatusType value);
QString toString(SignerActionStateType value);
QString toString(CommandStateType value);

inline QString appV3StateTypeName(AppV3StateType type) {
    return valueName(type);
}

// A platform call that moves a large body (the case or a document arriving, a signed document or the
// completed case going back), as the screens that wait for it show it.
struct PlatformTransfer {
    enum class Direction { none, arriving, leaving };
    // Bytes moved this recently count as still moving.
    static constexpr qint64 kStillMovingMs = 2000;

    Direction direction = Direction::none;
    qint64 moved = 0;      // bytes moved so far
    qint64 total = 0;      // bytes in all; 0 while not known
    qint64 movedAtMs = 0;  // program time of the last bytes that moved

    // Bytes of the call moved within kStillMovingMs before `nowMs`.
    bool stillMoving(qint64 nowMs) const {
        return direction != Direction::none && moved > 0 && nowMs - movedAtMs <= kStillMovingMs;
    }
};

// The four floating panels of the signing page: case card, thumbnails, signed fields, fields to sign.
enum class SigningPanel { info, thumbnails, fieldSigned, fieldSigning };

class GlobalSigningState {
public:
    static GlobalSigningState& instance();
    static void resetForTests();

    // Sets one panel's status keeping at most one panel open: a loading or loaded panel hides the three
    // others; hiding any panel hides all four.
    void setPanel(SigningPanel panel, ModalStateType status);
    ModalStateType panel(SigningPanel panel) const;
    // One of the three drawers (thumbnails, signed fields, fields to sign) is not hidden.
    bool drawerOpen() const {
        return thumbnailsStatus != ModalStateType::hidden || fieldSignedStatus != ModalStateType::hidden ||
               fieldSigningStatus != ModalStateType::hidden;
    }

    AppV3StateType appStatus = AppV3StateType::none;
    ProcessStateType processStatus = ProcessStateType::none;
    PageStateType pageStatus = PageStateType::none;
    PageWaitingType pageWaiting = PageWaitingType::none;
    CompleteStatusType completeStatus = CompleteStatusType::none;
    ModalStateType infoStatus = ModalStateType::hidden;
    ModalStateType thumbnailsStatus = ModalStateType::hidden;
    ModalStateType fieldSignedStatus = ModalStateType::hidden;
    ModalStateType fieldSigningStatus = ModalStateType::hidden;
    // The platform call under way that moves a large body; none between such calls.
    PlatformTransfer transfer;

private:
    ModalStateType& panelStatus(SigningPanel panel);
};

}  // namespace velmora::process
