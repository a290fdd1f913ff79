// Walking the roles of a revision's objects: every part each object plays where the revision reaches it
// from its trailer, for the judge of later revisions.
#include "core/utils/work_stop.h"
#include "signatures/pdf/pdf_form_redrawing.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

// The walk over a revision that gives each object it reaches its roles. The structure (form, page
// tree, pages, annotations) is walked first; then what those refer to, each in the role its holder
// gives; then the free parts, which stop at anything already reached in another role.
template <typename H>
class RoleWalk {
public:
    Roles<H> walk(H trailer) {
        H catalog = trailer.getKey("/Root");
        mark(catalog, kCatalog);
        if (!catalog.isDictionary()) {
            spread(trailer.getKey("/Info"), kInfo, kAnyRole);
            return std::move(_roles);
        }
        H form = catalog.getKey("/AcroForm");
        if (form.isDictionary()) {
            mark(form, kForm);
            _roles.redrawsFields = asksToRedrawFields(form);
            H fields = form.getKey("/Fields");
            mark(fields, kFieldList);
            for (H field : members(fields)) walkField(field, 0);
            deferOthers(form, {"/Fields"}, kShown);
        }
        walkPages(catalog.getKey("/Pages"), 0);
        deferOthers(catalog, {"/Pages", "/AcroForm", "/Metadata", "/DSS"}, kShown);
        for (const auto& [object, role] : _deferred) spread(object, role, 0);
        _deferred.clear();
        spread(catalog.getKey("/Metadata"), kMetadata, kAnyRole);
        spread(catalog.getKey("/DSS"), kValidation, kAnyRole);
        spread(trailer.getKey("/Info"), kInfo, kAnyRole);
        return std::move(_roles);
    }

private:
    bool bounded() {
        pollWorkStop();
        if (++_steps <= kMaxWalked) return true;
        _roles.complete = false;
        return false;
    }

    // Adds `role` to an indirect object; false when it had it already.
    bool mark(H object, unsigned role) {
        if (!object.isIndirect()) return true;
        return _roles.add(object.getObjGen(), role);
    }

    // Every value of a dictionary (a stream's) but `skipped`, walked later in `role`; a direct value that
    // holds no other (a name, a number, a string) reaches nothing and is passed over.
    void deferOthers(H holder, std::initializer_list<const char*> skipped, unsigned role) {
        H dictionary = holder.isStream() ? holder.getDict() : holder;
        if (!dictionary.isDictionary()) return;
        for (auto& [key, value] : entriesOf(dictionary)) {
            bool skip = false;
            for (const char* name : skipped) skip = skip || key == name;
            if (skip) continue;
            // A reference counts when the revision holds its target, as the dictionary's keys count it.
            if (value.isIndirect() ? !value.isNull() : value.isArray() || value.isDictionary())
                _deferred.emplace_back(value, role);
        }
    }

    // `role` given to `start` and everything under it, stopping at objects of the structure and at
    // objects that play any role of `stopAt`.
    void spread(H start, unsigned role, unsigned stopAt) {
        std::vector<H> pending{start};
        const auto push = [&](H item) {
            if (item.isIndirect() || item.isArray() || item.isDictionary() || item.isStream())
                pending.push_back(item);
        };
        while (!pending.empty() && bounded()) {
            H object = pending.back();
            pending.pop_back();
            if (object.isIndirect()) {
                const auto known = _roles.at(object.getObjGen());
                if (known && (*known & (kStructural | stopAt))) continue;
                if (!mark(object, role)) continue;
            }
            if (object.isArray()) {
                for (H item : object.getArrayAsVector()) push(item);
            } else if (object.isDictionary() || object.isStream()) {
                H dictionary = object.isStream() ? object.getDict() : object;
                for (const std::string& key : dictionary.getKeys()) push(dictionary.getKey(key));
            }
        }
    }

