// A reader of safetensors files (the model hub's weight format) that takes
// them as untrusted input: an 8-byte little-endian header length, a JSON
// header naming each tensor's type, shape and byte range, then the data.
// Every claim of the header is checked against the file before anything is
// read, so a truncated or corrupt file is an OperationError(ModelUnusable)
// naming the file and what is wrong with it, never a crash or an allocation
// the file cannot back. No Torch in here: the fuzzer builds it alone.
#ifndef VOKT_REFERENCE_WAV2VEC2_SAFETENSORS_H
#define VOKT_REFERENCE_WAV2VEC2_SAFETENSORS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::reference::wav2vec2 {

// The element types of the format, by their names in the header.
enum class DType { Bool, U8, I8, F8_E5M2, F8_E4M3, I16, U16, F16, BF16, I32, U32, F32, F64, I64, U64 };

std::size_t dtypeSize(DType dtype);
const char* dtypeName(DType dtype);
std::optional<DType> dtypeFromName(std::string_view name);

// One tensor of the header. Its bytes are [begin, end) of the data area,
// which starts right after the header.
struct TensorEntry {
    std::string name;
    DType dtype = DType::F32;
    std::vector<std::int64_t> shape;  // each dimension ≥ 0; empty for a scalar
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    std::uint64_t elements() const;  // checked at parsing not to overflow
    std::uint64_t bytes() const { return end - begin; }
};

// "[768, 48, 128]", for messages.
std::string shapeText(const std::vector<std::int64_t>& shape);

struct SafetensorsIndex {
    std::uint64_t dataOffset = 0;                 // where the data area starts in the file: 8 + the header's length
    std::vector<TensorEntry> tensors;             // sorted by name, names unique
    std::map<std::string, std::string> metadata;  // "__metadata__", when there is one

    const TensorEntry* find(std::string_view name) const;
};

// The largest header taken. The format's own library allows 100 MB; parsed
// into a tree that could cost a gigabyte, while a real header is tens of KB
// (25 KB for wav2vec2-base's 211 tensors).
inline constexpr std::uint64_t kMaxSafetensorsHeader = 16 * 1024 * 1024;

// Parses and checks the header of a file of `fileSize` bytes whose first
// `available` bytes are at `bytes` (the whole header must be among them, or
// the file is reported truncated when it is shorter than the header says).
// `path` names the file in the errors. Throws OperationError(ModelUnusable).
SafetensorsIndex parseSafetensorsHeader(const std::uint8_t* bytes, std::size_t available, std::uint64_t fileSize,
                                        const std::string& path);

// A safetensors file, open: its header read and checked at construction,
// each tensor's bytes read on demand (pread, so one object serves threads).
class SafetensorsFile {
public:
    // Throws OperationError: ModelMissing when there is no such file,
    // ModelUnusable when it cannot be read or its header is wrong.
    explicit SafetensorsFile(const std::string& path);
    SafetensorsFile(SafetensorsFile&& other) noexcept;
    SafetensorsFile& operator=(SafetensorsFile&& other) noexcept;
    SafetensorsFile(const SafetensorsFile&) = delete;
    SafetensorsFile& operator=(const SafetensorsFile&) = delete;
    ~SafetensorsFile();

    const std::string& path() const { return path_; }
    const SafetensorsIndex& index() const { return index_; }
    const TensorEntry* find(std::string_view name) const { return index_.find(name); }

    // Copies the entry's bytes (entry.bytes() of them) to `destination`.
    // Throws OperationError(ModelUnusable) if the file has shrunk or fails.
    void read(const TensorEntry& entry, void* destination) const;

private:
    std::string path_;
    int fd_ = -1;
    SafetensorsIndex index_;
};

}  // namespace vokt::reference::wav2vec2

#endif
