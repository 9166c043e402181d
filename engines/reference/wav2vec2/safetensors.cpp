/*
 * Reads the index of a safetensors file and then, on request, the bytes of single tensors.
 * SafetensorsFile opens the file, checks the length prefix, loads just the header and passes it to
 * parseSafetensorsHeader, which turns the JSON into an index sorted by name and refuses a range
 * that leaves the data or overlaps another. A caller looks up an entry with find() and gives it to
 * read(), which relies on the offsets checked at opening and on the descriptor the object owns.
 * Faults end in an OperationError whose message names the file.
 */
#include <vokt/reference/wav2vec2/safetensors.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include <vokt/reference/operation_error.h>

namespace vokt::reference::wav2vec2 {

namespace {

using nlohmann::json;

// One row ties an enumerator to its spelling in the header and to the bytes one element takes.
struct DTypeInfo {
    DType dtype;
    const char* name;
    std::size_t size;
};

// The three lookups by dtype or name scan this table, so a new DType needs a row here. Without one
// its name is refused in a header, and dtypeSize and dtypeName fall back to 1 and "?".
constexpr DTypeInfo kDTypes[] = {
    {DType::Bool, "BOOL", 1},       {DType::U8, "U8", 1},   {DType::I8, "I8", 1},   {DType::F8_E5M2, "F8_E5M2", 1},
    {DType::F8_E4M3, "F8_E4M3", 1}, {DType::I16, "I16", 2}, {DType::U16, "U16", 2}, {DType::F16, "F16", 2},
    {DType::BF16, "BF16", 2},       {DType::I32, "I32", 4}, {DType::U32, "U32", 4}, {DType::F32, "F32", 4},
    {DType::F64, "F64", 8},         {DType::I64, "I64", 8}, {DType::U64, "U64", 8},
};

// More dimensions than any tensor of a network has; the cap keeps a hostile
// header from making each entry arbitrarily large.
constexpr std::size_t kMaxRank = 16;
// Names longer than this are cut in messages.
constexpr std::size_t kNameInMessage = 120;

// The limit counts bytes: a name of 120 is quoted whole, one of 121 becomes its first 120 and
// three dots. This bounds messages, since names come from the file.
std::string nameText(std::string_view name) {
    if (name.size() <= kNameInMessage) return quoted(std::string(name));
    return quoted(std::string(name.substr(0, kNameInMessage)) + "...");
}

// Being noreturn, it lets headerUnsigned and parseHeaderJson end in a call to it without returning
// a value. `what` continues the sentence, so it starts with a verb such as "has" or "is".
[[noreturn]] void unusable(const std::string& path, const std::string& what) {
    throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(path) + " " + what);
}

// Half-open: [0, 8) covers bytes 0 to 7, and a neighbour may begin at 8.
std::string rangeText(std::uint64_t begin, std::uint64_t end) {
    return "[" + std::to_string(begin) + ", " + std::to_string(end) + ")";
}

// Thrown out of the parser's callback to stop it at the first structural
// fault; caught below and reported as a corrupt header.
struct HeaderFault {
    std::string what;
};

// The header's JSON: one object of tensors (and "__metadata__"), each an
// object of a string and two arrays of numbers. Anything nested deeper, and
// any key given twice (which a plain parse would resolve silently, one way
// or the other), is a fault.
json parseHeaderJson(const char* first, const char* last, const std::string& path) {
    // A stack, so that a key counts as repeated only within its own object: every tensor may have
    // a "dtype", but no tensor may have two.
    std::vector<std::set<std::string>> keys;  // of each open object
    const json::parser_callback_t check = [&keys](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                // Depth counts the containers already open: 0 for the header itself, 1 for a
                // tensor's entry or the metadata. An object at 2 or more would sit inside an
                // entry.
                if (depth > 1) throw HeaderFault{"an object is nested deeper than a tensor's entry"};
                keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::array_start:
                // Depth 2 is directly inside an entry, where shape and data_offsets stand. An
                // array as an entry comes at 1 and one within a shape at 3. An array in
                // "__metadata__" passes here and is refused later as not a string.
                if (depth != 2) throw HeaderFault{"an array stands where the format has none"};
                break;
            case json::parse_event_t::key:
                // At a key event `parsed` holds the key itself, and insert() reports false in
                // `second` when the set had it already. This has to happen during the parse,
                // because the finished object holds each key once.
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
                    throw HeaderFault{"the key " + nameText(parsed.get<std::string>()) + " is given twice" +
                                      (depth == 1 ? "" : " in one entry")};
                }
                break;
            default:
                break;
        }
        // False would drop the value from the result without an error.
        return true;
    };
    try {
        // The parse must use up the whole range, so "{}x" fails while trailing spaces pass. A
        // HeaderFault is no json::exception and needs its own handler.
        return json::parse(first, last, check);
    } catch (const HeaderFault& fault) {
        unusable(path, "has a corrupt header: " + fault.what);
    } catch (const json::exception& error) {
        unusable(path, "has a corrupt header, which is not valid JSON (" + std::string(error.what()) + ")");
    }
}

