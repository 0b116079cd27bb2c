// The Intel names of the statement words, read from the family rows, and the register names
// of both notations.
#include "asm/isa/intel.h"

#include <algorithm>
#include <array>

#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/branch.h"
#include "asm/isa/directives.h"
#include "asm/isa/fixed.h"
#include "asm/isa/move.h"
#include "asm/isa/muldiv.h"
#include "asm/isa/port.h"
#include "asm/isa/reg_rm.h"
#include "asm/isa/rm_digit.h"
#include "asm/isa/shift.h"

namespace {

// The returned RowInfo points at the words inside the row itself, which holds because every table
// is a static constexpr array.
template <typename Row>
RowInfo info_of(const Row& row) {
    return RowInfo{&row.words, row.intel};
}

// The names of a '/'-separated list.
std::vector<std::string_view> split_names(std::string_view list) {
    std::vector<std::string_view> names;
    // "a/b" splits into "a" and "b", "/a" gives an empty first name, and an empty list gives no
    // names at all.
    while (!list.empty()) {
        const size_t slash = list.find('/');
        names.push_back(list.substr(0, slash));
        list.remove_prefix(slash == std::string_view::npos ? list.size() : slash + 1);
    }
    return names;
}

// Calls visit(row info, quick) for every row of every family.
template <typename Visit>
void for_each_row(Visit visit) {
    // Visits every row of one table with the row's own words and Intel name.
    auto rows = [&](const auto& table) {
        for (const auto& row : table) visit(info_of(row));
    };
    rows(DIRECTIVE_ROWS);
    for (const AluRow& row : ALU_ROWS) {
        visit(RowInfo{&row.words, row.intel});
        // An ALU row with quick words is visited a second time under its quick words, with the
        // same Intel name.
        if (row.quick_words.sizes != 0) visit(RowInfo{&row.quick_words, row.intel});
    }
    rows(RM_DIGIT_ROWS);
    rows(REG_RM_ROWS);
    rows(FIXED_ROWS);
    rows(MOVE_WORD_ROWS);
    // move's forms, and the flag instructions of bset, bclr and bchg on sr, name their own.
    for (const MoveRow& row : BYTE_ROWS) visit(RowInfo{&MOVE_WORD_ROWS[0].words, row.intel});
    for (const MoveRow& row : WORD_LONG_ROWS) visit(RowInfo{&MOVE_WORD_ROWS[0].words, row.intel});
    for (const WordForm& form : WORD_FORMS) visit(RowInfo{&MOVE_WORD_ROWS[0].words, form.intel});
    for (const FlagBitRow& row : FLAG_BIT_ROWS) visit(RowInfo{&BIT_ROWS[row.bit_row].words, row.intel});
    rows(RELATIVE_FORMS);
    rows(TRANSFER_FORMS);
    rows(RETURN_FORMS);
    rows(SHIFT_ROWS);
    rows(DOUBLE_SHIFT_ROWS);
    rows(BIT_ROWS);
    rows(MULDIV_ROWS);
    rows(PORT_ROWS);
}

std::string stem_of(const WordSpec& spec) {
    // A condition word is shown as its stem followed by the placeholder <cc>.
    return spec.per_condition ? std::string(spec.stem) + "<cc>" : std::string(spec.stem);
}

// The names a row gives: its own, or for a condition row the stem with every condition name.
std::vector<std::pair<std::string, std::string>> names_of(const RowInfo& info) {
    std::vector<std::pair<std::string, std::string>> out;  // Intel name, stem
    for (std::string_view name : split_names(info.intel)) {
        if (!info.words->per_condition) {
            out.emplace_back(std::string(name), std::string(info.words->stem));
            continue;
        }
        // Each Intel name is paired with every alias of every condition. For a name x and a
        // condition whose Intel names are p/q, this yields xp and xq, both mapped to the stem
        // followed by that condition's suffix.
        for (const Condition& c : CONDITIONS)
            for (std::string_view cc : split_names(c.intel))
                out.emplace_back(std::string(name) + std::string(cc),
                                 std::string(info.words->stem) + std::string(c.suffix));
    }
    return out;
}

// The registers in the order of their logical numbers (r0..r7 = EAX, EDX, ECX, EBX, EBP, ESI,
// EDI, ESP), the high bytes m0..m3 and the segment registers by digit.
// clang-format off
constexpr RegisterName REGISTER_NAMES[] = {
    {"al", "r0", ".b"}, {"dl", "r1", ".b"}, {"cl", "r2", ".b"}, {"bl", "r3", ".b"},
    {"ah", "m0", ".b"}, {"dh", "m1", ".b"}, {"ch", "m2", ".b"}, {"bh", "m3", ".b"},
    {"ax", "r0", ".w"}, {"dx", "r1", ".w"}, {"cx", "r2", ".w"}, {"bx", "r3", ".w"},
    {"bp", "r4", ".w"}, {"si", "r5", ".w"}, {"di", "r6", ".w"}, {"sp", "r7", ".w"},
    {"eax", "r0", ".l"}, {"edx", "r1", ".l"}, {"ecx", "r2", ".l"}, {"ebx", "r3", ".l"},
    {"ebp", "r4", ".l"}, {"esi", "r5", ".l"}, {"edi", "r6", ".l"}, {"esp", "r7", ".l"},
    {"ds", "s0", ""}, {"es", "s1", ""}, {"fs", "s2", ""}, {"gs", "s3", ""}, {"cs", "s6", ""}, {"ss", "s7", ""},
    {"flags", "sr", ".w"}, {"eflags", "sr", ".l"},
};
// clang-format on

}  // namespace

