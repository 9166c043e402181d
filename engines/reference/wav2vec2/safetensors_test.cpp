// The safetensors reader on good files and on every kind of bad one: each
// refused with OperationError(ModelUnusable) naming the file and the fault.
#include <vokt/reference/wav2vec2/safetensors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

#include "test_model_files.h"

namespace {

using vokt::reference::ErrorKind;
using vokt::reference::OperationError;
using vokt::reference::wav2vec2::DType;
using vokt::reference::wav2vec2::kMaxSafetensorsHeader;
using vokt::reference::wav2vec2::parseSafetensorsHeader;
using vokt::reference::wav2vec2::SafetensorsFile;
using vokt::reference::wav2vec2::SafetensorsIndex;
using vokt::reference::wav2vec2::test::floatBytes;
using vokt::reference::wav2vec2::test::RawTensor;
using vokt::reference::wav2vec2::test::safetensorsFile;
using vokt::reference::wav2vec2::test::withLength;
using vokt::reference::wav2vec2::test::writeFile;

// Gives the string's size both as the bytes at hand and as the file's size, so these cases look at
// a file that was read whole.
SafetensorsIndex parse(const std::string& bytes) {
    return parseSafetensorsHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), bytes.size(),
                                  "m.safetensors");
}

// The message of the error that parsing `bytes` gives, checked to be
// ModelUnusable and to name the file.
std::string refusal(const std::string& bytes) {
    try {
        parse(bytes);
    } catch (const OperationError& error) {
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile
        // in a function that returns a string.
        EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable) << error.what();
        const std::string what = error.what();
        // rfind with position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(what.rfind("the model file \"m.safetensors\" ", 0), 0u) << what;
        return what;
    }
    // Reached only if parse() returned. An exception of another type passes through and fails the
    // test by itself.
    ADD_FAILURE() << "accepted";
    return "";
}

// A header of one F32 tensor "t" of `shape` at `offsets`, then `data`.
std::string oneTensor(const std::string& shape, const std::string& offsets, std::size_t data) {
    // Shape and offsets are pasted in as JSON text, so a case can also pass something malformed,
    // such as 7 for the shape or [0] for the offsets. The data's content does not matter, only its
    // length.
    return withLength(R"({"t":{"dtype":"F32","shape":)" + shape + R"(,"data_offsets":)" + offsets + "}}",
                      std::string(data, '\0'));
}

// A macro, so that a failed match is reported at the line of the case. The do-while makes it one
// statement and gives each use its own `message`.
#define EXPECT_REFUSED(bytes, part)                                                 \
    do {                                                                            \
        const std::string message = refusal(bytes);                                 \
        EXPECT_NE(message.find(part), std::string::npos) << "message: " << message; \
    } while (false)

// The tensors are given as b, a, scalar, empty and expected back as a, b, empty, scalar.
TEST(Safetensors, ReadsTheIndexOfAGoodFile) {
    const std::string bytes =
        safetensorsFile({RawTensor{"b", "F32", {2, 3}, floatBytes({1, 2, 3, 4, 5, 6})},
                         RawTensor{"a", "I64", {1}, std::string(8, '\1')},
                         RawTensor{"scalar", "F16", {}, std::string(2, '\2')}, RawTensor{"empty", "BF16", {0, 5}, ""}},
                        {{"format", "pt"}});
    const SafetensorsIndex index = parse(bytes);
    ASSERT_EQ(index.tensors.size(), 4u);
    EXPECT_EQ(index.tensors[0].name, "a");  // by name
    EXPECT_EQ(index.tensors[3].name, "scalar");
    const auto* b = index.find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dtype, DType::F32);
    EXPECT_EQ(b->shape, (std::vector<std::int64_t>{2, 3}));
    // b was given first and its data still begins at 0: sorting the index leaves the offsets
    // alone. Six floats of 4 bytes end at 24.
    EXPECT_EQ(b->begin, 0u);
    EXPECT_EQ(b->end, 24u);
    EXPECT_EQ(b->elements(), 6u);
    // A scalar has no dimensions but one element, while the shape {0, 5} below has none and takes
    // no bytes.
    EXPECT_EQ(index.find("scalar")->elements(), 1u);
    EXPECT_EQ(index.find("empty")->bytes(), 0u);
    // "c" sorts between "b" and "empty", so the search stops at a real entry and find() must
    // compare the name to return null.
    EXPECT_EQ(index.find("c"), nullptr);
    EXPECT_EQ(index.metadata.at("format"), "pt");
    std::uint64_t length = 0;
    // Copies the length in the host's byte order, so the comparison holds on a little-endian host.
    std::memcpy(&length, bytes.data(), 8);
    EXPECT_EQ(index.dataOffset, 8 + length);
}