// A non-negative integer of the header; nlohmann keeps those as unsigned.
std::uint64_t headerUnsigned(const json& value, const std::string& path, const std::string& what) {
    // The order matters: is_number_integer() is true for unsigned values too, so only after this
    // test does it single out the signed ones.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) unusable(path, "has a corrupt header: " + what + " is negative");
    // Besides strings and the like, floats end here. nlohmann stores 1e3 as a float, and also an
    // integer too big for 64 bits such as 2^64.
    unusable(path, "has a corrupt header: " + what + " is not an integer");
}

// Checks what an entry can show by itself: its fields, its shape, and that its byte range has the
// size the shape calls for. Whether the range lies within the file or collides with another tensor
// is left to parseSafetensorsHeader.
TensorEntry parseEntry(const std::string& name, const json& value, const std::string& path) {
    const std::string tensor = "tensor " + nameText(name);
    if (!value.is_object()) unusable(path, "has a corrupt header: the entry of " + tensor + " is not an object");
    // With all three known to be present, the at() calls below cannot throw a json::exception,
    // which nothing out here would turn into an OperationError.
    for (const char* key : {"dtype", "shape", "data_offsets"}) {
        if (!value.contains(key)) unusable(path, "has a corrupt header: " + tensor + " has no \"" + key + "\"");
    }
    for (const auto& item : value.items()) {
        if (item.key() != "dtype" && item.key() != "shape" && item.key() != "data_offsets") {
            unusable(path, "has a corrupt header: " + tensor + " has the unknown field " + nameText(item.key()));
        }
    }
    TensorEntry entry;
    entry.name = name;

    const json& dtype = value.at("dtype");
    if (!dtype.is_string()) unusable(path, "has a corrupt header: the dtype of " + tensor + " is not a string");
    // The match is exact, case included: "f32" is unknown.
    const auto known = dtypeFromName(dtype.get_ref<const std::string&>());
    if (!known) {
        unusable(path, "has a corrupt header: " + tensor + " has the unknown dtype " +
                           nameText(dtype.get_ref<const std::string&>()));
    }
    entry.dtype = *known;

    const json& shape = value.at("shape");
    if (!shape.is_array()) unusable(path, "has a corrupt header: the shape of " + tensor + " is not an array");
    if (shape.size() > kMaxRank) {
        unusable(path, "has a corrupt header: " + tensor + " has " + std::to_string(shape.size()) +
                           " dimensions (at most " + std::to_string(kMaxRank) + " are taken)");
    }
    // The product of the dimensions other than zero must fit in int64 too,
    // so that a consumer's strides cannot overflow either.
    constexpr std::uint64_t kMaxDim = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Starting at 1 gives a scalar, whose shape is [], one element.
    std::uint64_t product = 1;
    bool empty = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const std::uint64_t dim = headerUnsigned(shape[i], path, "dimension " + std::to_string(i) + " of " + tensor);
        // Must come before the cast: 2^63 would not fit in int64, while 2^63 - 1 still passes.
        if (dim > kMaxDim) unusable(path, "has a corrupt header: " + tensor + " has a dimension too large");
        entry.shape.push_back(static_cast<std::int64_t>(dim));
        // A zero is left out of the product, which also keeps it out of the division below. That
        // division tests for overflow before multiplying: for [2^32, 2^32] the limit is 2^31 - 1,
        // less than the product 2^32 so far, so the shape is refused. [0, 2^40, 2^40] is refused
        // likewise, although it has no elements.
        if (dim == 0) {
            empty = true;
        } else if (product > kMaxDim / dim) {
            unusable(path, "has a corrupt header: " + tensor + " has more elements than can be counted");
        } else {
            product *= dim;
        }
    }
    const std::uint64_t elements = empty ? 0 : product;
    const std::uint64_t size = dtypeSize(entry.dtype);
    // The element count fits in int64, but its bytes may not fit in uint64: 2^62 elements of F32
    // would take 2^64 bytes and wrap to 0.
    if (elements > std::numeric_limits<std::uint64_t>::max() / size) {
        unusable(path, "has a corrupt header: " + tensor + " has more bytes than can be counted");
    }
    const std::uint64_t bytes = elements * size;

    const json& offsets = value.at("data_offsets");
    if (!offsets.is_array() || offsets.size() != 2) {
        unusable(path, "has a corrupt header: the data_offsets of " + tensor + " are not two numbers");
    }
    // Both offsets count from the start of the data that follows the header, not from the start of
    // the file.
    entry.begin = headerUnsigned(offsets[0], path, "the first data offset of " + tensor);
    entry.end = headerUnsigned(offsets[1], path, "the second data offset of " + tensor);
    // Must precede the subtraction below, which is unsigned: [8, 0) would wrap to a huge size
    // instead of a negative one.
    if (entry.end < entry.begin) {
        unusable(path,
                 "has a bad offset: " + tensor + " ends before it begins, at " + rangeText(entry.begin, entry.end));
    }
    // The sizes must agree exactly, so an F32 tensor of shape [2] needs 8 bytes, no more and no
    // less, and an empty tensor needs begin equal to end.
    if (entry.end - entry.begin != bytes) {
        unusable(path, "has a bad offset: " + tensor + " (" + dtypeName(entry.dtype) + ", " + shapeText(entry.shape) +
                           ") needs " + std::to_string(bytes) + " bytes, but its offsets " +
                           rangeText(entry.begin, entry.end) + " hold " + std::to_string(entry.end - entry.begin));
    }
    return entry;
}

}  // namespace

