// Judging what a later revision changed: each object it changed, in every role the revision before it
// gives that object, against what the signature judged lets later revisions change.
#include <algorithm>
#include <exception>

#include "core/utils/work_stop.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_form_redrawing.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

// `after` holds every member of `before` but those `mayLose` lets go, in the same order (an array of
// annotations is drawn in its order, so one that covered another must still come after it), each once; the
// members it adds, wherever they stand, must each pass `accept`.
template <typename H, typename Accept, typename MayLose>
std::optional<std::string> grownBy(H before, H after, Accept&& accept, MayLose&& mayLose, const char* what) {
    const Members<H> old(before);
    const Members<H> now(after);
    std::vector<H> kept;
    for (H member : old.all()) {
        if (now.contains(member))
            kept.push_back(member);
        else if (!mayLose(member))
            return std::string(what) + " lost a member";
    }
    std::size_t next = 0;
    for (H member : now.all()) {
        if (next < kept.size() && sameMember(member, kept[next])) {
            ++next;
        } else if (old.contains(member)) {
            return std::string(what) + " changed order";
        } else if (!accept(member)) {
            return std::string(what) + " gained a member that is not allowed";
        }
    }
    return std::nullopt;
}

// The permission level (1 to 3) of a signature dictionary's DocMDP transform; 0 when it has none. A
// transform without a readable level has the default 2; a level outside 1 to 3 counts as the strictest.
template <typename H>
int docMdpLevel(H signature) {
    if (!signature.isDictionary()) return 0;
    for (H reference : members(signature.getKey("/Reference"))) {
        if (!isNamed(reference, "/TransformMethod", "/DocMDP")) continue;
        H parameters = reference.getKey("/TransformParams");
        H level = parameters.isDictionary() ? parameters.getKey("/P") : H::newNull();
        if (!level.isInteger()) return 2;
        const long long value = level.getIntValue();
        return value >= 1 && value <= 3 ? int(value) : 1;
    }
    return 0;
}

}  // namespace

// The level at which the signature dictionary `signature` (null when unknown; `id` its object when it is
// one) certifies the document, as the revision of trailer `trailer` reads: its own DocMDP transform's, or
// the strictest when the catalog's /Perms /DocMDP names it without one; 0 when it does not certify.
template <typename H>
int certifyingLevel(H trailer, H signature, std::optional<IdOf<H>> id) {
    if (const int own = docMdpLevel(signature); own > 0) return own;
    H root = trailer.getKey("/Root");
    H perms = root.isDictionary() ? root.getKey("/Perms") : H::newNull();
    H named = perms.isDictionary() ? perms.getKey("/DocMDP") : H::newNull();
    return id && named.isIndirect() && named.getObjGen() == *id ? 1 : 0;
}

// The certification level the catalog's /Perms /DocMDP names, as the revision of trailer `trailer` reads;
// 0 when it names none.
template <typename H>
int documentLevelOf(H trailer) {
    H root = trailer.getKey("/Root");
    H perms = root.isDictionary() ? root.getKey("/Perms") : H::newNull();
    H named = perms.isDictionary() ? perms.getKey("/DocMDP") : H::newNull();
    return named.isDictionary() ? std::max(docMdpLevel(named), 1) : 0;
}

// What a signature lets later revisions change: the document's certification (`ownLevel` its level) what
// its level allows; an approval signature what signing adds, with what the document's certification
// (`documentLevel`, 0 when none) allows besides.
Allowance allowanceFrom(int ownLevel, int documentLevel) {
    Allowance allowance;
    allowance.certified = ownLevel > 0 || documentLevel > 0;
    if (ownLevel == 1) {
        allowance.signing = false;
        allowance.metadata = false;
    } else if (ownLevel > 1) {
        allowance.formFilling = true;
        allowance.annotations = ownLevel == 3;
    } else {
        allowance.formFilling = documentLevel >= 2;
        allowance.annotations = documentLevel == 3;
    }
    return allowance;
}

