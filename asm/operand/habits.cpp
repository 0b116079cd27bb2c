// Warnings about operands that assemble, but most likely not as meant: 32-bit addressing in
// seg16 mode written without a size, and a plain decimal number read as a memory address.
#include <string>
#include <string_view>

#include "asm/core/report.h"
#include "asm/operand/operand.h"

namespace {

// The last operand as written in the line (the parser's text is squeezed and cut).
std::string_view written_operand(const AsmState& a) {
    if (a.place.operand_count == 0) return {};
    const ColumnSpan s = a.place.operands[static_cast<size_t>(a.place.operand_count - 1)];
    std::string_view text(a.line.text.data() + s.begin, static_cast<size_t>(s.end - s.begin));
    while (!text.empty() && (text.front() == ' ')) text.remove_prefix(1);
    const size_t comment = text.find(';');
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The operand with each register inside the parentheses given the size `size`.
std::string with_register_size(std::string_view text, char size, bool* all_16bit_bases) {
    std::string out;
    *all_16bit_bases = true;
    const size_t open = text.find('(');
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        const bool reg = i > open && open != std::string_view::npos && (text[i] == 'r' || text[i] == 'R') &&
                         i + 1 < text.size() && is_digit(text[i + 1]) && (i + 2 >= text.size() || text[i + 2] != '.');
        if (!reg) continue;
        out.push_back(text[++i]);
        if (text[i] < '3' || text[i] > '6') *all_16bit_bases = false;
        out += std::string(".") + size;
    }
    return out;
}

// The warning itself, kept out of the parser's way.
[[gnu::noinline]] void warn_unsized_registers(AsmState& a) {
    const std::string_view text = written_operand(a);
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (is_digit(text[i - 1]) && text[i] == '.' && (text[i + 1] == 'l' || text[i + 1] == 'L')) return;
    bool fits_16 = false;
    const std::string word_form = with_register_size(text, 'w', &fits_16);
    const std::string long_form = with_register_size(text, 'l', &fits_16);
    std::string note = fits_16 ? "write " + word_form + " for 16-bit addressing, or " + long_form +
                                     " to keep 32-bit addressing without this warning"
                               : "write " + long_form + " to keep 32-bit addressing without this warning";
    warn(a,
         "32-bit addressing in seg16 mode (the address-size prefix 67 is added): registers without a size are "
         "32-bit",
         text, note);
}

}  // namespace

void warn_address_size(AsmState& a, const OperandDesc& op) {
    if (a.seg32 || a.warnings_off || !is_mem32_kind(op.kind) || op.kind == OPK_M32_ABS) return;
    // Warnings come in pass 2; the statement must be read there again to give this one.
    if (!a.pass2) {
        a.replay.fixed = false;
        return;
    }
    warn_unsized_registers(a);
}

void warn_number_address(AsmState& a, const char* expression) {
    if (a.warnings_off) return;
    const std::string_view text = expression;
    for (char c : text)
        if (!is_digit(c)) return;
    if (text.empty()) return;
    if (!a.pass2) {
        a.replay.fixed = false;
        return;
    }
    warn(a, "'" + std::string(text) + "' is the memory at address " + std::string(text) + ", not the number", text,
         "an immediate is written with '#': #" + std::string(text));
}
