// The states of the dashboard controller. Each is stamped with the time it is emitted; the views follow
// the controller's state number, the stamp stays as data for the logs.
#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora::standalone {

class DashState {
public:
    virtual ~DashState() = default;
    // time := now in milliseconds since the epoch (the injectable clock).
    void update();
    virtual QString name() const = 0;

    qint64 time = 0;
};

// The first state, and the state after a card was tapped or files were dropped on it.
class DashboardUploadableState final : public DashState {
public:
    QString name() const override { return QStringLiteral("DashboardUploadableState"); }
};

// The state after the dashboard layout changed.
class DashboardUpdateState final : public DashState {
public:
    QString name() const override { return QStringLiteral("DashboardUpdateState"); }
};

}  // namespace velmora::standalone