TEST(Safetensors, ReadsATensorsBytesFromTheFile) {
    vokt::test::ScratchFolder scratch;
    const std::string path = scratch / "m.safetensors";
    writeFile(path, safetensorsFile({RawTensor{"x", "F32", {3}, floatBytes({1.5f, -2.0f, 3.25f})},
                                     RawTensor{"y", "F32", {2}, floatBytes({7.0f, 8.0f})}}));
    const SafetensorsFile file(path);
    EXPECT_EQ(file.path(), path);
    float values[2] = {};
    // y is read before x, although its bytes lie behind: x takes 12 bytes, so y begins at 12 in
    // the data. This shows that a read depends on the entry's offset and not on an earlier read.
    file.read(*file.find("y"), values);
    EXPECT_EQ(values[0], 7.0f);
    EXPECT_EQ(values[1], 8.0f);
    float x[3] = {};
    file.read(*file.find("x"), x);
    EXPECT_EQ(x[2], 3.25f);
}

TEST(Safetensors, TakesAnEmptyHeaderAndPadding) {
    EXPECT_TRUE(parse(withLength("{}")).tensors.empty());
    // Spaces after the object count as part of the header and are skipped by the JSON parser;
    // spaces before it are refused, as a later test shows.
    EXPECT_TRUE(parse(withLength("{}      ")).tensors.empty());
    EXPECT_TRUE(parse(withLength(R"({"__metadata__":{}})")).metadata.empty());
}

TEST(Safetensors, RefusesATruncatedFile) {
    EXPECT_REFUSED(std::string(), "is truncated: it holds 0 bytes");
    // The explicit count is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    EXPECT_REFUSED(std::string("\x02\0\0", 3), "is truncated: it holds 3 bytes");
    // Nine bytes are the length and one of the two header bytes it promises.
    EXPECT_REFUSED(withLength("{}").substr(0, 9), "is truncated: its header should be 2 bytes long, but only 1 follow");
    // The header is intact here; it is the data that is one byte short of the 8 that two floats
    // take.
    EXPECT_REFUSED(oneTensor("[2]", "[0,8]", 7),
                   "is truncated: tensor \"t\" takes bytes [0, 8) of the data, which holds only 7");
}

TEST(Safetensors, RefusesAHeaderLengthBeyondTheCap) {
    std::string bytes(8, '\0');
    // The smallest length that is refused. Only two bytes follow it, so the expected message also
    // shows that the cap is tested before the file's size.
    const std::uint64_t huge = kMaxSafetensorsHeader + 1;
    std::memcpy(bytes.data(), &huge, 8);
    EXPECT_REFUSED(bytes + "{}", "is not a safetensors file: its header would be");
    // Gives 2^64 - 1, a length to which 8 could not be added without wrapping.
    std::memset(bytes.data(), 0xFF, 8);
    EXPECT_REFUSED(bytes, "is not a safetensors file");
}

TEST(Safetensors, RefusesACorruptHeader) {
    // A length of zero leaves no first character to look at.
    EXPECT_REFUSED(withLength(""), "does not begin with a JSON object");
    // Valid JSON with a space in front, refused all the same because the first byte must be the
    // brace.
    EXPECT_REFUSED(withLength(" {}"), "does not begin with a JSON object");
    EXPECT_REFUSED(withLength("[1]"), "does not begin with a JSON object");
    EXPECT_REFUSED(withLength("{\"t\":"), "not valid JSON");
    EXPECT_REFUSED(withLength("{}x"), "not valid JSON");
    EXPECT_REFUSED(withLength("{\"\xC3\":1}"), "not valid JSON");  // not UTF-8
    // Stopped during the parse, where an array at this depth is a fault. The number in the next
    // case passes the parser and is refused by the check of the entry.
    EXPECT_REFUSED(withLength(R"({"t":[1]})"), "an array stands where the format has none");
    EXPECT_REFUSED(withLength(R"({"t":7})"), "the entry of tensor \"t\" is not an object");
    // The object stands inside the shape's array, where the header allows none, and the inner
    // array of the next case is one level too deep in the same way.
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F32","shape":[{}],"data_offsets":[0,0]}})"), "nested deeper");
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F32","shape":[[1]],"data_offsets":[0,0]}})"), "an array stands");
}

