/*
 * Gathers a run's records one at a time into totals, groups by label and tag, word figures and
 * short ranked lists. Adding a record only appends values and keeps the lists as heaps; the
 * sorting waits until a summary is asked for and is done on copies. A summary can therefore be
 * taken in the middle of a run and more records added after it. Percentiles are right only on
 * sorted values, so they are to be read from a summary, not from the running state.
 */
#include <vokt/eval/summary.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

// The orders of the bounded lists: a record that ranks before another is
// kept in preference to it. As heaps they put the record to give up first
// at the front (the fastest, the latest line); sorted, the list starts with
// the record most worth showing.
bool slowerFirst(const ItemRecord& a, const ItemRecord& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.line < b.line;
}

bool earlierLineFirst(const ItemRecord& a, const ItemRecord& b) { return a.line < b.line; }

template <class Order>
void keepBounded(std::vector<ItemRecord>& heap, std::size_t bound, const ItemRecord& record, Order order) {
    // With no room the heap stays empty, and the code below would read the front of an empty
    // vector.
    if (bound == 0) return;
    if (heap.size() == bound) {
        // Full: the newcomer goes in only if it ranks before the front.
        if (!order(record, heap.front())) return;
        // pop_heap moves the record to give up to the back, where the newcomer overwrites it;
        // push_heap then restores the heap. With a bound of 2 and times 5 and 3, a record of 4 s
        // replaces the one of 3 s.
        std::pop_heap(heap.begin(), heap.end(), order);
        heap.back() = record;
    } else {
        heap.push_back(record);
    }
    std::push_heap(heap.begin(), heap.end(), order);
}

// Takes the heap by value: sorting breaks the heap order, which the accumulator's own list still
// needs for later records.
template <class Order>
std::vector<ItemRecord> sortedHeap(std::vector<ItemRecord> heap, Order order) {
    std::sort_heap(heap.begin(), heap.end(), order);
    return heap;
}

void sortValues(Distribution& distribution) { std::sort(distribution.values.begin(), distribution.values.end()); }

// The most often low first, then the lowest median, then by word.
bool weakerFirst(const WordFigures& a, const WordFigures& b) {
    if (a.low != b.low) return a.low > b.low;
    const double ma = a.scores.median(), mb = b.scores.median();
    const bool fa = std::isfinite(ma), fb = std::isfinite(mb);
    if (fa != fb) return fa;
    if (fa && ma != mb) return ma < mb;
    return a.word < b.word;
}

// Bytes of UTF-8 letters outside ASCII fall in none of these ranges, whether char is signed or
// not, so they are never stripped.
bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The map hands its groups over in the order of their values, which makes the result independent
// of the order in which items finished. Only the copied scores are sorted.
Grouping makeGrouping(std::string name, const std::map<std::string, Group, std::less<>>& groups) {
    Grouping grouping;
    grouping.name = std::move(name);
    grouping.groups.reserve(groups.size());
    for (const auto& entry : groups) {
        grouping.groups.push_back(entry.second);
        sortValues(grouping.groups.back().scores);
    }
    return grouping;
}

}  // namespace