namespace {

// The allowance as one number, for the verdicts kept by what they allowed.
unsigned allowanceBits(const Allowance& allowance) {
    return (allowance.signing ? 1u : 0u) | (allowance.metadata ? 2u : 0u) |
           (allowance.formFilling ? 4u : 0u) | (allowance.annotations ? 8u : 0u) |
           (allowance.certified ? 16u : 0u);
}

// The name `key` of a dictionary names, without its slash; "" when it names none.
template <typename H>
std::string nameOf(H dictionary, const char* key) {
    H value = dictionary.getKey(key);
    return value.isName() ? value.getName().substr(1) : std::string();
}

// What a signature value the revision `revision` of `bytes` gives is: a dictionary made for that revision
// (its /ByteRange two ranges from the file's start whose second ends where the revision ends, blank bytes
// aside, and whose gap ends inside it; `bytes` and the revision count from the PDF header, the byte range
// from the file's first byte) that `check` finds to be a signature or a document time-stamp; none
// for anything else (a copy of an earlier signature's value signs an earlier revision, a placeholder
// none, a CMS that does not verify nothing).
template <typename H>
PdfValueKind valueKindOf(H value, const QByteArray& bytes, const RevisionSpan& revision,
                         const GivenValueCheck* check) {
    if (!check || !check->check || !value.isDictionary()) return PdfValueKind::none;
    H range = value.getKey("/ByteRange");
    if (!range.isArray() || range.getArrayNItems() != 4) return PdfValueKind::none;
    PdfGivenValue given;
    for (int i = 0; i < 4; ++i) {
        H item = range.getArrayItem(i);
        if (!item.isInteger() || item.getIntValue() < 0) return PdfValueKind::none;
        given.byteRange[std::size_t(i)] = item.getIntValue();
    }
    const auto& r = given.byteRange;
    const qint64 header = check->header;
    if (r[0] != 0 || r[2] < r[1] || r[2] - header <= revision.start || r[3] > bytes.size() + header - r[2])
        return PdfValueKind::none;
    // The second range ends where the revision ends, give or take the blank bytes after its end marker.
    const qint64 end = r[2] + r[3] - header;
    for (qint64 at = std::min(end, revision.end); at < std::max(end, revision.end); ++at)
        if (!isPdfWhitespace(bytes.at(at))) return PdfValueKind::none;
    H contents = value.getKey("/Contents");
    if (!contents.isString()) return PdfValueKind::none;
    const std::string written = contents.getStringValue();
    given.contents = QByteArray(written.data(), qsizetype(written.size()));
    given.callsItselfTimestamp = callsItselfTimestamp(nameOf(value, "/Type"), nameOf(value, "/SubFilter"));
    return check->check(given);
}

// The bits of the roles a signature lets later revisions change freely.
unsigned freeRoles(const Allowance& allowance) {
    unsigned free = kValidation;
    if (allowance.metadata) free |= kInfo | kMetadata;
    if (allowance.annotations) free |= kAnnotation | kAnnotationPart;
    if (allowance.formFilling) free |= kFieldAppearance;
    return free;
}

// True when a widget paints nothing: hidden (or not to be viewed), of no area, or with neither an
// appearance nor the colours a viewer would draw one from.
template <typename H>
bool paintsNothing(H widget) {
    H flags = widget.getKey("/F");
    if (flags.isInteger() && (flags.getIntValue() & (2 | 32)) != 0) return true;
    if (!widget.hasKey("/AP") && !widget.hasKey("/MK")) return true;
    H rect = widget.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        H item = rect.getArrayItem(i);
        if (!item.isNumber()) return false;
        v[i] = item.getNumericValue();
    }
    return v[0] == v[2] || v[1] == v[3];
}

// What one later revision's change is judged with: the roles of the revision before it, what the
// signature allows, the revision itself in the file (a signature value it gives must sign it) and what
// tells a signature value for one.
template <typename H>
struct Judging {
    const Roles<H>& roles;
    Allowance allowance;
    const QByteArray& bytes;
    RevisionSpan revision = {};
    const GivenValueCheck* check = nullptr;

    // A signature value the revision may give: a document time-stamp made for it, or a signature made for
    // it where the signature judged allows signing.
    bool allowedValue(H value) const {
        if (allowance.certified && docMdpLevel(value) > 0) return false;
        const PdfValueKind kind = valueKindOf(value, bytes, revision, check);
        return kind == PdfValueKind::timestamp || (kind == PdfValueKind::signature && allowance.signing);
    }