// The fallback is 1 rather than 0 because parseEntry divides by the result.
std::size_t dtypeSize(DType dtype) {
    for (const auto& info : kDTypes) {
        if (info.dtype == dtype) return info.size;
    }
    return 1;
}

// Returns a string literal from the table, which the caller need not free or copy.
const char* dtypeName(DType dtype) {
    for (const auto& info : kDTypes) {
        if (info.dtype == dtype) return info.name;
    }
    return "?";
}

std::optional<DType> dtypeFromName(std::string_view name) {
    for (const auto& info : kDTypes) {
        if (name == info.name) return info.dtype;
    }
    return std::nullopt;
}

// Multiplies without an overflow check. For an entry from parseEntry none is needed, since the
// product of its nonzero dimensions was bounded there. An empty shape gives 1, and any zero gives
// 0.
std::uint64_t TensorEntry::elements() const {
    std::uint64_t count = 1;
    for (const std::int64_t dim : shape) count *= static_cast<std::uint64_t>(dim);
    return count;
}

// Writes {2, 3} as "[2, 3]" and a scalar's shape as "[]".
std::string shapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

// A binary search, correct only while `tensors` is sorted by name. The result points into that
// vector and must not outlive its elements; an unknown name gives null.
const TensorEntry* SafetensorsIndex::find(std::string_view name) const {
    const auto it = std::lower_bound(tensors.begin(), tensors.end(), name,
                                     [](const TensorEntry& entry, std::string_view key) { return entry.name < key; });
    // lower_bound stops at the first name not less than the key, which may be another one: among
    // a, b, empty and scalar, a search for "c" lands on "empty".
    return it != tensors.end() && it->name == name ? &*it : nullptr;
}

