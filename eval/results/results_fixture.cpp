#include "results_fixture.h"

namespace vokt::eval::testing {

ItemRecord assess(std::uint64_t line, const char* voice, const char* condition, const char* label, double score,
                  double seconds) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Assess;
    r.audio = "wav/" + std::string(voice) + "-" + std::to_string(line) + ".wav";
    r.text = "The birch canoe slid on the smooth planks";
    r.expected = label;
    r.tags = {{"voice", voice}, {"condition", condition}};
    r.status = Status::Ok;
    r.score = score;
    r.seconds = seconds;
    return r;
}

ItemRecord recog(std::uint64_t line, const char* voice, const char* condition, const char* expected,
                 const char* sentence, double seconds) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Recog;
    r.audio = "wav/" + std::string(voice) + "-" + std::to_string(line) + ".wav";
    r.text = "colours.txt";
    r.expected = expected;
    r.tags = {{"voice", voice}, {"condition", condition}};
    r.status = Status::Ok;
    r.sentence = sentence;
    judgeRecognition(r);
    r.seconds = seconds;
    return r;
}

ItemRecord unsuccessful(ItemRecord record, Status status, const char* description, std::uint32_t hresult) {
    record.status = status;
    record.score = 0;
    record.sentence.clear();
    record.matched = false;
    record.description = description;
    record.hresult = hresult;
    return record;
}

std::vector<ItemRecord> sampleRun() {
    return {
        assess(2, "slt", "clean", "exact", 91, 0.42),
        assess(3, "slt", "noisy", "exact", 78.5, 0.51),
        assess(4, "awb", "clean", "exact", 85, 0.47),
        assess(5, "awb", "noisy", "exact", 70, 0.55),
        assess(6, "slt", "clean", "changed", 40, 0.44),
        assess(7, "awb", "clean", "changed", 31.5, 0.49),
        unsuccessful(assess(8, "awb", "noisy", "changed", 0, 0.02), Status::Failed, "The file is not a wave file",
                     0x80070057u),
        recog(9, "slt", "clean", "red", "red", 0.61),
        recog(10, "slt", "noisy", "green", "green", 0.66),
        recog(11, "awb", "noisy", "blue", "yellow", 0.72),
        unsuccessful(recog(12, "awb", "clean", "red", "", 0.3), Status::Crashed, "worker ended by signal 11 (SIGSEGV)"),
        unsuccessful(assess(13, "slt", "noisy", "changed", 0, 120), Status::Timeout, "no answer within 120 s"),
    };
}

}  // namespace vokt::eval::testing