    // A field's own signature value, of a kind the revision may give.
    bool hasAllowedValue(H field) const { return field.isDictionary() && allowedValue(field.getKey("/V")); }

    // A new signature field: one with a signature value of its own, made for the revision. Where new
    // signatures are allowed, also one whose value is a signature dictionary of its own, not one the
    // revision before reaches, on widgets that paint nothing: it cannot pass for a signature the analysis
    // finds intact, nor show anything.
    bool newSignedField(H field) const {
        if (!isSignatureField(field)) return false;
        if (hasAllowedValue(field)) return true;
        H value = field.getKey("/V");
        if (!allowance.signing || !value.isDictionary()) return false;
        if (value.isIndirect() && roles.reachesNumber(value.getObjGen().getObj())) return false;
        std::vector<H> widgets = members(field.getKey("/Kids"));
        if (widgets.empty()) widgets.push_back(field);
        return std::all_of(widgets.begin(), widgets.end(), [](H widget) { return paintsNothing(widget); });
    }

    // A new annotation of a page: a signature widget of a new signature field (see newSignedField) that
    // was not signed already; or, where annotations are allowed, any annotation that is not a widget.
    bool newAnnotation(H annotation) const {
        if (!annotation.isDictionary()) return false;
        if (!isWidget(annotation)) return allowance.annotations;
        H field = annotation.hasKey("/T") || !annotation.hasKey("/Parent") ? annotation
                                                                           : annotation.getKey("/Parent");
        if (field.isIndirect() && roles.signedFields.count(field.getObjGen())) return false;
        return newSignedField(field);
    }

    bool mayLoseAnnotation(H annotation) const {
        return allowance.annotations && annotation.isDictionary() && !isWidget(annotation);
    }
};

template <typename H>
std::optional<std::string> formChange(H before, H after, const Judging<H>& judging) {
    std::set<std::string> keys = differingKeys(before, after);
    // A form that asked viewers to draw its fields anew, turned off where no field then shows otherwise: what
    // signing such a form writes, so that its signature's picture shows (pdf_form_redrawing.h).
    // Its widgets are judged as this revision leaves them: one given an appearance that shows its value is
    // judged in fieldChange.
    if (judging.allowance.signing && keys.count("/NeedAppearances") && asksToRedrawFields(before) &&
        !asksToRedrawFields(after) && !drawnOtherwiseWithoutRedrawing(after))
        keys.erase("/NeedAppearances");
    const bool allowed = judging.allowance.formFilling
                             ? onlyKeys(keys, {"/Fields", "/SigFlags", "/DR", "/DA", "/NeedAppearances"})
                             : onlyKeys(keys, {"/Fields", "/SigFlags", "/DR", "/DA"});
    if (!allowed) return "form changed in " + joined(keys);
    if (keys.count("/Fields"))
        return grownBy(
            before.isDictionary() ? before.getKey("/Fields") : H::newNull(), after.getKey("/Fields"),
            [&](H field) { return judging.newSignedField(field); }, [](H) { return false; },
            "form field list");
    return std::nullopt;
}

template <typename H>
std::optional<std::string> catalogChange(H before, H after, const Judging<H>& judging) {
    const std::set<std::string> keys = differingKeys(before, after);
    const bool allowed = judging.allowance.metadata
                             ? onlyKeys(keys, {"/AcroForm", "/DSS", "/Extensions", "/Metadata"})
                             : onlyKeys(keys, {"/AcroForm", "/DSS", "/Extensions"});
    if (!allowed) return "catalog changed in " + joined(keys);
    if (keys.count("/AcroForm"))
        return formChange(before.getKey("/AcroForm"), after.getKey("/AcroForm"), judging);
    return std::nullopt;
}

template <typename H>
std::optional<std::string> annotationsChange(H before, H after, const Judging<H>& judging) {
    return grownBy(
        before, after, [&](H annotation) { return judging.newAnnotation(annotation); },
        [&](H annotation) { return judging.mayLoseAnnotation(annotation); }, "page annotations");
}

template <typename H>
std::optional<std::string> pageChange(H before, H after, const Judging<H>& judging) {
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/Annots"})) return "page changed in " + joined(keys);
    if (keys.count("/Annots"))
        return annotationsChange(before.isDictionary() ? before.getKey("/Annots") : H::newNull(),
                                 after.getKey("/Annots"), judging);
    return std::nullopt;
}