// `bytes` need only hold the start of the file, `available` bytes of it, while `fileSize` is the
// size of the whole. That way offsets can be checked against the data without loading it.
SafetensorsIndex parseSafetensorsHeader(const std::uint8_t* bytes, std::size_t available, std::uint64_t fileSize,
                                        const std::string& path) {
    if (available > fileSize) available = static_cast<std::size_t>(fileSize);
    // Every subtraction of 8 below depends on this check; without it the unsigned results could
    // wrap.
    if (fileSize < 8 || available < 8) {
        unusable(path, "is truncated: it holds " + std::to_string(fileSize) +
                           " bytes, fewer than the 8 of a safetensors header's length");
    }
    std::uint64_t headerSize = 0;
    // The length is little-endian, so the loop starts at the top byte, and the result does not
    // depend on the host's byte order. The bytes 2, 0, 0, 0, 0, 0, 0, 0 give 2.
    for (int i = 7; i >= 0; --i) headerSize = headerSize << 8 | bytes[i];
    // Tested before the file's size, so that an absurd length is reported as a wrong kind of file
    // and not as a truncated one.
    if (headerSize > kMaxSafetensorsHeader) {
        unusable(path, "is not a safetensors file: its header would be " + std::to_string(headerSize) +
                           " bytes long (at most " + std::to_string(kMaxSafetensorsHeader) + " are taken)");
    }
    if (headerSize > fileSize - 8) {
        unusable(path, "is truncated: its header should be " + std::to_string(headerSize) + " bytes long, but only " +
                           std::to_string(fileSize - 8) + " follow its length");
    }
    // Here the file is long enough by its stated size, but the caller obtained fewer bytes than
    // the header needs.
    if (headerSize > available - 8) {
        unusable(path, "is truncated: only " + std::to_string(available - 8) + " bytes of its " +
                           std::to_string(headerSize) + "-byte header could be read");
    }
    const char* first = reinterpret_cast<const char*>(bytes) + 8;
    // The zero test comes first because an empty header has no first byte to look at. Leading
    // spaces are refused too, though the JSON parser would skip them.
    if (headerSize == 0 || first[0] != '{') {
        unusable(path, "has a corrupt header: it does not begin with a JSON object");
    }
    const json header = parseHeaderJson(first, first + headerSize, path);
    if (!header.is_object()) unusable(path, "has a corrupt header: it is not a JSON object");

    SafetensorsIndex index;
    index.dataOffset = 8 + headerSize;
    // Cannot wrap, since the header was found to fit in the file. With "{}" as header the data
    // begins at 10, so a file of 18 bytes has 8 of data.
    const std::uint64_t dataSize = fileSize - index.dataOffset;
    for (const auto& item : header.items()) {
        if (item.key() == "__metadata__") {
            if (!item.value().is_object()) unusable(path, "has a corrupt header: \"__metadata__\" is not an object");
            for (const auto& meta : item.value().items()) {
                if (!meta.value().is_string()) {
                    unusable(path, "has a corrupt header: the metadata " + nameText(meta.key()) + " is not a string");
                }
                index.metadata.emplace(meta.key(), meta.value().get<std::string>());
            }
            continue;
        }
        TensorEntry entry = parseEntry(item.key(), item.value(), path);
        // Testing the end is enough, as parseEntry has made sure that begin is not beyond it.
        if (entry.end > dataSize) {
            unusable(path, "is truncated: tensor " + nameText(entry.name) + " takes bytes " +
                               rangeText(entry.begin, entry.end) + " of the data, which holds only " +
                               std::to_string(dataSize));
        }
        index.tensors.push_back(std::move(entry));
    }
    // nlohmann keeps an object's keys sorted, so the tensors are in name
    // order already; sort anyway, since find() depends on it.
    std::sort(index.tensors.begin(), index.tensors.end(),
              [](const TensorEntry& a, const TensorEntry& b) { return a.name < b.name; });

    // The pointers stay good because `tensors` is neither grown nor reordered from here on. Empty
    // tensors are left out: one at [4, 4) inside [0, 8) shares no byte with it.
    std::vector<const TensorEntry*> byOffset;
    for (const auto& entry : index.tensors) {
        if (entry.bytes() > 0) byOffset.push_back(&entry);
    }
    std::sort(byOffset.begin(), byOffset.end(),
              [](const TensorEntry* a, const TensorEntry* b) { return a->begin < b->begin; });
    // Sorted by begin, neighbours suffice: if any two ranges overlap, some adjacent pair does.
    // Gaps pass.
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        const TensorEntry& a = *byOffset[i - 1];
        const TensorEntry& b = *byOffset[i];
        if (b.begin < a.end) {
            unusable(path, "has a bad offset: tensors " + nameText(a.name) + " " + rangeText(a.begin, a.end) + " and " +
                               nameText(b.name) + " " + rangeText(b.begin, b.end) + " overlap");
        }
    }
    return index;
}

