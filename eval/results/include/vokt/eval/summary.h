// The statistics of a run, gathered item by item. The accumulator keeps
// what the figures need (the scores and call times, for their percentiles,
// per-group counts, and each label's word scores by word) plus a bounded
// number of whole records for the lists of slowest, failed and
// misrecognised items, so a run of any length can be summed up in the
// parent process. Only a report's table of every item asks it to keep all
// the records.
#ifndef VOKT_EVAL_SUMMARY_H
#define VOKT_EVAL_SUMMARY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <vokt/eval/item_record.h>

namespace vokt::eval {

struct SummaryOptions {
    // The tags to group by, in this order; empty: every tag the items have,
    // in the order first met.
    std::vector<std::string> groupBy;
    // How many of the slowest items to list, and how many of the items that
    // did not succeed and of the misrecognised ones (those with the lowest
    // manifest lines, so the list does not depend on which worker was first).
    std::size_t slowestCount = 10;
    std::size_t failedCount = 20;
    std::size_t missedCount = 100;
    // Whether to keep every record, for the report's table of all items.
    // Off by default: a run's figures need no record kept whole.
    bool keepItems = false;
};

// Finite values, sorted once the summary is made. Values that are not finite
// (an engine may score NaN) are only counted.
struct Distribution {
    std::vector<double> values;
    std::uint64_t notFinite = 0;

    void add(double value);
    std::size_t count() const { return values.size(); }
    // The p-th percentile (0 to 100) of the sorted values, interpolated
    // linearly between neighbours; NaN when there are none.
    double percentile(double p) const;
    double median() const { return percentile(50); }
};

// Recog verdicts: items with an expected sentence, and those whose sentence
// matched it. An item that did not finish counts as judged and not matched,
// so a crash never raises the accuracy.
struct Accuracy {
    std::uint64_t judged = 0;
    std::uint64_t matched = 0;
    // matched / judged; NaN when nothing was judged.
    double rate() const;
};

struct Grouping;

// The items that share one value of a tag (or one Assess label).
struct Group {
    std::string value;  // empty for items without the tag
    std::uint64_t items = 0;
    Accuracy accuracy;
    Distribution scores;  // Assess ok
    // A label's items by each tag grouped by, as Summary::byTag groups them
    // all; empty in the groups of a tag. Scores of different labels are
    // never pooled, so a tag's score figures are read within a label.
    std::vector<Grouping> byTag;
};

struct Grouping {
    std::string name;
    std::vector<Group> groups;  // by value, in byte order
};

// Below this a word's score counts as low: the report marks the word, and
// counts how often each word falls below it.
constexpr double kLowWordScore = 50;

// One word of the texts of one label, over every item that scored it.
struct WordFigures {
    std::string word;        // as wordKey() makes it
    std::uint64_t seen = 0;  // times scored
    std::uint64_t low = 0;   // times scored below kLowWordScore
    Distribution scores;
};

// The word scores of the Assess items of one label.
struct LabelWords {
    std::string label;
    std::uint64_t items = 0;  // items with word scores
    // Every word met, the most often low first (then the lowest median,
    // then by word).
    std::vector<WordFigures> words;
};

// The form under which a word is counted over the corpus: letters in lower
// case (ASCII), without the punctuation around it, so "Planks." and
// "planks" are one word.
std::string wordKey(const std::string& word);

// Whether an item's call reached the engine. An item the worker refused
// before any call (its audio file or candidate list missing) is recorded as
// failed with no time at all, and its zero is no call time.
bool reachedEngine(const ItemRecord& record);

struct Summary {
    std::uint64_t items = 0;
    std::uint64_t assessItems = 0;
    std::uint64_t recogItems = 0;
    std::array<std::uint64_t, kStatusCount> byStatus{};
    Accuracy accuracy;
    // Every Assess score, of whatever label: for the charts' common axis,
    // never shown as one figure, since labels score apart by design.
    Distribution scores;
    // Assess items by their label (the expected column), each with its
    // items by tag.
    Grouping byLabel;
    // Every item by each tag grouped by.
    std::vector<Grouping> byTag;
    // Tags asked for that no item has.
    std::vector<std::string> missingTags;
    // The call times of the items that reached the engine, and how many
    // did not (refused before a call; see reachedEngine).
    Distribution seconds;
    std::uint64_t notCalled = 0;
    // Word scores by label, in label order; only labels with items that
    // have word scores.
    std::vector<LabelWords> words;
    std::uint64_t itemsWithWords = 0;
    std::vector<ItemRecord> slowest;  // slowest first
    std::vector<ItemRecord> failed;   // failed, timeout and crashed, by line
    std::vector<ItemRecord> missed;   // Recog ok but not matched, by line
    std::uint64_t missedTotal = 0;
    // Every record, by manifest line, when the accumulator was asked to keep
    // them; empty otherwise.
    std::vector<ItemRecord> all;

    std::uint64_t count(Status status) const { return byStatus[static_cast<std::size_t>(status)]; }
    // Failed, timed out and crashed together.
    std::uint64_t unsuccessful() const { return items - count(Status::Ok); }
};

// A run that was interrupted: how many items had finished (those of the
// results it went on with included) of how many the run was to have.
struct Interruption {
    std::uint64_t finished = 0;
    std::uint64_t total = 0;
};

// "interrupted after 101 of 120 items", as the summary and the report say it.
std::string interruptionText(const Interruption& interruption);

class SummaryAccumulator {
public:
    explicit SummaryAccumulator(SummaryOptions options = {});

    void add(const ItemRecord& record);
    // The summary of everything added so far; with the records kept, unless
    // the caller has no use for a copy of them.
    Summary summary(bool withItems = true) const;

private:
    using Groups = std::map<std::string, Group, std::less<>>;
    struct TagGroups {
        std::string name;
        Groups groups;
        bool present;  // whether any item has had the tag
    };
    // An Assess label: its items in all, and by each tag.
    struct LabelGroups {
        Group all;
        std::vector<TagGroups> tags;  // in the order of tags_
        std::map<std::string, WordFigures, std::less<>> words;
        std::uint64_t itemsWithWords = 0;
    };

    void addToGroup(Group& group, const ItemRecord& record) const;
    TagGroups* tagGroups(const std::string& name);
    void addToTags(std::vector<TagGroups>& tags, const ItemRecord& record) const;

    SummaryOptions options_;
    Summary totals_;
    std::map<std::string, LabelGroups, std::less<>> labels_;
    std::vector<TagGroups> tags_;
    // Bounded heaps, ordered so that the front is the record to drop next.
    std::vector<ItemRecord> slowest_;
    std::vector<ItemRecord> failed_;
    std::vector<ItemRecord> missed_;
    std::vector<ItemRecord> all_;
};

}  // namespace vokt::eval

#endif