// A field made read-only, as a signature that locks the form does: /Ff gains the read-only bit and
// nothing else changes.
template <typename H>
bool onlyLocked(H before, H after, const std::set<std::string>& keys) {
    if (keys.empty()) return true;
    if (keys.size() != 1 || !keys.count("/Ff")) return false;
    H old = before.getKey("/Ff");
    H now = after.getKey("/Ff");
    const long long oldFlags = old.isInteger() ? old.getIntValue() : 0;
    return now.isInteger() && now.getIntValue() == (oldFlags | 1);
}

// A signature field without a value (or its widget) being signed: its value, appearance, annotation flags
// and read-only bit change only with a value given now, of a kind the signature allows. A widget's value
// is its field's.
template <typename H>
std::optional<std::string> openSignatureChange(H before, H after, const Judging<H>& judging) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("signature field changed");
    std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/V", "/AP", "/F", "/Ff"})) return "signature field changed in " + joined(keys);
    if (keys.empty()) return std::nullopt;
    const bool ownField = after.hasKey("/T") || !after.hasKey("/Parent");
    if (ownField ? !keys.count("/V") || !before.getKey("/V").isNull() : keys.count("/V") > 0)
        return "signature field changed in " + joined(keys) + " without a signature value given";
    if (!judging.hasAllowedValue(ownField ? after : after.getKey("/Parent")))
        return "signature field changed in " + joined(keys) + " without a signature value given";
    for (const char* key : {"/V", "/AP", "/F"}) keys.erase(key);
    if (!onlyLocked(before, after, keys)) return std::string("signature field changed in /Ff");
    return std::nullopt;
}

// Any other field or widget: locked, or (where forms may be filled) a field that is not a signature
// field given a value and appearance.
template <typename H>
std::optional<std::string> fieldChange(H before, H after, const Judging<H>& judging) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("form field changed");
    std::set<std::string> keys = differingKeys(before, after);
    if (judging.allowance.formFilling && !isSignatureField(before) && !isSignatureField(after))
        for (const char* key : {"/V", "/AS", "/AP"}) keys.erase(key);
    // Where the form asked viewers to draw its fields anew, a widget that drew otherwise without that, given
    // an appearance that shows its field's value and paints nothing those viewers do not, draws what they
    // drew (what signing such a form writes, pdf_form_appearance.h). A widget whose own appearance showed
    // its value keeps it.
    if (judging.roles.redrawsFields && keys.size() == 1 && keys.count("/AP") && !isSignatureField(after) &&
        form_redrawing::widgetDrawnOtherwise(form_redrawing::shownWidgetOf(before)) &&
        !form_redrawing::widgetDrawnOtherwise(form_redrawing::shownWidgetOf(after)) &&
        !form_redrawing::appearancesPaintMore(form_redrawing::shownWidgetOf(after), before.getKey("/AP")))
        keys.erase("/AP");
    if (!onlyLocked(before, after, keys)) return "form field changed in " + joined(keys);
    return std::nullopt;
}

template <typename H>
bool isContainer(H object) {
    return object.isStream() &&
           (isNamed(object.getDict(), "/Type", "/XRef") || isNamed(object.getDict(), "/Type", "/ObjStm"));
}

