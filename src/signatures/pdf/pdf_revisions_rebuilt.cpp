// Judging a revision read as viewers rebuild a damaged file's object table by the other readings some viewer
// may take of it: the same rules over either reader's objects (see pdf_revisions_parts.h).
#include <algorithm>
#include <exception>
#include <set>
#include <string>

#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

// Past this many other readings the revision is a change as it stands: each is compared once, but a hostile
// file could give every revision a great many.
constexpr int kMaxReadings = 64;

// The entries of a trailer that make it one document or another, for telling trailers that read alike.
template <typename H>
std::string trailerEntries(H trailer) {
    std::string entries;
    for (const char* key : {"/Root", "/Info", "/Encrypt"}) {
        H value = trailer.getKey(key);
        if (value.isIndirect())
            entries += std::to_string(value.getObjGen().getObj()) + ' ' +
                       std::to_string(value.getObjGen().getGen()) + " R ";
        else
            entries += value.isNull() ? "null " : "direct ";
    }
    return entries;
}

template <typename H>
ChangedObject<H> change(IdOf<H> object, const std::string& what) {
    return {object, H(), H(), false, what};
}

// Whether the object header whose number is read as `number` from `at` reads as the object the revision
// takes for that number (`taken`): the same generation, and the same bytes, or the same value when it is
// no stream.
template <typename H>
bool readsAsTaken(const RebuiltReading<H>& reading, const QByteArray& bytes,
                  const FoundObjects::Header& header, int number, const std::optional<Taken>& taken) {
    if (!taken || header.generation != taken->generation) return false;
    const std::optional<FoundObjects::Body> body = bodyAfter(bytes, header.keyword + 3, reading.lengthsOf);
    if (!body) return false;
    if (!taken->stream && taken->at >= 0) {
        const qint64 end = keywordEndOf(bytes, taken->at);
        const std::optional<FoundObjects::Body> other =
            end < 0 ? std::nullopt : bodyAfter(bytes, end, reading.lengthsOf);
        const QByteArrayView file(bytes);
        if (other && other->exact && body->exact &&
            file.sliced(body->valueStart, body->end - body->valueStart) ==
                file.sliced(other->valueStart, other->end - other->valueStart))
            return true;
    }
    if (body->stream) return false;
    return reading.sameValueAs(body->valueStart, body->end, IdOf<H>{number, taken->generation});
}

}  // namespace

