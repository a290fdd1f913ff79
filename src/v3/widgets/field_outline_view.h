// The plain view of a process field over its page: the outline of the rectangle the field covers, green
// for a field to sign and grey for a signed one. The viewer places it on the field's painted rectangle.
#pragma once

#include <QWidget>
#include <memory>

#include "v3/services/field_view_factory.h"

namespace velmora::process {

class FieldOutlineView : public QWidget {
public:
    FieldOutlineView(std::shared_ptr<FieldBean> field, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Kept alive while shown: the field lists may be rebuilt meanwhile.
    std::shared_ptr<FieldBean> _field;
};

class FieldOutlineViewFactory : public FieldViewFactory {
public:
    QWidget* createFieldView(std::shared_ptr<FieldBean> field, QWidget* parent) override;
};

}  // namespace velmora::process
