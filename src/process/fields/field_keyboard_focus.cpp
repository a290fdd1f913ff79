// The keyboard's place among the fields to sign.
#include "process/fields/field_keyboard_focus.h"

#include <algorithm>
#include <tuple>

#include "model/documents/process/velmora_document.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"

namespace velmora::process {

namespace {

// Where a field comes in reading order: its document's stack index, its page, its top and left edges in
// page units. A case field whose page was never laid out has only its case rectangle.
std::tuple<int, int, double, double> readingPlace(const FieldBean& field) {
    const VelmoraDocument* document = StackService::instance().getByKey(field.getDocKey());
    const int index = document ? document->index : 0;
    if (!field.hasFieldAppearance()) return {index, 0, 0, 0};
    const PdfFieldPosition& p = field.fieldAppearance().position;
    const bool laidOut = p.left >= 0 && p.top >= 0 && p.bottom > p.top;
    return {index, p.page, laidOut ? p.top : p.y, laidOut ? p.left : p.x};
}

}  // namespace

QList<FieldKeyboardFocus::Field> FieldKeyboardFocus::order(const QList<Field>& fieldsToSign) {
    QList<Field> fields;
    for (const Field& field : fieldsToSign)
        if (field && field->type == FieldType::sign && field->signType == SignType::pades &&
            (field->state == FieldState::added || field->state == FieldState::todo))
            fields << field;
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return readingPlace(*a) < readingPlace(*b); });
    return fields;
}

QString FieldKeyboardFocus::neighbour(const QList<Field>& order, const QString& key, int step) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i]->key == key) at = i;
    const qsizetype to = at + step;
    if (at < 0 || step == 0 || to < 0 || to >= order.size()) return {};
    return order[to]->key;
}

QString FieldKeyboardFocus::nextToConfirm(const QList<Field>& order, const QString& key) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i]->key == key) at = i;
    for (qsizetype n = 1; n < order.size(); ++n) {
        const Field& field = order[(std::max<qsizetype>(at, 0) + n) % order.size()];
        if (field->key != key && !field->confirmed) return field->key;
    }
    return {};
}

void FieldKeyboardFocus::focused(const QString& key, const QString& selectedKey) {
    _toCompletion = false;
    // The field a confirmation sent the keyboard to takes it: the controller has still to select it.
    if (_pinned && key == _key) return;
    _key = key;
    _selectedAtFocus = selectedKey;
    _following = false;
    _pinned = false;
}

void FieldKeyboardFocus::left() {
    _key.clear();
    _selectedAtFocus.clear();
    _following = false;
    _pinned = false;
}

void FieldKeyboardFocus::confirmedGoingTo(const QString& key) {
    _key = key;
    _selectedAtFocus.clear();
    _following = false;
    _pinned = !key.isEmpty();
    _toCompletion = key.isEmpty();
}

void FieldKeyboardFocus::followSelection() {
    _following = true;
}

QString FieldKeyboardFocus::holder(const QString& selectedKey) {
    if (_toCompletion) return {};
    if (_pinned) {
        // Until the controller selects it, the field the keyboard was sent to keeps it.
        if (selectedKey == _key) {
            _pinned = false;
            _selectedAtFocus = selectedKey;
        }
        return _key;
    }
    if (selectedKey.isEmpty()) return _key;
    // The controller has answered the keyboard's move: a later move of the selection is its own.
    if (selectedKey == _key) _selectedAtFocus = selectedKey;
    if (_following || (!_key.isEmpty() && selectedKey != _key && selectedKey != _selectedAtFocus)) {
        _key = selectedKey;
        _selectedAtFocus = selectedKey;
        _following = false;
    }
    return _key;
}

}  // namespace velmora::process
