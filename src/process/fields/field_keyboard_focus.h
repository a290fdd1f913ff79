// Which field to sign the keyboard is on, and the order in which the keyboard goes through the fields.
// The views of the fields come and go with the viewer's layouts, so the keyboard's place is kept here by
// field key: a new view of that field takes the focus back. The focus follows the selection when the
// signing controller moves it (a confirmation leads to the next field), never while the controller has
// not yet answered a move of the keyboard. A confirmation made with the keyboard sends the keyboard on to
// the next field still to confirm, or, once none is left, to the completion: never back to a field already
// confirmed, where one more Enter would undo it.
#pragma once

#include <QList>
#include <QString>
#include <memory>

namespace velmora::process {

class FieldBean;

class FieldKeyboardFocus {
public:
    using Field = std::shared_ptr<FieldBean>;

    // The fields the keyboard goes through: the signature fields to sign (placed or to do) in reading
    // order: by document in stack order, then by page, then top to bottom and left to right.
    static QList<Field> order(const QList<Field>& fieldsToSign);
    // The key of the field `step` places after (or, negative, before) `key` in `order`; "" past either end
    // or for a key not in the order.
    static QString neighbour(const QList<Field>& order, const QString& key, int step);
    // The key of the first field after `key` in `order` (going round to the start) that is not confirmed,
    // `key` itself left out; "" when every other field is confirmed.
    static QString nextToConfirm(const QList<Field>& order, const QString& key);

    // The keyboard is on the field of that key now; `selectedKey` is the field to sign selected at that
    // moment.
    void focused(const QString& key, const QString& selectedKey);
    // The keyboard went to something other than a field.
    void left();
    // The keyboard follows the selection from now on (the signer asked to be taken to the selected field).
    void followSelection();
    // The keyboard confirmed a field and goes on to the field of `key` ("": to the completion, every field
    // being confirmed), whatever field the controller shows next.
    void confirmedGoingTo(const QString& key);
    // The keyboard waits to be taken by the completion's command (until it takes it, or the keyboard comes
    // to a field again).
    bool completionWanted() const { return _toCompletion; }
    void completionReached() { _toCompletion = false; }
    // The key of the field whose view should hold the keyboard focus, "" when the keyboard is on no field.
    // With `selectedKey` the field to sign selected now: a selection the controller moved elsewhere than
    // the keyboard's field, and than the selection the keyboard last saw, takes the keyboard with it.
    QString holder(const QString& selectedKey);

private:
    QString _key;
    QString _selectedAtFocus;
    bool _following = false;
    // The keyboard goes to `_key` after a confirmation: the selection the controller moves meanwhile does
    // not take it elsewhere.
    bool _pinned = false;
    bool _toCompletion = false;
};

}  // namespace velmora::process
