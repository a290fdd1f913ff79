// Fakes of what the process model asks of the signing controller and the screens: the form field
// clearer, the event sink and the field view factory. Each installs itself while it lives.
#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "model/signer/process/otp_field_clearer.h"
#include "process/controller/signer_event_sink.h"
#include "process/fields/field_view_factory.h"

namespace velmora::test {

// Form fields by name with their texts; clearField empties one.
class FakeOtpFieldClearer : public process::OtpFieldClearer {
public:
    FakeOtpFieldClearer() { install(this); }
    ~FakeOtpFieldClearer() override { install(nullptr); }
    void clearField(const QString& name) override {
        cleared << name;
        if (fields.contains(name)) fields[name].clear();
    }
    QMap<QString, QString> fields;
    QStringList cleared;
};

class FakeSignerEventSink : public process::SignerEventSink {
public:
    FakeSignerEventSink() { install(this); }
    ~FakeSignerEventSink() override { install(nullptr); }
    void add(std::shared_ptr<const process::SignerEvent> event) override {
        events.push_back(std::move(event));
    }
    std::vector<std::shared_ptr<const process::SignerEvent>> events;
};

// Makes a plain widget per field and remembers the fields in call order.
class FakeFieldViewFactory : public process::FieldViewFactory {
public:
    FakeFieldViewFactory() { install(this); }
    ~FakeFieldViewFactory() override { install(nullptr); }
    QWidget* createFieldView(std::shared_ptr<process::FieldBean> field, QWidget* parent) override {
        fields.push_back(field.get());
        return new QWidget(parent);
    }
    std::vector<process::FieldBean*> fields;
};

}  // namespace velmora::test