SafetensorsFile::SafetensorsFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw OperationError(ErrorKind::ModelMissing, "the model file " + quoted(path) + " is not there");
        }
        if (error == EACCES) {
            throw OperationError(ErrorKind::AccessDenied,
                                 "the model file " + quoted(path) + " cannot be read: " + std::strerror(error));
        }
        unusable(path, std::string("cannot be opened: ") + std::strerror(error));
    }
    // A constructor that throws gets no destructor call, so the handler below must close the
    // descriptor itself.
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) unusable(path, std::string("cannot be examined: ") + std::strerror(errno));
        // A directory can be opened for reading as well, so a successful open() proves little.
        if (!S_ISREG(info.st_mode)) unusable(path, "is not a regular file");
        const auto fileSize = static_cast<std::uint64_t>(info.st_size);

        std::uint8_t length[8] = {};
        const ssize_t got = ::pread(fd_, length, sizeof length, 0);
        if (got < 0) unusable(path, std::string("cannot be read: ") + std::strerror(errno));
        // Checks the length against the size before anything is allocated.
        std::uint64_t headerSize = 0;
        for (int i = 7; i >= 0; --i) headerSize = headerSize << 8 | length[i];
        // Each of these conditions is one that parseSafetensorsHeader refuses, so the call below
        // throws and the wording stays in one place. The size is compared with 8 before 8 is
        // subtracted from it.
        if (static_cast<std::size_t>(got) < sizeof length || fileSize < sizeof length ||
            headerSize > kMaxSafetensorsHeader || headerSize > fileSize - sizeof length) {
            index_ = parseSafetensorsHeader(length, static_cast<std::size_t>(got), fileSize, path);
        }
        // At most the cap plus 8 bytes, and no more than the file's size.
        std::vector<std::uint8_t> header(8 + static_cast<std::size_t>(headerSize));
        std::memcpy(header.data(), length, sizeof length);
        std::size_t have = sizeof length;
        // pread may return less than was asked for, so the loop goes on from `have`, which is both
        // the count read and the next file offset.
        while (have < header.size()) {
            const ssize_t n = ::pread(fd_, header.data() + have, header.size() - have, static_cast<off_t>(have));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) unusable(path, std::string("cannot be read: ") + std::strerror(errno));
            // The file ended early despite its size. The parser then gets the smaller `have` and
            // reports the missing part.
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        index_ = parseSafetensorsHeader(header.data(), have, fileSize, path);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

// Leaves -1 in the source, so that only one object closes the descriptor.
SafetensorsFile::SafetensorsFile(SafetensorsFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), index_(std::move(other.index_)) {}

SafetensorsFile& SafetensorsFile::operator=(SafetensorsFile&& other) noexcept {
    // Without this test a self-move would close the descriptor the object still needs.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        index_ = std::move(other.index_);
    }
    return *this;
}

SafetensorsFile::~SafetensorsFile() {
    if (fd_ >= 0) ::close(fd_);
}

// `destination` must have room for entry.bytes() bytes, and the entry must come from this file's
// index, as its offsets are added to this file's dataOffset. pread uses no shared file position,
// so tensors can be read in any order.
void SafetensorsFile::read(const TensorEntry& entry, void* destination) const {
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint64_t size = entry.bytes();
    std::uint64_t done = 0;
    while (done < size) {
        // Asks for at most 1 GiB at a time, because systems limit what one call may transfer. A
        // tensor of 2.5 GiB takes at least three passes.
        const std::uint64_t chunk = std::min<std::uint64_t>(size - done, std::uint64_t{1} << 30);
        const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(chunk),
                                  static_cast<off_t>(index_.dataOffset + entry.begin + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            unusable(path_, "cannot be read at tensor " + nameText(entry.name) + ": " + std::strerror(errno));
        }
        // Zero means the end of the file; without this exit the loop would repeat forever, as
        // `done` would no longer grow.
        if (n == 0) {
            unusable(path_, "is truncated: it ended inside tensor " + nameText(entry.name) +
                                " (it has shrunk since it was opened)");
        }
        done += static_cast<std::uint64_t>(n);
    }
}

}  // namespace vokt::reference::wav2vec2
