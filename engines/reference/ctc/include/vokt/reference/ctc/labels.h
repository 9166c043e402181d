// A CTC model's labels as the scorer needs them: which is the blank, which
// marks a word's end, and how a word of a sentence is spelled in the others.
// A model of letters needs no pronunciation dictionary: any word written in
// its letters can be scored, a name or a new word too.
#ifndef VOKT_REFERENCE_CTC_LABELS_H
#define VOKT_REFERENCE_CTC_LABELS_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::reference::ctc {

class Labels {
public:
    // `tokens` by id, as the model's vocabulary names them; `blank` the
    // padding token's id. The word delimiter is "|" where there is one.
    // Special tokens ("<s>", "<unk>" and the like) spell nothing.
    Labels(std::vector<std::string> tokens, int blank);

    int count() const { return static_cast<int>(tokens_.size()); }
    int blank() const { return blank_; }
    // -1 for a model without one.
    int wordDelimiter() const { return delimiter_; }
    const std::string& token(int id) const { return tokens_.at(static_cast<std::size_t>(id)); }
    // Whether the label is one that spells (a letter, an apostrophe).
    bool spells(int id) const { return spelling_.count(id) != 0; }

    // The word's labels, in order: its letters in either case, with the
    // common accented Latin letters read as their base letter (é as E) and
    // a typographic apostrophe as "'"; none when it holds a character that
    // no label spells (a digit, a letter of another script).
    std::optional<std::vector<int>> spell(std::string_view utf8Word) const;

    // Labels as text, the word delimiter as a blank.
    std::string text(const std::vector<int>& labels) const;

private:
    std::vector<std::string> tokens_;
    int blank_;
    int delimiter_ = -1;
    std::map<std::string, int> byToken_;
    std::map<int, std::string> spelling_;
};

}  // namespace vokt::reference::ctc

#endif