// What the change of one object, playing `roles` in the revision before (none: held there but not
// reached), makes of it: none when the signature lets later revisions make it.
template <typename H>
std::optional<std::string> judge(std::optional<unsigned> roles, H before, H after,
                                 const Judging<H>& judging) {
    const unsigned free = freeRoles(judging.allowance);
    // A cross-reference or object stream is written again as it stands; one that the revision before also
    // reached as something it shows (its number named as content, say) is judged as what it became.
    if (isContainer(before) && (!roles || (*roles & ~free) == 0)) return std::nullopt;
    if (!roles) return std::string(after.isNull() ? "removed" : "changed");
    const unsigned judged = *roles & ~free;
    if (judged == 0 && *roles != 0) return std::nullopt;
    if (after.isNull()) return std::string("removed");
    if (judged == 0) return std::string("changed");
    for (unsigned bit = 1; bit <= judged; bit <<= 1) {
        if (!(judged & bit)) continue;
        std::optional<std::string> why;
        switch (bit) {
            case kCatalog:
                why = catalogChange(before, after, judging);
                break;
            case kForm:
                why = formChange(before, after, judging);
                break;
            case kFieldList:
                why = grownBy(
                    before, after, [&](H field) { return judging.newSignedField(field); },
                    [](H) { return false; }, "form field list");
                break;
            case kPage:
                why = pageChange(before, after, judging);
                break;
            case kAnnotList:
                why = annotationsChange(before, after, judging);
                break;
            case kOpenSignature:
                why = openSignatureChange(before, after, judging);
                break;
            case kField:
                why = fieldChange(before, after, judging);
                break;
            default:
                why = std::string("changed");
        }
        if (why) return why;
    }
    return std::nullopt;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The first change of `changes`, the objects a later revision (at `span`) changed against the revision
// before it, beyond what `allowance` allows: `roles` are the roles of that revision's objects, `holds`
// whether it holds an object.
// Whether `value` is null as readers take it: one whose syntax our own reader refuses is not (some reader
// takes it for a value).
template <typename H>
bool isNullAsWritten(H value) {
    try {
        return value.isNull();
    } catch (const PdfSyntaxUnexpected&) {
        return false;
    }
}

template <typename H, typename Holds>
std::optional<RevisionChange> judgeRevision(const std::vector<ChangedObject<H>>& changes,
                                            const Roles<H>& roles, Holds&& holds, const Allowance& allowance,
                                            const QByteArray& bytes, const RevisionSpan& span,
                                            const GivenValueCheck& check) {
    const Judging<H> judging{roles, allowance, bytes, span, &check};
    const unsigned free = freeRoles(allowance);
    for (const ChangedObject<H>& changed : changes) {
        // A change of the whole document, or of one object as such (another version of it that readers may
        // take), whatever roles the object plays.
        if (!changed.whole.empty())
            return RevisionChange{changed.object.getObj(), changed.object.getGen(), text(changed.whole)};
        std::optional<unsigned> role;
        if (changed.object.getObj() != 0) {
            role = roles.at(changed.object);
            // An object written under another generation of a number the revision before reaches: a reader
            // that keeps one entry per number takes it for that object, or loses that object.
            if (const auto reached = roles.withNumber(changed.object.getObj(), changed.object.getGen());
                !role && reached && (reached->second & ~free) != 0 && !isNullAsWritten(H(changed.after)))
                return RevisionChange{changed.object.getObj(), changed.object.getGen(),
                                      QStringLiteral("redefines object %1 %2")
                                          .arg(reached->first.getObj())
                                          .arg(reached->first.getGen())};
            // An object the revision before neither holds nor refers to belongs to what this revision
            // added, judged where the objects of the revision before refer to it.
            if (!role && roles.complete && (changed.made || !holds(changed.object))) continue;
            if (!role && !holds(changed.object)) role = 0u;
        }
        std::optional<std::string> why;
        if (changed.unreadable) {
            why = "cannot be read";
        } else {
            try {
                why = judge(role, changed.before, changed.after, judging);
            } catch (const PdfSyntaxUnexpected& e) {
                why = std::string("cannot be read beyond doubt (") + e.what() +
                      "), which viewers read each their own way";
            } catch (const PdfReaderUnexpected&) {
                throw;
            } catch (const std::exception& e) {
                why = std::string("cannot be judged: ") + e.what();
            }
        }
        if (why) return RevisionChange{changed.object.getObj(), changed.object.getGen(), text(*why)};
    }
    return std::nullopt;
}

}  // namespace