TEST(Safetensors, RefusesAnEntryThatIsNotATensor) {
    // No data follows in these three cases, yet the missing field is what gets reported: fields
    // are checked before offsets are compared with the data.
    EXPECT_REFUSED(withLength(R"({"t":{"shape":[1],"data_offsets":[0,4]}})"), "tensor \"t\" has no \"dtype\"");
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F32","data_offsets":[0,4]}})"), "has no \"shape\"");
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F32","shape":[1]}})"), "has no \"data_offsets\"");
    // Four bytes of data are supplied so that the extra field is the only fault.
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4],"x":1}})", std::string(4, '\0')),
                   "has the unknown field \"x\"");
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"F7","shape":[1],"data_offsets":[0,4]}})", std::string(4, '\0')),
                   "has the unknown dtype \"F7\"");
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":3,"shape":[1],"data_offsets":[0,4]}})"),
                   "dtype of tensor \"t\" is not a string");
    EXPECT_REFUSED(withLength(R"({"__metadata__":{"a":1}})"), "the metadata \"a\" is not a string");
    EXPECT_REFUSED(withLength(R"({"__metadata__":"x"})"), "\"__metadata__\" is not an object");
}

TEST(Safetensors, RefusesABadShape) {
    EXPECT_REFUSED(oneTensor("[-1]", "[0,4]", 4), "dimension 0 of tensor \"t\" is negative");
    EXPECT_REFUSED(oneTensor("[1.5]", "[0,4]", 4), "dimension 0 of tensor \"t\" is not an integer");
    EXPECT_REFUSED(oneTensor("[\"2\"]", "[0,8]", 8), "is not an integer");
    // Equal to 1000, and the 4000 bytes would match, but nlohmann reads the exponent form as a
    // float.
    EXPECT_REFUSED(oneTensor("[1e3]", "[0,4000]", 4000), "is not an integer");
    // One more than uint64 can hold, so it becomes a float; 2^63 in the next case is still an
    // unsigned integer and fails the limit on a dimension instead.
    EXPECT_REFUSED(oneTensor("[18446744073709551616]", "[0,4]", 4), "is not an integer");         // 2^64
    EXPECT_REFUSED(oneTensor("[9223372036854775808]", "[0,4]", 4), "has a dimension too large");  // 2^63
    // Each dimension fits, but the product is 2^64, which would wrap to 0 in 64 bits.
    EXPECT_REFUSED(oneTensor("[4294967296,4294967296]", "[0,4]", 4), "more elements than can be counted");
    EXPECT_REFUSED(oneTensor("[4611686018427387904]", "[0,4]", 4), "more bytes than can be counted");  // 2^62 * 4
    // Seventeen ones make one element of 4 bytes, just what the offsets hold, so only the number
    // of dimensions is at fault.
    EXPECT_REFUSED(oneTensor("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]", "[0,4]", 4), "17 dimensions");
    EXPECT_REFUSED(oneTensor("7", "[0,4]", 4), "the shape of tensor \"t\" is not an array");
}