RowInfo row_info(const StatementWord& w) {
    switch (w.family) {
    // Every family maps to its own table by the row index. Only ALU needs the variant, which
    // chooses between the quick words and the normal words.
    case FAM_DIRECTIVE: return info_of(DIRECTIVE_ROWS[w.row]);
    case FAM_ALU: {
        const AluRow& row = ALU_ROWS[w.row];
        return RowInfo{w.variant == WV_QUICK ? &row.quick_words : &row.words, row.intel};
    }
    case FAM_RM_DIGIT: return info_of(RM_DIGIT_ROWS[w.row]);
    case FAM_REG_RM: return info_of(REG_RM_ROWS[w.row]);
    case FAM_FIXED: return info_of(FIXED_ROWS[w.row]);
    case FAM_MOVE: return info_of(MOVE_WORD_ROWS[w.row]);
    case FAM_RELATIVE: return info_of(RELATIVE_FORMS[w.row]);
    case FAM_TRANSFER: return info_of(TRANSFER_FORMS[w.row]);
    case FAM_RETURN: return info_of(RETURN_FORMS[w.row]);
    case FAM_SHIFT: return info_of(SHIFT_ROWS[w.row]);
    case FAM_DOUBLE_SHIFT: return info_of(DOUBLE_SHIFT_ROWS[w.row]);
    case FAM_BIT: return info_of(BIT_ROWS[w.row]);
    case FAM_MULDIV: return info_of(MULDIV_ROWS[w.row]);
    case FAM_PORT: return info_of(PORT_ROWS[w.row]);
    case FAM_COUNT: break;
    }
    // FAM_COUNT is the only case that reaches this return, with no words.
    return RowInfo{nullptr, ""};
}

std::string word_stem(const StatementWord& w) { return stem_of(*row_info(w).words); }

std::string word_intel(const StatementWord& w) {
    const RowInfo info = row_info(w);
    if (!info.words->per_condition) return std::string(info.intel);
    for (const Condition& c : CONDITIONS) {
        // A condition matches only when its number agrees and its suffix begins exactly where the
        // stem ends, so the spelling written in the word decides between conditions that share a
        // number.
        if (c.number != w.cond || w.word().find(c.suffix, info.words->stem.size()) != info.words->stem.size()) continue;
        std::string out;
        // The aliases are joined with slashes, each prefixed by the row's Intel name, giving
        // xp/xq.
        for (std::string_view cc : split_names(c.intel)) {
            if (!out.empty()) out += "/";
            out += std::string(info.intel) + std::string(cc);
        }
        return out;
    }
    // When no condition matches, the Intel name of the row is returned without a condition.
    return std::string(info.intel);
}

std::vector<std::string> stems_for_intel(std::string_view intel) {
    std::vector<std::string> stems;
    for_each_row([&](const RowInfo& info) {
        for (const auto& [name, stem] : names_of(info))
            if (name == intel && std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
    });
    return stems;
}

std::vector<std::string> all_intel_names() {
    std::vector<std::string> names;
    for_each_row([&](const RowInfo& info) {
        for (const auto& [name, stem] : names_of(info))
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    });
    return names;
}

const RegisterName* register_by_intel(std::string_view name) {
    // A linear search that returns the first entry with this Intel name; the pointer refers into
    // the static table.
    for (const RegisterName& r : REGISTER_NAMES)
        if (r.intel == name) return &r;
    return nullptr;
}

// Returns a copy of the whole table in its logical order.
std::vector<RegisterName> register_names() { return {std::begin(REGISTER_NAMES), std::end(REGISTER_NAMES)}; }