template <typename H>
std::optional<PdfLaterChange> firstLaterChange(
    Verdicts& verdicts, const std::vector<LaterRevision>& later, int signedIndex, const Allowance& allowance,
    const QByteArray& bytes, const GivenValueCheck& check,
    const std::function<const void*(int, bool)>& readingOf,
    const std::function<const Roles<H>*(int, bool)>& rolesOf,
    const std::function<bool(int, bool, IdOf<H>)>& holds,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>& ambiguityOf,
    const std::function<std::optional<RevisionChange>(int, qint64)>& doubtfulIn,
    const std::function<const std::vector<ChangedObject<H>>&(int, int, bool)>& changedBy,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>& differenceIn) {
    if (!rolesOf(signedIndex, true))
        return PdfLaterChange{0, 0, signedIndex + 1, QStringLiteral("the signed revision cannot be read")};
    int revision = signedIndex + 1;
    int previous = signedIndex;
    bool previousSigned = true;
    for (const LaterRevision& each : later) {
        pollWorkStop();
        ++revision;
        // Syntax our own reader refuses where it reads what a later revision shows (its changes, the roles of
        // its objects, the readings of it): viewers read it each their own way, so no reading of it is taken
        // for theirs. (The signed revision's own is read above, where it makes qpdf read the revisions.)
        try {
            // A header readers may read more than one way, anywhere after the signed bytes, where viewers
            // rebuild the file: a verdict of the signature's own, not kept.
            if (const std::optional<RevisionChange> doubtful =
                    doubtfulIn(each.index, later.front().span.start))
                return PdfLaterChange{doubtful->number, doubtful->generation, revision, doubtful->what};
            const VerdictKey key{each.index, each.span.start, readingOf(previous, previousSigned),
                                 allowanceBits(allowance)};
            auto known = verdicts.find(key);
            if (known == verdicts.end()) {
                std::optional<RevisionChange> found;
                // Cross-reference data that gives an object two entries: readers may take either.
                if (const std::optional<PdfAmbiguousEntry> ambiguous = ambiguityOf(each.index, each.span)) {
                    found = RevisionChange{ambiguous->number, ambiguous->generation, text(ambiguous->what)};
                } else if (const Roles<H>* roles = rolesOf(previous, previousSigned)) {
                    found = judgeRevision<H>(
                        changedBy(each.index, previous, previousSigned), *roles,
                        [&](IdOf<H> object) { return holds(previous, previousSigned, object); }, allowance,
                        bytes, each.span, check);
                } else {
                    found = RevisionChange{0, 0, QStringLiteral("the revision before it cannot be read")};
                }
                // Readings of the revision that take an object the catalog reaches differently: viewers may
                // show either.
                if (!found)
                    if (const std::optional<PdfAmbiguousEntry> differs = differenceIn(each.index, each.span))
                        found = RevisionChange{differs->number, differs->generation, text(differs->what)};
                known = verdicts.emplace(key, std::move(found)).first;
            }
            if (known->second)
                return PdfLaterChange{known->second->number, known->second->generation, revision,
                                      known->second->what};
            previous = each.index;
            previousSigned = false;
        } catch (const PdfSyntaxUnexpected& e) {
            return PdfLaterChange{
                0, 0, revision,
                QStringLiteral("written with syntax that viewers read each their own way (") +
                    QString::fromUtf8(e.what()) + QLatin1Char(')')};
        }
    }
    return std::nullopt;
}

template int certifyingLevel<Handle>(Handle, Handle, std::optional<QPDFObjGen>);
template int certifyingLevel<PdfObject>(PdfObject, PdfObject, std::optional<PdfObjectId>);
template int documentLevelOf<Handle>(Handle);
template int documentLevelOf<PdfObject>(PdfObject);
template std::optional<PdfLaterChange> firstLaterChange<Handle>(
    Verdicts&, const std::vector<LaterRevision>&, int, const Allowance&, const QByteArray&,
    const GivenValueCheck&, const std::function<const void*(int, bool)>&,
    const std::function<const Roles<Handle>*(int, bool)>&, const std::function<bool(int, bool, QPDFObjGen)>&,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>&,
    const std::function<std::optional<RevisionChange>(int, qint64)>&,
    const std::function<const std::vector<ChangedObject<Handle>>&(int, int, bool)>&,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>&);
template std::optional<PdfLaterChange> firstLaterChange<PdfObject>(
    Verdicts&, const std::vector<LaterRevision>&, int, const Allowance&, const QByteArray&,
    const GivenValueCheck&, const std::function<const void*(int, bool)>&,
    const std::function<const Roles<PdfObject>*(int, bool)>&,
    const std::function<bool(int, bool, PdfObjectId)>&,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>&,
    const std::function<std::optional<RevisionChange>(int, qint64)>&,
    const std::function<const std::vector<ChangedObject<PdfObject>>&(int, int, bool)>&,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>&);

}  // namespace velmora::pdf_revisions