// A revision read as viewers rebuild it is read another way by some viewers, each of which is judged here:
//  - another reading of an object's header than the one read: one that does not start a line, written after
//    it (a viewer that finds it takes it as the last); one in the revision's own bytes under a higher
//    generation, or beside an object stream that holds the object. Readers may take either: unless it reads
//    as the same object, it is a change at once;
//  - an object stream of the revision's own bytes that holds an object read elsewhere, likewise;
//  - each trailer of the revision's own bytes, and each that does not start a line: one that names a
//    catalog, information or encryption of its own is judged as the trailer read is, one that cannot be
//    read is a change.
// Past `kMaxReadings` such readings the revision is a change as it stands.
template <typename H>
void addRebuiltReadings(std::vector<ChangedObject<H>>& list, const RebuiltReading<H>& reading,
                        const QByteArray& bytes, const FoundObjects& objects, qint64 start, qint64 length,
                        const std::vector<std::pair<qint64, qint64>>& bodies) {
    const auto tooMany = [&](const char* what) {
        list.push_back(
            change<H>(IdOf<H>(), std::string("more ") + what + " that viewers may read than can be judged"));
    };
    if (!objects.complete) return tooMany("object definitions");
    int readings = 0;
    // Set once a reading ends the judging (a change, or past the bound).
    bool done = false;
    for (const FoundObjects::Header& header : objects.headers) {
        if (header.keyword + 3 > length) break;
        forEachReading(bytes, header, [&](int number, qint64 at) {
            if (done) return;
            const std::optional<Taken> read = reading.takenFor(number);
            if (read && !read->stream && read->at == at) return;
            const qint64 readAt = read ? read->at : -1;
            const bool own = at >= start && (!read || read->stream || header.generation > read->generation);
            if (at <= readAt && !own) return;
            if (++readings > kMaxReadings) {
                done = true;
                return tooMany("object definitions");
            }
            if (readsAsTaken(reading, bytes, header, number, read)) return;
            done = true;
            list.push_back(change<H>(IdOf<H>{number, header.generation},
                                     "defined again at offset " + std::to_string(at) +
                                         ", which viewers that rebuild the file may read"));
        });
        if (done) return;
    }
    // A definition taken in the revision's own bytes that lies inside another object's body (a stream's data
    // up to where its /Length, or its first "endstream", ends it): viewers that rebuild the table by walking
    // from one object to the next never see it, and take the definition before it, or none. And one whose
    // value our scan cannot read (a stray delimiter, a key that is no name): viewers read it each their own
    // way, an object stream or a trailer perhaps.
    for (const FoundObjects::Header& header : objects.headers) {
        if (header.keyword + 3 > length) break;
        if (header.numberStart < start || !header.everyReader) continue;
        const auto after =
            std::upper_bound(bodies.begin(), bodies.end(), header.numberStart,
                             [](qint64 value, const auto& body) { return value < body.first; });
        const bool inside = after != bodies.begin() && header.numberStart < std::prev(after)->second;
        const bool read = inside || (after != bodies.end() && after->first == header.keyword + 3);
        if (!inside && read) continue;
        const int number = headerNumber(bytes, header);
        const std::optional<Taken> taken = reading.takenFor(number);
        if (!taken || taken->stream || taken->at != header.numberStart) continue;
        list.push_back(
            change<H>(IdOf<H>{number, header.generation},
                      "defined at offset " + std::to_string(header.numberStart) +
                          (inside ? " inside another object's data, which viewers that rebuild the "
                                    "file by walking its objects do not read"
                                  : " with a value that viewers read each their own way")));
        return;
    }
    for (const std::size_t index : objects.containers) {
        const FoundObjects::Header& header = objects.headers[index];
        if (header.keyword + 3 > length) break;
        if (header.numberStart < start) continue;
        const int number = headerNumber(bytes, header);
        const std::optional<Taken> read = reading.takenFor(number);
        if (!read || read->stream || read->at != header.numberStart) continue;
        const IdOf<H> container{number, header.generation};
        // An object stream the strictest viewer does not read as written (its /Length that does not end its
        // data, another /Type, /N or /First off, a header that does not read, offsets not ascending, a number
        // twice): others read it each their own way, taking objects from it or not.
        std::optional<std::string> irregular;
        try {
            const std::optional<FoundObjects::Body> body =
                bodyAfter(bytes, header.keyword + 3, reading.lengthsOf);
            if (!body || !body->exact)
                irregular = "its /Length does not end its data";
            else
                irregular = reading.irregularity(container);
        } catch (const std::exception& e) {
            irregular = std::string("it cannot be read: ") + e.what();
        }
        if (irregular) {
            list.push_back(change<H>(container,
                                     "an object stream that viewers that rebuild the file read each "
                                     "their own way (" +
                                         *irregular + ")"));
            return;
        }
        std::vector<std::pair<IdOf<H>, H>> members;
        try {
            members = reading.membersOf(container);
        } catch (const PdfReaderUnexpected&) {
            throw;
        } catch (const std::exception&) {
            list.push_back(
                change<H>(container, "an object stream that cannot be read, which viewers may read"));
            return;
        }
        for (const auto& [member, value] : members) {
            const std::optional<Taken> memberRead = reading.takenFor(member.getObj());
            if (member.getObj() == number || (memberRead && memberRead->stream == number)) continue;
            if (++readings > kMaxReadings) return tooMany("object definitions");
            if (memberRead && memberRead->generation == 0 && sameValue(value, reading.objectOf(member), 0))
                continue;
            list.push_back(change<H>(member, "held again by object stream " + std::to_string(number) +
                                                 ", which viewers that rebuild the file may read"));
            return;
        }
    }
    std::set<std::string> seen{trailerEntries(reading.afterTrailer)};
    for (const FoundObjects::Trailer& trailer : objects.trailers) {
        if (trailer.end > length || (trailer.start < start && trailer.lineStart)) continue;
        if (++readings > kMaxReadings) return tooMany("trailers");
        const auto unreadable = [&] {
            list.push_back(change<H>(IdOf<H>(), "a trailer that cannot be read at offset " +
                                                    std::to_string(trailer.start) +
                                                    ", which viewers may read their own way"));
        };
        if (trailer.unreadable) return unreadable();
        H dictionary;
        try {
            dictionary = reading.dictionaryAt(trailer.start, trailer.end);
        } catch (const PdfReaderUnexpected&) {
            throw;
        } catch (const std::exception&) {
            return unreadable();
        }
        if (!dictionary.isDictionary() || !dictionary.getKey("/Root").isIndirect() ||
            (trailer.stream && !isNamed(dictionary, "/Type", "/XRef")) ||
            !seen.insert(trailerEntries(dictionary)).second)
            continue;
        addTrailerChanges(list, reading.beforeTrailer, dictionary);
    }
}

std::optional<RevisionChange> doubtfulHeader(const FoundObjects& objects, qint64 from, qint64 length) {
    const auto found = std::lower_bound(objects.doubtful.begin(), objects.doubtful.end(), from);
    if (found == objects.doubtful.end() || *found + 3 > length) return std::nullopt;
    return RevisionChange{
        0, 0,
        QStringLiteral("an object header at offset %1 that viewers that rebuild the file may "
                       "read more than one way")
            .arg(*found)};
}

template void addRebuiltReadings<Handle>(std::vector<ChangedObject<Handle>>&, const RebuiltReading<Handle>&,
                                         const QByteArray&, const FoundObjects&, qint64, qint64,
                                         const std::vector<std::pair<qint64, qint64>>&);
template void addRebuiltReadings<PdfObject>(std::vector<ChangedObject<PdfObject>>&,
                                            const RebuiltReading<PdfObject>&, const QByteArray&,
                                            const FoundObjects&, qint64, qint64,
                                            const std::vector<std::pair<qint64, qint64>>&);

}  // namespace velmora::pdf_revisions
