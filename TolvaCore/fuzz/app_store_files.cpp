// Any bytes as the content of "projects.json", "machines.json" or
// "review-notes.json": an error or a value, never a crash; and a value written
// back reads as the same value.
#include "TolvaCore/Stores/ProjectStore.h"
#include "TolvaCore/RemoteMachine.h"
#include "TolvaCore/ReviewNote.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class Format>
void check(const JsonStoreFile::Document& document) {
    const auto value = Format::decode(document);
    if (!value) return;
    const auto again = JsonStoreFile::parse(JsonCoding::encode(Format::encode(*value)));
    if (!again || !(Format::decode(*again) == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto document = JsonStoreFile::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document) return 0;
    check<ProjectsFileFormat>(*document);
    check<MachinesFileFormat>(*document);
    check<ReviewNotesFileFormat>(*document);
    return 0;
}
