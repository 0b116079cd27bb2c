// The traversal. Sure paths start at the entries and the mode switches and follow every branch
// target (also one inside an instruction decoded before: decoding restarts there). The code
// after a call is only likely (the callee may not return, or may take inline data): it is taken
// when it decodes into instructions that end in a jump or a return, or run into known code in
// step, without entering an instruction in the middle and without beginning with a string.
// What no path reaches is code only under the stricter gap rule (see take_gap).
#include "dis/traverse.h"

#include <vector>

namespace {

constexpr size_t RUN_MAX = 512;  // instructions tried in one likely run before it is taken

struct Step {
    uint32_t offset;
    uint8_t length;
};

class Traversal {
public:
    Traversal(std::span<const uint8_t> bytes, Layout& layout, UnitReader& reader)
        : bytes_(bytes), layout_(layout), reader_(reader) {}

    void push(size_t offset) {
        if (offset < layout_.size) sure_.push_back(static_cast<uint32_t>(offset));
    }

    // Sure paths, then likely ones, until nothing is left to follow.
    void run() {
        while (!sure_.empty() || !likely_.empty()) {
            if (!sure_.empty()) {
                const size_t o = sure_.back();
                sure_.pop_back();
                follow(o);
                continue;
            }
            const size_t o = likely_.back();
            likely_.pop_back();
            if (!layout_.has(o, BYTE_START) && try_run(o, false)) take_run();
        }
    }

    // The stretches no path reached, from the first offset on: each candidate in them is tried
    // under the gap rule; what a taken stretch reaches is followed at once.
    void gaps() {
        for (size_t o = 0; o < layout_.size; ++o) {
            if (layout_.has(o, BYTE_CODE) || !gap_candidate(o)) continue;
            if (try_run(o, true)) {
                take_run();
                run();
            }
        }
    }

    void sweep() {
        for (size_t o = 0; o < layout_.size; o += unit_.length) {
            reader_.read(o, unit_);
            if (unit_.kind == UNIT_NONE) continue;
            mark(o, unit_.length);
            targets(unit_, false);
        }
        // A target inside an instruction keeps no label: the sweep does not cut instructions.
        for (size_t o = 0; o < layout_.size; ++o)
            if (layout_.has(o, BYTE_LABEL) && !layout_.has(o, BYTE_START))
                layout_.flags[o] = static_cast<uint8_t>(layout_.flags[o] & ~BYTE_LABEL);
    }

private:
    void mark(size_t o, size_t n) {
        layout_.set(o, BYTE_START);
        for (size_t k = 0; k < n; ++k) layout_.set(o + k, BYTE_CODE);
    }

    // Labels the unit's branch or far target inside the binary; follows it when asked.
    void targets(const Unit& u, bool follow_them) {
        size_t t = 0;
        if (!u.shape.has_target || !layout_.offset_of(u.shape.target, t)) return;
        if (t < layout_.size) layout_.set(t, BYTE_LABEL);
        if (follow_them) push(t);
    }

    // A sure path: instructions one after another until control leaves, or known code begins.
    void follow(size_t o) {
        while (o < layout_.size && !layout_.has(o, BYTE_START)) {
            reader_.read(o, unit_);
            if (unit_.kind == UNIT_NONE) return;
            mark(o, unit_.length);
            targets(unit_, true);
            const Flow flow = unit_.shape.flow;
            if (flow == FLOW_CALL) likely_.push_back(static_cast<uint32_t>(o + unit_.length));
            if (flow == FLOW_CALL || flow == FLOW_JUMP || flow == FLOW_END) return;
            o += unit_.length;
        }
    }

    bool try_run(size_t o, bool gap);
    bool gap_candidate(size_t o) const;
    bool mostly_letters() const;
    void take_run() {
        for (const Step& s : run_) {
            mark(s.offset, s.length);
            reader_.read(s.offset, unit_);
            targets(unit_, true);
            if (unit_.shape.flow == FLOW_CALL) likely_.push_back(s.offset + s.length);
        }
    }

    std::span<const uint8_t> bytes_;
    Layout& layout_;
    UnitReader& reader_;
    Unit unit_;
    std::vector<uint32_t> sure_;
    std::vector<uint32_t> likely_;
    std::vector<Step> run_;
};

// A text of four or more printable characters ended by a 0 byte (an inline string).
bool begins_with_string(std::span<const uint8_t> b, size_t o) {
    size_t n = 0;
    while (o + n < b.size() && b[o + n] >= 0x20 && b[o + n] < 0x7F) ++n;
    return n >= 4 && o + n < b.size() && b[o + n] == 0;
}

// Gap candidates: the first byte of a gap, and a byte after a 0 or after a return.
bool Traversal::gap_candidate(size_t o) const {
    if (o == 0 || layout_.has(o - 1, BYTE_CODE)) return true;
    const uint8_t prev = bytes_[o - 1];
    return (prev == 0x00 && bytes_[o] != 0x00) || prev == 0xC3 || prev == 0xCB || prev == 0xCF;
}

// Over half the bytes of the run are letters or spaces: text, not code.
bool Traversal::mostly_letters() const {
    size_t letters = 0, total = 0;
    for (const Step& s : run_) {
        for (size_t k = 0; k < s.length; ++k) {
            const uint8_t c = bytes_[s.offset + k];
            letters += c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
        total += s.length;
    }
    return letters * 2 > total;
}

// A likely run (after a call) or, with `gap`, a run where no path leads, under the gap rule:
// statements only (no dc.b), never the 00 00 of zero fill, at least three instructions, no text.
// Taken when it ends in a jump or return or runs into known code in step.
bool Traversal::try_run(size_t o, bool gap) {
    run_.clear();
    if (begins_with_string(bytes_, o)) return false;
    bool ended = false;
    while (!ended) {
        if (o >= layout_.size) return false;
        if (layout_.has(o, BYTE_START)) break;
        if (layout_.has(o, BYTE_CODE) || (layout_.has(o, BYTE_SWITCH) && !run_.empty())) return false;
        reader_.read(o, unit_);
        if (unit_.kind == UNIT_NONE || (gap && unit_.kind != UNIT_STATEMENT)) return false;
        if (gap && bytes_[o] == 0 && o + 1 < layout_.size && bytes_[o + 1] == 0) return false;
        for (size_t k = 1; k < unit_.length; ++k)
            if (layout_.has(o + k, BYTE_CODE)) return false;
        run_.push_back(Step{static_cast<uint32_t>(o), unit_.length});
        const Flow flow = unit_.shape.flow;
        ended = flow == FLOW_JUMP || flow == FLOW_END || run_.size() == RUN_MAX;
        o += unit_.length;
    }
    if (gap && (run_.size() < 3 || mostly_letters())) return false;
    return !run_.empty();
}

}  // namespace

void find_code(std::span<const uint8_t> bytes, const DisassemblyOptions& options, Layout& layout, UnitReader& reader) {
    Traversal t(bytes, layout, reader);
    if (options.sweep) {
        t.sweep();
        return;
    }
    if (options.entries.empty()) t.push(0);
    for (uint32_t e : options.entries) t.push(e);
    for (const ModeSwitch& m : layout.modes)
        if (m.offset > 0) t.push(m.offset);
    t.run();
    t.gaps();
}
