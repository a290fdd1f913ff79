// The dashboard's body: the upload cards that the dashboard layout key asks for, and the card itself.
#pragma once

#include <QFrame>
#include <QWidget>
#include <memory>

#include "standalone/dashboard/dash_upload_card.h"

class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;

namespace velmora {
class MyFlex;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class DashBloc;

// One upload card: its icon, a drop area with the title and subtitle (a tap or a drop of local files
// is reported to the page's controller) and an action button that does nothing.
class UploadCard : public QFrame {
    Q_OBJECT
public:
    explicit UploadCard(DashUploadCard card, QWidget* parent = nullptr);
    const DashUploadCard& card() const { return _card; }
    QWidget* dropArea() const { return _dropArea; }

private:
    DashUploadCard _card;
    QWidget* _dropArea = nullptr;
};

class DashBody : public QWidget {
    Q_OBJECT
public:
    DashBody(std::shared_ptr<DashBloc> bloc, bool small, QWidget* parent = nullptr);

    // The cards shown now, left to right.
    QList<UploadCard*> cards() const;

private:
    void applyState();
    void rebuild();

    std::shared_ptr<DashBloc> _bloc;
    bool _small;
    QString _builtKey;
    QWidget* _grid = nullptr;
    StateApplier* _applier = nullptr;
};

}  // namespace velmora::standalone