std::string wordKey(const std::string& word) {
    std::size_t first = 0, last = word.size();
    while (first < last && isAsciiPunctuation(word[first])) ++first;
    while (last > first && isAsciiPunctuation(word[last - 1])) --last;
    // A word of punctuation only is counted as written.
    if (first == last) return word;
    // Punctuation inside the word stays, as in "don't", and only ASCII letters are lowered.
    std::string key = word.substr(first, last - first);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::string interruptionText(const Interruption& interruption) {
    return "interrupted after " + decimal(interruption.finished) + " of " + decimal(interruption.total) +
           (interruption.total == 1 ? " item" : " items");
}

// A failure with a time of exactly zero counts as refused before the call. A crash or timeout
// counts as having reached the engine even at zero seconds.
bool reachedEngine(const ItemRecord& record) { return !(record.status == Status::Failed && record.seconds == 0); }

void Distribution::add(double value) {
    // A NaN among the values would break the sorting, and an infinity would spoil the
    // interpolation, so both are only counted.
    if (std::isfinite(value)) {
        values.push_back(value);
    } else {
        ++notFinite;
    }
}

// Needs the values in ascending order and does not check it. The rank falls between two
// neighbours: for 1, 2, 3, 4 and p = 90 it is 0.9 * 3 = 2.7, so the result is 3 + 0.7 * (4 - 3) =
// 3.7. At the last value both neighbours are the same one.
double Distribution::percentile(double p) const {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    const double fraction = rank - static_cast<double>(low);
    const double a = values[low], b = values[high];
    if (a == b) return a;
    // b - a overflows only between values of opposite sign near the largest
    // doubles; weighing each on its own cannot.
    const double span = b - a;
    return std::isfinite(span) ? a + span * fraction : a * (1 - fraction) + b * fraction;
}

double Accuracy::rate() const {
    // NaN keeps "nothing to judge" apart from a rate of 0, where every judged item missed.
    if (judged == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(matched) / static_cast<double>(judged);
}

SummaryAccumulator::SummaryAccumulator(SummaryOptions options) : options_(std::move(options)) {
    for (const auto& name : options_.groupBy) {
        // A name given twice is kept once, in its first place, or each item would be counted twice
        // under it.
        if (!tagGroups(name)) tags_.push_back({name, {}, false});
    }
}

// The pointer goes into a vector and is good only until the next tag is added.
SummaryAccumulator::TagGroups* SummaryAccumulator::tagGroups(const std::string& name) {
    for (auto& tag : tags_) {
        if (tag.name == name) return &tag;
    }
    return nullptr;
}

void SummaryAccumulator::addToGroup(Group& group, const ItemRecord& record) const {
    ++group.items;
    if (record.judged()) {
        // Every judged item counts here, a crashed one too, so an unsuccessful item lowers the
        // rate.
        ++group.accuracy.judged;
        if (record.status == Status::Ok && record.matched) ++group.accuracy.matched;
    }
    if (record.operation == Operation::Assess && record.status == Status::Ok) group.scores.add(record.score);
}

void SummaryAccumulator::addToTags(std::vector<TagGroups>& tags, const ItemRecord& record) const {
    for (auto& tag : tags) {
        const auto value = record.tag(tag.name);
        if (!tag.present) {
            // Asks whether the item carries the tag at all, since an item without it is still
            // counted in a group below. Once one item has it, the search is not repeated.
            tag.present = std::any_of(record.tags.begin(), record.tags.end(),
                                      [&](const auto& entry) { return entry.first == tag.name; });
        }
        auto group = tag.groups.find(value);
        if (group == tag.groups.end()) {
            group = tag.groups.emplace(std::string(value), Group{}).first;
            group->second.value = std::string(value);
        }
        addToGroup(group->second, record);
    }
}

void SummaryAccumulator::add(const ItemRecord& record) {
    Summary& t = totals_;
    ++t.items;
    ++t.byStatus[static_cast<std::size_t>(record.status)];
    if (record.operation == Operation::Assess) {
        ++t.assessItems;
    } else {
        ++t.recogItems;
    }
    if (record.judged()) {
        ++t.accuracy.judged;
        if (record.status == Status::Ok && record.matched) ++t.accuracy.matched;
    }
    if (reachedEngine(record)) {
        t.seconds.add(record.seconds);
    } else {
        ++t.notCalled;
    }

    // Without names to group by, tags are taken up as items bring them. This comes before the
    // grouping, so the item that introduces a tag is counted under it.
    if (options_.groupBy.empty()) {
        for (const auto& tag : record.tags) {
            if (!tagGroups(tag.first)) tags_.push_back({tag.first, {}, false});
        }
    }
    addToTags(tags_, record);

    if (record.operation == Operation::Assess) {
        if (record.status == Status::Ok) t.scores.add(record.score);
        LabelGroups& label = labels_[record.expected];
        label.all.value = record.expected;
        // A label's tags are always the first part of the run's list in the same order, as both
        // grow only at the end. Its size is thus the index of the first tag it lacks.
        addToGroup(label.all, record);
        // A label groups by the run's tags, those met so far included.
        for (std::size_t i = label.tags.size(); i < tags_.size(); ++i) label.tags.push_back({tags_[i].name, {}, false});
        addToTags(label.tags, record);
        if (record.status == Status::Ok && !record.words.empty()) {
            ++t.itemsWithWords;
            ++label.itemsWithWords;
            for (const WordRecord& w : record.words) {
                const std::string key = wordKey(w.word);
                WordFigures& figures = label.words[key];
                figures.word = key;
                ++figures.seen;
                if (w.score < kLowWordScore) ++figures.low;
                figures.scores.add(w.score);
            }
        }
    }

    if (reachedEngine(record)) keepBounded(slowest_, options_.slowestCount, record, slowerFirst);
    if (record.status != Status::Ok) keepBounded(failed_, options_.failedCount, record, earlierLineFirst);
    if (record.judged() && record.status == Status::Ok && !record.matched) {
        // Counted before the bound applies, so the total stays right when the list is full. A
        // crashed item is not listed here but among the failed ones.
        ++t.missedTotal;
        keepBounded(missed_, options_.missedCount, record, earlierLineFirst);
    }
    // Without this option a summary asked for with its items has an empty list.
    if (options_.keepItems) all_.push_back(record);
}

Summary SummaryAccumulator::summary(bool withItems) const {
    Summary s = totals_;
    sortValues(s.scores);
    sortValues(s.seconds);
    s.byLabel.name = "label";
    for (const auto& [name, label] : labels_) {
        Group group = label.all;
        sortValues(group.scores);
        for (const auto& tag : label.tags) {
            // Only the tags some item of the run has; the run's own list
            // says which it lacks.
            const TagGroups* run = nullptr;
            for (const auto& t : tags_)
                if (t.name == tag.name) run = &t;
            // The run's flag is used, not the label's, so a label whose own items all lack the tag
            // still shows them, in one group.
            if (run && run->present) group.byTag.push_back(makeGrouping(tag.name, tag.groups));
        }
        s.byLabel.groups.push_back(std::move(group));
        // The label's group is already stored; only the word list is left out.
        if (label.itemsWithWords == 0) continue;
        LabelWords words{name, label.itemsWithWords, {}};
        for (const auto& entry : label.words) {
            words.words.push_back(entry.second);
            // Has to come before the sort of the words, which compares medians.
            sortValues(words.words.back().scores);
        }
        std::sort(words.words.begin(), words.words.end(), weakerFirst);
        s.words.push_back(std::move(words));
    }
    for (const auto& tag : tags_) {
        if (tag.present) {
            s.byTag.push_back(makeGrouping(tag.name, tag.groups));
        } else {
            s.missingTags.push_back(tag.name);
        }
    }
    s.slowest = sortedHeap(slowest_, slowerFirst);
    s.failed = sortedHeap(failed_, earlierLineFirst);
    s.missed = sortedHeap(missed_, earlierLineFirst);
    if (withItems) {
        s.all = all_;
        // Stable, so that a line given twice (merged results) keeps its order.
        std::stable_sort(s.all.begin(), s.all.end(), earlierLineFirst);
    }
    return s;
}

}  // namespace vokt::eval