    void walkField(H node, int depth) {
        if (depth > kMaxDepth) _roles.complete = false;
        if (depth > kMaxDepth || !bounded()) return;
        // A field the revision names but does not hold (or that is no dictionary) counts as shown.
        if (!node.isDictionary()) {
            mark(node, kShown);
            return;
        }
        if (node.isIndirect() && _fields.count(node.getObjGen())) return;
        if (node.isIndirect()) _fields.insert(node.getObjGen());
        // What a field inherits comes from its /Parent: one not reached as a field counts as shown.
        _deferred.emplace_back(node.getKey("/Parent"), kShown);
        const bool signature = isSignatureField(node);
        std::vector<H> widgets;
        bool hasChildFields = false;
        for (H kid : members(node.getKey("/Kids"))) {
            if (kid.isDictionary() && kid.hasKey("/T")) {
                hasChildFields = true;
                walkField(kid, depth + 1);
            } else {
                widgets.push_back(kid);
            }
        }
        // A signature value is only named: a signature dictionary's /Contents is long, and nothing of
        // it shows.
        H value = node.getKey("/V");
        const bool open = signature && !hasChildFields && !value.isIndirect() && value.isNull();
        const unsigned role = open ? kOpenSignature : kField;
        mark(node, role);
        if (signature && !hasChildFields && !open && node.isIndirect())
            _roles.signedFields.insert(node.getObjGen());
        if (signature) mark(value, kShown);
        // What fills in a field that is not a signature field: its value and its widgets' appearances.
        const unsigned appearance = signature ? kShown : kFieldAppearance;
        deferOthers(node, {"/Kids", "/Parent", "/P", "/V", "/AP"}, kShown);
        if (!signature) _deferred.emplace_back(value, kFieldAppearance);
        _deferred.emplace_back(node.getKey("/AP"), appearance);
        for (H widget : widgets) {
            if (!widget.isDictionary()) {
                mark(widget, kShown);
                continue;
            }
            mark(widget, role);
            deferOthers(widget, {"/Parent", "/P", "/AP"}, kShown);
            _deferred.emplace_back(widget.getKey("/AP"), appearance);
        }
    }

    void walkPages(H node, int depth) {
        if (depth > kMaxDepth) _roles.complete = false;
        if (depth > kMaxDepth || !bounded()) return;
        // A kid the revision names but does not hold (or that is no dictionary) counts as shown: filled in
        // later, it would be a page.
        if (!node.isDictionary()) {
            mark(node, kShown);
            return;
        }
        if (node.isIndirect() && !_pages.insert(node.getObjGen()).second) return;
        // A page inherits its resources, boxes and rotation through /Parent: a parent that is not the node
        // it was reached from counts as shown, whether the revision holds it or not.
        _deferred.emplace_back(node.getKey("/Parent"), kShown);
        H kids = node.getKey("/Kids");
        if (!isNamed(node, "/Type", "/Page") && kids.isArray()) {
            mark(node, kShown);
            deferOthers(node, {"/Kids", "/Parent"}, kShown);
            for (H kid : kids.getArrayAsVector()) walkPages(kid, depth + 1);
            return;
        }
        mark(node, kPage);
        deferOthers(node, {"/Parent", "/Annots"}, kShown);
        H annotations = node.getKey("/Annots");
        mark(annotations, kAnnotList);
        for (H annotation : members(annotations)) {
            if (!annotation.isDictionary()) {
                mark(annotation, kShown);
                continue;
            }
            if (isWidget(annotation)) {
                // A widget of the form has its roles from there; any other is shown as it is.
                if (!annotation.isIndirect() || !_fields.count(annotation.getObjGen())) {
                    const auto known =
                        annotation.isIndirect() ? _roles.at(annotation.getObjGen()) : std::nullopt;
                    if (!known || !(*known & (kField | kOpenSignature))) {
                        mark(annotation, kShown);
                        deferOthers(annotation, {"/Parent", "/P"}, kShown);
                    }
                }
                continue;
            }
            mark(annotation, kAnnotation);
            deferOthers(annotation, {"/P", "/Parent", "/IRT"}, kAnnotationPart);
        }
    }

    Roles<H> _roles;
    std::unordered_set<IdOf<H>, IdHash<H>> _fields;
    std::unordered_set<IdOf<H>, IdHash<H>> _pages;
    std::vector<std::pair<H, unsigned>> _deferred;
    std::size_t _steps = 0;
};

}  // namespace

template <typename H>
Roles<H> rolesOf(H trailer) {
    return RoleWalk<H>().walk(trailer);
}

template Roles<Handle> rolesOf<Handle>(Handle trailer);
template Roles<PdfObject> rolesOf<PdfObject>(PdfObject trailer);

}  // namespace velmora::pdf_revisions
