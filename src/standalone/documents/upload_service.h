// The standalone upload: files picked in the open-file dialog or dropped on the workspace join the
// document stack, while a selection status tells the workspace's poller that picking is under way; and
// the image the user uploads for the preset being edited.
#pragma once

#include <QCoroTask>
#include <QString>

#include "core/settings/settings_limits.h"
#include "model/progress/standalone/selecting_status.h"
#include "standalone/events/drop_details.h"

namespace velmora::standalone {

class UploadService {
public:
    static UploadService& instance();
    // Test seam: back to the state of creation.
    static void resetForTests();

    // Opens the open-file dialog ("Loading...", several files, in the last folder used) and adds every
    // picked file to the stack in the dialog's order; the number added (a file that cannot be read is
    // left out). 0 at once while a dialog of this service is open, and 0 when cancelled. `status` stays
    // selecting: the caller ends it with selectCompleted().
    QCoro::Task<int> pickFile();
    // Adds the dropped files in order; the number added. A dropped folder or unreadable file is left out.
    QCoro::Task<int> dropFile(DropDetails details);
    void selectCompleted() { status = SelectingStatusType::finished; }
    QCoro::Task<> resetDocuments();
    // The largest preset image taken, in bytes.
    static constexpr qint64 kMaxImageBytes = SettingsLimits::kMaxImageBytes;
    // Takes a PNG or JPEG image (at most kMaxImageBytes) for the preset being edited: 1 when taken, else
    // 0. An image too large is counted in `imagesTooLarge`, its size kept in `lastImageTooLarge`, so that
    // the workspace tells the person.
    QCoro::Task<int> uploadSettingsImage();

    SelectingStatusType status = SelectingStatusType::undefined;
    QString lastFolder;
    int imagesTooLarge = 0;
    qint64 lastImageTooLarge = 0;

private:
    UploadService() = default;
    bool _picking = false;
};

}  // namespace velmora::standalone
