// The PAdES writer checks its work before anything is spent: before a code is sent, a session opened or a
// signature asked, each field's update is prepared as it will be written (its /Contents reserved, not yet
// signed) and judged by the analysis. Every earlier signature must read as it read on the document, and the
// updates must change nothing a viewer of the document draws beyond the new fields; what the writer refuses
// to write at all (a document that needs a password or is encrypted, one damaged so that viewers may show it
// differently, one that cannot be read, a page outside the document) is refused here as well.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/localization/errors.h"
#include "core/utils/work_stop.h"
#include "signatures/embedding/pades_field.h"

namespace velmora {

// Why a document is refused: a cause (one of the codes below), the reason with its details for the log, and
// what the person is told names, when anything (the signature that would read otherwise).
struct PAdESRefusal {
    QString cause;
    QString reason;
    QString subject;
};

// The PDFs a confirmation refused, in the order checked: each with its document's key (and, in the process
// interface, its id on the platform), its name and why.
class RefusedDocuments {
public:
    struct Document {
        QString key;
        QString documentId;
        QString name;
        PAdESRefusal refusal;
    };

    void clear() { _documents.clear(); }
    void add(Document document) { _documents.append(std::move(document)); }
    bool isEmpty() const { return _documents.isEmpty(); }
    qsizetype size() const { return _documents.size(); }
    const Document& operator[](qsizetype index) const { return _documents[index]; }
    QList<Document>::const_iterator begin() const { return _documents.begin(); }
    QList<Document>::const_iterator end() const { return _documents.end(); }
    bool contains(const QString& key) const;
    // "<name>: <why>", one a line, as the confirmations name them: why, and what to do, in the interface's
    // language, from the refusals' message table by cause, in the words that fit `reader`.
    QString text(RefusalReader reader) const;
    // "<name>: <reason>", one a line, with the reasons' details, for the log.
    QString logText() const;

private:
    QList<Document> _documents;
};

class PAdESUpdateCheck {
public:
    // The document needs a password, or is encrypted.
    static constexpr const char* kProtected = "DOCUMENT.PROTECTED";
    // Viewers that rebuild its damaged object table may read it more than one way.
    static constexpr const char* kDamaged = "DOCUMENT.DAMAGED";
    // It is certified with no change allowed: a signature would break the certification.
    static constexpr const char* kCertified = "DOCUMENT.CERTIFIED";
    // A signature already in it would no longer read as it does.
    static constexpr const char* kSignatures = "DOCUMENT.SIGNATURES";
    // The update would change what a viewer draws beyond the new fields.
    static constexpr const char* kChanged = "DOCUMENT.CHANGED";
    // A field of its form cannot be drawn showing its value (the subject names the field).
    static constexpr const char* kField = "DOCUMENT.FIELD";
    // It cannot be read as a PDF, or a field cannot go where it was placed.
    static constexpr const char* kUnreadable = "DOCUMENT.UNREADABLE";
    // A confirmation's every PDF is refused, each for its own cause: nothing is left to sign.
    static constexpr const char* kRefused = "DOCUMENT.REFUSED";

    // Why the writer would refuse to sign `file` with `fields` (in order, one revision each); none when it
    // may. The document is judged from its PDF header, as its readers take it. Synchronous and
    // self-contained: it may run on a thread of the pool.
    static std::optional<PAdESRefusal> refusal(const QByteArray& file, const std::vector<PAdESField>& fields);
    // The same, given up once `stop` is asked: it then raises WorkStopped within a revision or an object
    // read, so that a check nobody waits for any more leaves the pool at once.
    static std::optional<PAdESRefusal> refusal(const QByteArray& file, const std::vector<PAdESField>& fields,
                                               const WorkStop& stop);
};

}  // namespace velmora
