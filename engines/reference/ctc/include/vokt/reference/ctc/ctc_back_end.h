// The CTC back end: a wav2vec2 network, loaded once per process and shared,
// hears each recording once, frame by frame, and the CTC scorer reads its
// emissions (score.h). The model is a folder of the hub's files, or a model
// of the hub by name, found in the hub's cache (vokt-model fetches it); the
// engine never downloads inside a call.
//
// A word's score is its accuracy, its time that of its letters in the text's
// forced alignment (20 ms frames). Its kind: Missing when the audio ended
// before it, or nothing at all was heard there and it scored below 50 (score
// 0, no time), else Mispronounced below 50 and Good from 50. What was heard
// instead, for a Mispronounced word only: the letters that the model heard
// between its neighbours, in lower case (none when they are the word's own
// letters).
#ifndef VOKT_REFERENCE_CTC_CTC_BACK_END_H
#define VOKT_REFERENCE_CTC_CTC_BACK_END_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/back_end.h>
#include <vokt/reference/ctc/labels.h>
#include <vokt/reference/ctc/score.h>
#include <vokt/reference/settings.h>

namespace vokt::reference::wav2vec2 {
class Model;
}

namespace vokt::reference::ctc {

class CtcBackEnd final : public BackEnd {
public:
    // Takes the model (a folder, or a hub name) and how to run it from
    // `settings`; loads nothing yet.
    explicit CtcBackEnd(Settings settings, ScoreScale scale = kDefaultScale);
    ~CtcBackEnd() override;
    CtcBackEnd(const CtcBackEnd&) = delete;
    CtcBackEnd& operator=(const CtcBackEnd&) = delete;

    std::string description() const override;
    void load() override { model(); }
    void checkSentence(std::string_view sentence) override;
    void checkCandidates(const std::vector<CandidateLine>& lines) override;
    std::size_t recognise(const Audio& audio, const std::vector<CandidateLine>& lines) override;
    SentenceScore assess(const Audio& audio, std::string_view sentence) override;
    // The score with its parts, as the scorer gives it.
    Assessment analyse(const Audio& audio, std::string_view sentence);

private:
    struct Option {
        std::size_t line;
        Spelling spelling;
    };
    const wav2vec2::Model& model();
    const Labels& labels();
    Spelling spelledSentence(std::string_view sentence);
    std::vector<Option> usableOptions(const std::vector<CandidateLine>& lines);

    Settings settings_;
    ScoreScale scale_;
    std::string located_;  // what the setting was found as, once it has been
    std::shared_ptr<const wav2vec2::Model> model_;
    std::unique_ptr<Labels> labels_;
};

}  // namespace vokt::reference::ctc

#endif
