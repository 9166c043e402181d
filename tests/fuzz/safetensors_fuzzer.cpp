// The safetensors reader (parseSafetensorsHeader, the part that reads a
// model file's header and judges every claim of it) against a plain model of
// the format's rules, on any bytes taken as a whole file.
//
// Refused: the error is ModelUnusable and names the file, and the model finds
// a fault too, unless the fault is one that the model's reading of the JSON
// cannot see (a key given twice, which a parsed object keeps once).
// Accepted: the model finds none, and the index is the header's, in name
// order: each tensor's type and shape, its bytes inside the data area and as
// many as its elements need, and no two tensors sharing a byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/wav2vec2/safetensors.h>

#include "fuzz_support.h"

namespace {

using nlohmann::json;
using vokt::fuzz::escaped;
using vokt::fuzz::mismatch;
namespace w2v = vokt::reference::wav2vec2;

const std::string kPath = "fuzz.safetensors";

struct ModelTensor {
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::uint64_t begin = 0, end = 0;
};

// The format's rules, read plainly: an empty string when the file is good.
std::string modelFault(const std::uint8_t* data, std::size_t size, std::map<std::string, ModelTensor>& tensors,
                       std::map<std::string, std::string>& metadata) {
    static const std::map<std::string, unsigned> kSizes = {
        {"BOOL", 1}, {"U8", 1},  {"I8", 1},  {"F8_E5M2", 1}, {"F8_E4M3", 1}, {"I16", 2}, {"U16", 2}, {"F16", 2},
        {"BF16", 2}, {"I32", 4}, {"U32", 4}, {"F32", 4},     {"F64", 8},     {"I64", 8}, {"U64", 8}};
    if (size < 8) return "short";
    std::uint64_t n = 0;
    std::memcpy(&n, data, 8);  // little-endian, as the fuzzer's hosts are
    if (n > w2v::kMaxSafetensorsHeader || n > size - 8) return "length";
    if (n == 0 || data[8] != '{') return "not an object";
    const json header = json::parse(data + 8, data + 8 + n, nullptr, false);
    if (header.is_discarded() || !header.is_object()) return "not JSON";
    const std::uint64_t dataSize = size - 8 - n;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") {
            if (!entry.is_object()) return "metadata";
            for (const auto& [key, value] : entry.items()) {
                if (!value.is_string()) return "metadata value";
                metadata[key] = value.get<std::string>();
            }
            continue;
        }
        if (!entry.is_object() || entry.size() != 3 || !entry.contains("dtype") || !entry.contains("shape") ||
            !entry.contains("data_offsets")) {
            return "entry";
        }
        ModelTensor t;
        if (!entry["dtype"].is_string() || !kSizes.count(entry["dtype"].get<std::string>())) return "dtype";
        t.dtype = entry["dtype"].get<std::string>();
        const json& shape = entry["shape"];
        if (!shape.is_array() || shape.size() > 16) return "shape";
        unsigned __int128 elements = 1, nonzero = 1;
        for (const json& d : shape) {
            if (!d.is_number_unsigned()) return "dimension";
            const std::uint64_t v = d.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return "dimension size";
            t.shape.push_back(static_cast<std::int64_t>(v));
            elements *= v;
            if (v != 0) nonzero *= v;
            if (nonzero > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return "count";
        }
        const unsigned __int128 bytes = elements * kSizes.at(t.dtype);
        if (bytes > std::numeric_limits<std::uint64_t>::max()) return "bytes";
        const json& offsets = entry["data_offsets"];
        if (!offsets.is_array() || offsets.size() != 2 || !offsets[0].is_number_unsigned() ||
            !offsets[1].is_number_unsigned()) {
            return "offsets";
        }
        t.begin = offsets[0].get<std::uint64_t>();
        t.end = offsets[1].get<std::uint64_t>();
        if (t.end < t.begin || t.end - t.begin != bytes || t.end > dataSize) return "range";
        tensors[name] = t;
    }
    for (const auto& [a, ta] : tensors) {
        for (const auto& [b, tb] : tensors) {
            if (a < b && ta.begin < ta.end && tb.begin < tb.end && ta.begin < tb.end && tb.begin < ta.end) {
                return "overlap";
            }
        }
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, ModelTensor> want;
    std::map<std::string, std::string> wantMetadata;
    const std::string fault = modelFault(data, size, want, wantMetadata);

    w2v::SafetensorsIndex index;
    try {
        index = w2v::parseSafetensorsHeader(data, size, size, kPath);
    } catch (const vokt::reference::OperationError& error) {
        const std::string what = error.what();
        if (error.kind() != vokt::reference::ErrorKind::ModelUnusable) {
            mismatch("refused as another kind than ModelUnusable: " + what);
        }
        if (what.rfind("the model file \"" + kPath + "\" ", 0) != 0) mismatch("the refusal names no file: " + what);
        if (fault.empty() && what.find("is given twice") == std::string::npos) {
            mismatch("refused a good file " + escaped(input) + ": " + what);
        }
        return 0;
    } catch (const std::exception& error) {
        mismatch(std::string("threw something other than OperationError: ") + error.what() + " on " + escaped(input));
    }
    if (!fault.empty()) mismatch("accepted a file whose " + fault + " is wrong: " + escaped(input));

    std::uint64_t n = 0;
    std::memcpy(&n, data, 8);
    if (index.dataOffset != 8 + n) mismatch("the data area starts at the wrong byte");
    if (index.metadata != wantMetadata) mismatch("the metadata differ: " + escaped(input));
    if (index.tensors.size() != want.size()) mismatch("the tensors differ in number: " + escaped(input));
    std::size_t i = 0;
    for (const auto& [name, t] : want) {
        const w2v::TensorEntry& e = index.tensors[i++];
        if (e.name != name || w2v::dtypeName(e.dtype) != t.dtype || e.shape != t.shape || e.begin != t.begin ||
            e.end != t.end) {
            mismatch("tensor " + escaped(name) + " differs from the header: " + escaped(input));
        }
        if (index.find(name) != &e) mismatch("find() misses " + escaped(name));
        if (e.bytes() != e.elements() * w2v::dtypeSize(e.dtype)) mismatch("the bytes do not match the elements");
    }
    return 0;
}