TEST(Safetensors, RefusesABadOffset) {
    EXPECT_REFUSED(oneTensor("[2]", "[0,4]", 8),
                   "has a bad offset: tensor \"t\" (F32, [2]) needs 8 bytes, but its offsets [0, 4) hold 4");
    // The distance between the offsets is right but their order is not, so the order has to be
    // tested before the size.
    EXPECT_REFUSED(oneTensor("[2]", "[8,0]", 8), "has a bad offset: tensor \"t\" ends before it begins, at [8, 0)");
    EXPECT_REFUSED(oneTensor("[2]", "[0]", 8), "data_offsets of tensor \"t\" are not two numbers");
    EXPECT_REFUSED(oneTensor("[2]", "[0,8,9]", 8), "are not two numbers");
    EXPECT_REFUSED(oneTensor("[2]", "[-8,0]", 8), "the first data offset of tensor \"t\" is negative");
    // The end is 2^64, which cannot be held as an unsigned integer and so arrives as a float.
    EXPECT_REFUSED(oneTensor("[1]", "[18446744073709551612,18446744073709551616]", 8), "is not an integer");
    // Both offsets fit in uint64 and lie 4 apart, as one float needs, so the entry passes by
    // itself. It is refused because its end is far beyond the 8 bytes of data.
    EXPECT_REFUSED(oneTensor("[1]", "[18446744073709551611,18446744073709551615]", 8), "is truncated");
    // Each entry is right by itself and within the 12 bytes; only comparing the two shows that b
    // begins at 4, before a ends at 8.
    const std::string overlapping = withLength(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                                               R"("b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
                                               std::string(12, '\0'));
    EXPECT_REFUSED(overlapping, "has a bad offset: tensors \"a\" [0, 8) and \"b\" [4, 12) overlap");
    // Empty tensors overlap nothing; gaps between tensors are allowed.
    EXPECT_NO_THROW(parse(withLength(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                                     R"("b":{"dtype":"F32","shape":[0],"data_offsets":[4,4]},)"
                                     R"("c":{"dtype":"U8","shape":[2],"data_offsets":[10,12]}})",
                                     std::string(12, '\0'))));
}

TEST(Safetensors, RefusesAKeyGivenTwice) {
    // The two entries have different ranges that both fit the data, so the repeated name is the
    // only fault.
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"U8","shape":[1],"data_offsets":[0,1]},)"
                              R"("t":{"dtype":"U8","shape":[1],"data_offsets":[1,2]}})",
                              "ab"),
                   "the key \"t\" is given twice");
    // The same check one level deeper, where the message adds "in one entry".
    EXPECT_REFUSED(withLength(R"({"t":{"dtype":"U8","dtype":"I8","shape":[1],"data_offsets":[0,1]}})", "a"),
                   "the key \"dtype\" is given twice in one entry");
}

TEST(Safetensors, SaysWhenTheFileIsMissingOrNoFile) {
    vokt::test::ScratchFolder scratch;
    try {
        SafetensorsFile file(scratch / "absent.safetensors");
        ADD_FAILURE() << "opened";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find("absent.safetensors\" is not there"), std::string::npos);
    }
    try {
        // The folder itself is given as the file: opening it for reading can succeed, so the check
        // for a regular file must refuse it.
        SafetensorsFile file(scratch.path().string());
        ADD_FAILURE() << "opened";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
        EXPECT_NE(std::string(error.what()).find("is not a regular file"), std::string::npos) << error.what();
    }
    // Truncated on disk: the length is read first, and nothing more is
    // allocated than the file can hold.
    const std::string path = scratch / "short.safetensors";
    std::string bytes(8, '\0');
    // The file claims a header of 1000000 bytes, but only the two of "{}" follow.
    const std::uint64_t length = 1000000;
    std::memcpy(bytes.data(), &length, 8);
    writeFile(path, bytes + "{}");
    try {
        SafetensorsFile file(path);
        ADD_FAILURE() << "opened";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
        EXPECT_NE(std::string(error.what()).find("is truncated: its header should be 1000000 bytes long"),
                  std::string::npos)
            << error.what();
    }
}

TEST(Safetensors, SaysWhenTheFileShrinksAfterItWasOpened) {
    vokt::test::ScratchFolder scratch;
    const std::string path = scratch / "m.safetensors";
    const std::string bytes = safetensorsFile({RawTensor{"x", "F32", {4}, floatBytes({1, 2, 3, 4})}});
    writeFile(path, bytes);
    const SafetensorsFile file(path);
    // The index was read when the file was opened and still says 16 bytes for x. Cutting 8 leaves
    // two of the four floats, so read() gets those and then meets the end of the file.
    std::filesystem::resize_file(path, bytes.size() - 8);
    float values[4];
    try {
        file.read(*file.find("x"), values);
        ADD_FAILURE() << "read";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
        EXPECT_NE(std::string(error.what()).find("is truncated: it ended inside tensor \"x\""), std::string::npos)
            << error.what();
    }
}

}  // namespace
